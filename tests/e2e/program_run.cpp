#include "tests/e2e/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

std::string make_temp_dir(const char* tag) {
  std::string templ = std::filesystem::temp_directory_path().string() + "/quarn-" + tag + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return {};
  return std::string(buf.data());
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> split_screens(const std::string& screens) {
  std::vector<std::string> out;
  std::string current;
  std::istringstream in(screens);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.find_first_not_of('=') == std::string::npos) {
      out.push_back(current);
      current.clear();
    } else {
      current += line;
      current += '\n';
    }
  }
  return out;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, const std::vector<std::string>& env,
                          const std::string& keys) {
  StartedProgram started = start_program(program, args, cwd, env, keys);
  if (started.pid <= 0) return ProgramResult{};
  return finish_program(started);
}

StartedProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& cwd, const std::vector<std::string>& env,
                             const std::string& keys) {
  StartedProgram started;
  started.cwd = cwd;
  std::string out_path = cwd + "/.run-stdout", err_path = cwd + "/.run-stderr";
  std::string keys_path = cwd + "/.run-keys", screen_path = cwd + "/.run-screens";
  std::remove(screen_path.c_str());

  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (const auto& add : env) {
      std::string name = add.substr(0, add.find('='));
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (entry.rfind("QUARN_", 0) == 0) replaced = true;  // a clean run each time
    if (!replaced) envs.push_back(entry);
  }
  for (const auto& add : env)
    if (add.back() != '=') envs.push_back(add);
  if (!keys.empty()) {
    write_file(keys_path, keys);
    envs.push_back("QUARN_KEYS=" + keys_path);
    envs.push_back("QUARN_SCREEN=" + screen_path);
  }
  envs.push_back("ASAN_OPTIONS=detect_leaks=0");
  // Tones are logged but take no time, unless a test asks for them.
  bool sound_given = false;
  for (const auto& add : env) sound_given |= add.rfind("QUARN_SOUND=", 0) == 0;
  if (!sound_given) envs.push_back("QUARN_SOUND=off");

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc == 0) started.pid = pid;
  return started;
}

ProgramResult finish_program(const StartedProgram& started) {
  ProgramResult result;
  const std::string& cwd = started.cwd;
  std::string out_path = cwd + "/.run-stdout", err_path = cwd + "/.run-stderr";
  std::string keys_path = cwd + "/.run-keys", screen_path = cwd + "/.run-screens";
  int wstatus = 0;
  waitpid(started.pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  result.screens = read_file(screen_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  std::remove(keys_path.c_str());
  std::remove(screen_path.c_str());
  return result;
}
