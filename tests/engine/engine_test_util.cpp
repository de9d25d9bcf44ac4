#include "tests/engine/engine_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"

namespace fs = std::filesystem;

TempDrive::TempDrive() {
  std::string tmpl = (fs::temp_directory_path() / "quarn-eng-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  char* made = mkdtemp(buf.data());
  dir_ = made ? made : "";
  DriveTable table;
  drives_default(dir_, &table);
  dos_install_drives(table);
}

TempDrive::~TempDrive() {
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::vector<uint8_t> TempDrive::read(const std::string& name) const {
  std::ifstream in(host(name), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void TempDrive::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(host(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint64_t bytes_digest(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001B3ull;
  }
  return h;
}

uint64_t test_seed(const char* var, uint64_t fallback) {
  const char* v = std::getenv(var);
  if (!v || !*v) return fallback;
  return std::strtoull(v, nullptr, 0);
}

bool env_flag(const char* var) {
  const char* v = std::getenv(var);
  return v && *v && std::string(v) != "0";
}
