#include "platform/dos/runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_device.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/program_layout.h"
#include "platform/dos/runner_stage.h"

extern char** environ;

namespace {

constexpr size_t kHostPath = 4096;
constexpr int kMaxArgs = 64;
constexpr unsigned kPrintTimeoutMs = 30000;

using HostPath = std::array<char, kHostPath>;

// Process-wide runner state.
struct RunnerState {
  int last_error = 0;
  bool swap_expanded = true;
  bool swap_extended = true;
  unsigned resident = 0;
  RunOutputFn capture = nullptr;
  void* capture_ctx = nullptr;
  unsigned print_timeout_ms = 0;  // 0 = kPrintTimeoutMs
};
RunnerState g_runner;

bool copy_out(std::string_view s, char* out, size_t size) {
  if (!out || size == 0) return false;
  if (s.size() >= size) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, s.data(), s.size());
  out[s.size()] = '\0';
  return true;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool has_drive(std::string_view s) { return s.size() >= 2 && is_letter(s[0]) && s[1] == ':'; }
bool has_path(std::string_view s) {
  return has_drive(s) || s.find_first_of("\\/") != std::string_view::npos;
}

std::string_view extension_of(std::string_view name) {
  size_t cut = name.find_last_of("\\/:");
  std::string_view leaf = cut == std::string_view::npos ? name : name.substr(cut + 1);
  size_t dot = leaf.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : leaf.substr(dot + 1);
}

bool ext_is(std::string_view ext, const char* want) {
  return ext.size() == std::strlen(want) && strncasecmp(ext.data(), want, ext.size()) == 0;
}
bool is_program_ext(std::string_view e) {
  return ext_is(e, "COM") || ext_is(e, "EXE") || ext_is(e, "BAT");
}
bool is_batch(std::string_view host) {
  std::string_view e = extension_of(host);
  return ext_is(e, "BAT") || ext_is(e, "BTM");
}

// The names a program name may match, in the order they are tried.
std::vector<std::string> candidates_of(std::string_view name) {
  std::vector<std::string> out;
  std::string_view ext = extension_of(name);
  if (ext.empty()) {
    for (const char* e : {".COM", ".EXE", ".BAT"}) out.push_back(std::string(name) + e);
    out.emplace_back(name);
  } else {
    out.emplace_back(name);
    if (is_program_ext(ext)) out.emplace_back(name.substr(0, name.size() - ext.size() - 1));
  }
  return out;
}

bool runnable(const char* host) {
  struct stat st {};
  if (stat(host, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return is_batch(host) || access(host, X_OK) == 0;
}

bool host_exists(const char* host) {
  struct stat st {};
  return stat(host, &st) == 0;
}

// Looks for one of the candidate names in a host directory without regard to case.
bool find_in_host_dir(const std::string& dir, const std::vector<std::string>& names,
                      std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  std::vector<std::string> entries;
  while (dirent* e = readdir(d)) entries.emplace_back(e->d_name);
  closedir(d);
  for (const std::string& want : names) {
    for (const std::string& have : entries) {
      if (strcasecmp(want.c_str(), have.c_str()) != 0) continue;
      std::string path = (dir.empty() ? std::string(".") : dir) + "/" + have;
      if (runnable(path.c_str())) {
        *found = path;
        return true;
      }
    }
  }
  return false;
}

// Looks for the candidates as DOS paths (relative ones in the DOS current directory).
bool find_as_dos_path(const std::vector<std::string>& names, std::string* found) {
  HostPath host{};
  for (const std::string& n : names) {
    if (dos_host_path(n.c_str(), host.data(), host.size()) == DOS_OK && runnable(host.data())) {
      *found = host.data();
      return true;
    }
  }
  return false;
}

std::string helper_dir() {
  const char* env = std::getenv("QUARN_HELPERS");
  if (env && *env) return env;
  std::string self = running_program_path();
  if (self.empty()) return {};
  return program_layout(self).helper_dir;
}

int find_program(const char* name, bool searched, std::string* found) {
  if (!name || !*name) return DOSERR_FILE_NOT_FOUND;
  std::vector<std::string> names = candidates_of(name);
  if (find_as_dos_path(names, found)) return 0;
  // A host path handed back by this module (runner_command_interpreter).
  if (name[0] == '/' && runnable(name)) {
    *found = name;
    return 0;
  }
  if (has_path(name) || !searched) return DOSERR_FILE_NOT_FOUND;
  std::string helpers = helper_dir();
  if (!helpers.empty() && find_in_host_dir(helpers, names, found)) return 0;
  const char* path = std::getenv("PATH");
  std::string_view rest(path ? path : "");
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (find_in_host_dir(dir, names, found)) return 0;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return DOSERR_FILE_NOT_FOUND;
}

int find_interpreter(std::string* found) {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec && *comspec) return find_program(comspec, true, found);
  const char* shell = std::getenv("SHELL");
  if (shell && *shell == '/' && runnable(shell)) {
    *found = shell;
    return 0;
  }
  *found = "/bin/sh";
  return runnable("/bin/sh") ? 0 : DOSERR_FILE_NOT_FOUND;
}

// A DOS path argument the host cannot reach (a file in a disk image): a copy
// for the run when staged is given, else the argument unchanged.
std::string copy_or_keep(const char* arg, StagedFiles* staged) {
  std::string copy;
  if (staged && stage_dos_file(staged, arg, &copy)) return copy;
  return arg;
}

std::string translate_arg(const char* arg, StagedFiles* staged = nullptr) {
  std::string_view a(arg);
  if (a.empty() || a[0] == '-' || a[0] == '/') return std::string(a);
  HostPath host{};
  bool dos_path = has_drive(a) || a.find('\\') != std::string_view::npos;
  if (!dos_path) {
    if (a.find_first_of("*?") != std::string_view::npos) return std::string(a);
    if (dos_device_number(a) == DOS_DEV_NUL) return "/dev/null";
    if (dos_host_path(arg, host.data(), host.size()) != DOS_OK) return copy_or_keep(arg, staged);
    if (!host_exists(host.data())) return std::string(a);
    std::string_view h(host.data());
    size_t slash = h.rfind('/');
    return std::string(slash == std::string_view::npos ? h : h.substr(slash + 1));
  }
  // A wildcard last component stays as it is after the translated directory.
  size_t cut = a.find_last_of("\\:");
  std::string_view leaf = a.substr(cut + 1);
  // A device name is no host file: NUL is the host's null device, and the other
  // devices pass as their names, so that a child never creates a host file
  // called CON or PRN in a drive's folder.
  if (int dev = dos_device_number(leaf); dev != DOS_DEV_NONE)
    return dev == DOS_DEV_NUL ? std::string("/dev/null") : std::string(leaf);
  if (leaf.find_first_of("*?") != std::string_view::npos) {
    std::string dir(a.substr(0, cut + 1));
    if (dir.size() == 2 && has_drive(dir)) dir += '.';  // "C:*.ZIP": C's current directory
    if (dos_host_path(dir.c_str(), host.data(), host.size()) != DOS_OK) return std::string(a);
    std::string out = host.data();
    if (out.empty() || out.back() != '/') out += '/';
    return out + std::string(leaf);
  }
  if (dos_host_path(arg, host.data(), host.size()) != DOS_OK) return copy_or_keep(arg, staged);
  std::string out = host.data();
  if ((a.back() == '\\' || a.back() == '/') && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

bool swap_dir_ok(const char* swap_dir) {
  if (g_runner.swap_expanded || g_runner.swap_extended) return true;
  if (!*swap_dir) return true;  // the current directory
  HostPath host{};
  struct stat st {};
  return dos_host_path(swap_dir, host.data(), host.size()) == DOS_OK &&
         stat(host.data(), &st) == 0 && S_ISDIR(st.st_mode);
}

int error_of_errno(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return DOSERR_FILE_NOT_FOUND;
    case EACCES: case EPERM: return DOSERR_ACCESS_DENIED;
    case ENOEXEC: return RUNERR_BAD_FORMAT;
    case E2BIG: return RUNERR_BAD_ENVIRONMENT;
    default: return DOSERR_NO_MEMORY;
  }
}

int fail(int error) {
  g_runner.last_error = error;
  return -1;
}

// Reads the child's output into the capture callback until the pipe closes, or
// until the child has ended and nothing more is waiting (a grandchild may hold the
// pipe open).
// Hands captured bytes on as a DOS console receives them: a host program ends its
// lines with LF alone, which a DOS program's run-time writes as CR LF, so a lone LF
// gets its CR.
struct ConsoleLines {
  bool last_was_cr = false;
  void deliver(const char* bytes, size_t count) {
    std::array<char, 8192> out{};
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
      char c = bytes[i];
      if (c == '\n' && !last_was_cr) out[n++] = '\r';
      out[n++] = c;
      last_was_cr = c == '\r';
      if (n + 2 > out.size()) {
        g_runner.capture(g_runner.capture_ctx, out.data(), n);
        n = 0;
      }
    }
    if (n) g_runner.capture(g_runner.capture_ctx, out.data(), n);
  }
};

void pump_output(int fd, pid_t pid, int* status, bool* reaped) {
  std::array<char, 4096> buf{};
  ConsoleLines lines;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) {
      ssize_t n = read(fd, buf.data(), buf.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return;
      lines.deliver(buf.data(), static_cast<size_t>(n));
      continue;
    }
    if (ready == 0 && !*reaped && waitpid(pid, status, WNOHANG) == pid) *reaped = true;
    if (*reaped) {
      // Drain what the child left behind, then stop.
      while (true) {
        ssize_t n = read(fd, buf.data(), buf.size());
        if (n <= 0) return;
        lines.deliver(buf.data(), static_cast<size_t>(n));
      }
    }
  }
}

// Saves and restores SIGINT and SIGQUIT around a child.
struct IgnoreInterrupts {
  struct sigaction old_int {}, old_quit {};
  IgnoreInterrupts() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &old_int);
    sigaction(SIGQUIT, &ign, &old_quit);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;
};

struct FileActions {
  posix_spawn_file_actions_t fa;
  FileActions() { posix_spawn_file_actions_init(&fa); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
};

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// Spawns the host program with the prepared argument vector and waits for it.
int spawn_and_wait(const std::string& program, const std::vector<std::string>& args,
                   char* const* envp) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  FileActions fa;
  SpawnAttr sa;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&sa.attr, &none);
  posix_spawnattr_setsigdefault(&sa.attr, &defaults);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  HostPath cwd{};
  if (dos_host_path(".", cwd.data(), cwd.size()) == DOS_OK && cwd[0])
    posix_spawn_file_actions_addchdir_np(&fa.fa, cwd.data());

  Fd read_end, write_end;
  bool capture = g_runner.capture != nullptr;
  if (capture) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return fail(DOSERR_NO_MEMORY);
    read_end.fd = fds[0];
    write_end.fd = fds[1];
    posix_spawn_file_actions_addopen(&fa.fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.fa, write_end.fd, 1);
    posix_spawn_file_actions_adddup2(&fa.fa, write_end.fd, 2);
  }
  // Files the program holds open are not the child's business.
  posix_spawn_file_actions_addclosefrom_np(&fa.fa, 3);

  IgnoreInterrupts quiet;
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa.fa, &sa.attr, argv.data(), envp);
  write_end.reset();
  if (rc != 0) return fail(error_of_errno(rc));

  int status = 0;
  bool reaped = false;
  if (capture) {
    fcntl(read_end.fd, F_SETFL, fcntl(read_end.fd, F_GETFL) | O_NONBLOCK);
    pump_output(read_end.fd, pid, &status, &reaped);
  }
  while (!reaped) {
    if (waitpid(pid, &status, 0) == pid) break;
    if (errno != EINTR) return fail(DOSERR_GENERAL_FAILURE);
  }
  g_runner.last_error = 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return std::min(255, 128 + WTERMSIG(status));
  return 255;
}

// lp in an absolute directory of the host PATH; false when there is none.
bool find_lp(std::string* found) {
  const char* path = std::getenv("PATH");
  std::string_view rest(path ? path : "");
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (!dir.empty() && dir[0] == '/') {
      std::string lp = dir + (dir.back() == '/' ? "lp" : "/lp");
      struct stat st {};
      if (stat(lp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(lp.c_str(), X_OK) == 0) {
        *found = lp;
        return true;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// Waits for the child up to ms milliseconds; kills it when it has not ended.
// False when it was killed or could not be waited for.
bool wait_bounded(pid_t pid, unsigned ms, int* status) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= static_cast<int64_t>(ms)) {
      kill(pid, SIGKILL);
      while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

bool printer_available() { return runner_printer_available(); }
int print_job(const char* host_file) { return runner_print(host_file); }
const DosPrinter kPrinter = {printer_available, print_job};

int run(const char* swap_dir, const char* name, bool searched, const char* const* argv,
        const char* const* envp) {
  if (!swap_dir || !name || !argv) return fail(DOSERR_BAD_FUNCTION);
  if (!swap_dir_ok(swap_dir)) return fail(DOSERR_PATH_NOT_FOUND);
  std::string program;
  int err = find_program(name, searched, &program);
  if (err != 0) return fail(err);

  std::vector<std::string> args;
  size_t first = argv[0] ? 1 : 0;
  if (is_batch(program)) {
    std::string interpreter;
    err = find_interpreter(&interpreter);
    if (err != 0) return fail(err);
    args = {interpreter, program};
    program = interpreter;
  } else {
    args = {program};
    // "COMSPEC /c SCRIPT": a host shell takes the script as a file instead. A DOS
    // interpreter (COMMAND.COM through an emulator) keeps its "/c".
    std::string interpreter;
    if (argv[0] && argv[1] && strcasecmp(argv[1], "/c") == 0 &&
        find_interpreter(&interpreter) == 0 && interpreter == program) {
      std::string_view e = extension_of(program);
      if (!ext_is(e, "COM") && !ext_is(e, "EXE")) ++first;
    }
  }
  StagedFiles staged;  // copies of files in disk images, removed when the child has ended
  for (size_t i = first; argv[0] && argv[i]; ++i) args.push_back(translate_arg(argv[i], &staged));
  char* const* env = envp ? const_cast<char* const*>(envp) : environ;
  return spawn_and_wait(program, args, env);
}

// Collects a null-terminated variadic argument list.
bool collect(const char* arg0, va_list ap, std::vector<const char*>* out) {
  out->push_back(arg0);
  if (!arg0) return true;
  while (true) {
    const char* a = va_arg(ap, const char*);
    out->push_back(a);
    if (!a) return true;
    if (out->size() > kMaxArgs) return false;
  }
}

// Runs the null-terminated argument list that starts with arg0 and goes on in ap;
// with `with_env` the environment pointer follows the list's null.
int run_va(const char* swap_dir, const char* name, bool searched, bool with_env, const char* arg0,
           va_list ap) {
  std::vector<const char*> args;
  if (!collect(arg0, ap, &args)) return fail(DOSERR_BAD_FUNCTION);
  const char* const* envp = with_env ? va_arg(ap, const char* const*) : nullptr;
  return run(swap_dir, name, searched, args.data(), envp);
}

}  // namespace

int run_list(const char* swap_dir, const char* path, const char* arg0, ...) {
  va_list ap;
  va_start(ap, arg0);
  int rc = run_va(swap_dir, path, false, false, arg0, ap);
  va_end(ap);
  return rc;
}

int run_list_searched(const char* swap_dir, const char* name, const char* arg0, ...) {
  va_list ap;
  va_start(ap, arg0);
  int rc = run_va(swap_dir, name, true, false, arg0, ap);
  va_end(ap);
  return rc;
}

int run_list_env_searched(const char* swap_dir, const char* name, const char* arg0, ...) {
  va_list ap;
  va_start(ap, arg0);
  int rc = run_va(swap_dir, name, true, true, arg0, ap);
  va_end(ap);
  return rc;
}

int run_vector_env_searched(const char* swap_dir, const char* name, const char* const* argv,
                            const char* const* envp) {
  if (argv) {
    int n = 0;
    while (argv[n]) {
      if (++n > kMaxArgs) return fail(DOSERR_BAD_FUNCTION);
    }
  }
  return run(swap_dir, name, true, argv, envp);
}

int runner_error() { return g_runner.last_error; }

void runner_set_swap(bool expanded, bool extended) {
  g_runner.swap_expanded = expanded;
  g_runner.swap_extended = extended;
}
bool runner_swap_expanded() { return g_runner.swap_expanded; }
bool runner_swap_extended() { return g_runner.swap_extended; }

void runner_set_resident(unsigned paragraphs) { g_runner.resident = paragraphs; }
unsigned runner_resident() { return g_runner.resident; }

void runner_set_capture(RunOutputFn fn, void* ctx) {
  g_runner.capture = fn;
  g_runner.capture_ctx = fn ? ctx : nullptr;
}

int runner_put_env(const char* assignment) {
  if (!assignment) return DOSERR_BAD_FUNCTION;
  const char* eq = std::strchr(assignment, '=');
  if (!eq || eq == assignment) return DOSERR_BAD_FUNCTION;
  std::string name(assignment, static_cast<size_t>(eq - assignment));
  int rc = eq[1] ? setenv(name.c_str(), eq + 1, 1) : unsetenv(name.c_str());
  return rc == 0 ? 0 : (errno == EINVAL ? DOSERR_BAD_FUNCTION : DOSERR_NO_MEMORY);
}

int runner_get_env(const char* name, char* buf, size_t size) {
  const char* v = name ? std::getenv(name) : nullptr;
  if (!v) {
    copy_out("", buf, size);
    return DOSERR_FILE_NOT_FOUND;
  }
  return copy_out(v, buf, size) ? 0 : DOSERR_NO_MEMORY;
}

int runner_find_program(const char* name, bool searched, char* host, size_t size) {
  std::string found;
  int err = find_program(name, searched, &found);
  if (err != 0) {
    copy_out("", host, size);
    return err;
  }
  return copy_out(found, host, size) ? 0 : DOSERR_NO_MEMORY;
}

int runner_command_interpreter(char* host, size_t size) {
  std::string found;
  int err = find_interpreter(&found);
  if (err != 0) {
    copy_out("", host, size);
    return err;
  }
  return copy_out(found, host, size) ? 0 : DOSERR_NO_MEMORY;
}

int runner_translate_arg(const char* arg, char* host, size_t size) {
  if (!arg) return DOSERR_BAD_FUNCTION;
  return copy_out(translate_arg(arg), host, size) ? 0 : DOSERR_NO_MEMORY;
}

bool runner_printer_available() {
  std::string lp;
  return find_lp(&lp);
}

int runner_print(const char* host_file) {
  std::string lp;
  if (!host_file || !find_lp(&lp)) return DOSERR_NOT_READY;
  std::string file = host_file;
  char* argv[] = {const_cast<char*>("lp"), file.data(), nullptr};
  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa.fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.fa, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&fa.fa, 3);
  SpawnAttr sa;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&sa.attr, &none);
  posix_spawnattr_setsigdefault(&sa.attr, &defaults);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (posix_spawn(&pid, lp.c_str(), &fa.fa, &sa.attr, argv, environ) != 0) return DOSERR_WRITE_FAULT;
  int status = 0;
  unsigned ms = g_runner.print_timeout_ms ? g_runner.print_timeout_ms : kPrintTimeoutMs;
  if (!wait_bounded(pid, ms, &status)) return DOSERR_WRITE_FAULT;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : DOSERR_WRITE_FAULT;
}

void runner_install_printer() { dos_set_printer(&kPrinter); }

void runner_set_print_timeout(unsigned ms) { g_runner.print_timeout_ms = ms; }
