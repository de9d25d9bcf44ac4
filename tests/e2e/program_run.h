// Runs the built program (or another built tool) in a home folder with a given
// environment, and collects its exit status, standard output and screen snapshots.
// For whole-program tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProgramResult {
  int status = -1;       // exit status, or 128 + signal
  std::string out;       // standard output
  std::string err;       // standard error
  std::string screens;   // QUARN_SCREEN file contents
};

// Runs `program` (a path) with `args` in `cwd`. The environment is the test's own
// with `env` entries ("NAME=VALUE") added; "NAME=" entries remove NAME. When
// `keys` is not empty it becomes the key script (QUARN_KEYS) and the screens are
// collected (QUARN_SCREEN).
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, const std::vector<std::string>& env,
                          const std::string& keys);

// The same run in two steps, for tests that signal the program while it runs:
// start_program starts it (0 on failure), finish_program waits for it and
// collects what run_program gives.
struct StartedProgram {
  int pid = 0;
  std::string cwd;
};
StartedProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& cwd, const std::vector<std::string>& env,
                             const std::string& keys);
ProgramResult finish_program(const StartedProgram& started);

// A fresh temporary folder (removed by the caller with remove_tree).
std::string make_temp_dir(const char* tag);
void remove_tree(const std::string& path);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// The screen snapshots of a run, split at the "=" lines.
std::vector<std::string> split_screens(const std::string& screens);
