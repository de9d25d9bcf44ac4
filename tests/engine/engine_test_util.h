// Test helpers for the engine: a temporary host directory installed as drive C:,
// host-side access to the bytes of the files the engine writes, and a seed that
// can be given back through an environment variable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempDrive {
 public:
  TempDrive();  // makes the directory and installs it as C:, the current drive
  ~TempDrive();
  const std::string& dir() const { return dir_; }
  std::string host(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<uint8_t> read(const std::string& name) const;
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::string dir_;
};

// FNV-1a (64 bits) of the bytes: a short name for a file's whole contents in
// tests that hold the engine to the bytes it wrote before.
uint64_t bytes_digest(const std::vector<uint8_t>& bytes);

// The seed from the environment variable `var` when set, else `fallback`.
uint64_t test_seed(const char* var, uint64_t fallback);
// Whether the environment variable is set to something other than "" or "0".
bool env_flag(const char* var);
