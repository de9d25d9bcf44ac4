#include "helpers/helper_common.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/dos/ascii_case.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr size_t kOutputShown = 64 * 1024;       // shown when a tool fails
constexpr size_t kOutputCap = 4 * 1024 * 1024;   // read for the damage report

// A character DOS accepts in a file name.
bool dos_char_ok(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Matches one part (name or extension) of a DOS file pattern.
bool match_part(std::string_view filespec, std::string_view name) {
  size_t i = 0;
  for (; i < filespec.size(); ++i) {
    char s = filespec[i];
    if (s == '*') return true;
    if (s == '?') continue;  // one character, or nothing at the end of the part
    if (i >= name.size() || ascii_upper(s) != ascii_upper(name[i])) return false;
  }
  return i >= name.size();
}

void split_dot(std::string_view s, std::string_view* base, std::string_view* ext) {
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) {
    *base = s;
    *ext = {};
  } else {
    *base = s.substr(0, dot);
    *ext = s.substr(dot + 1);
  }
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ends_with_separator(std::string_view s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// A file named without regard to case in its directory, for archives typed by hand.
std::string find_case_insensitive(const std::string& path) {
  fs::path p(path);
  fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::string want = ascii_upper(p.filename().string());
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (ascii_upper(it->path().filename().string()) == want) {
      std::string found = (dir / it->path().filename()).string();
      if (is_regular_file(found)) return found;
    }
  }
  return {};
}

std::string locate_archive(const std::string& given, const ExtractTool& tool) {
  if (is_regular_file(given)) return given;
  std::string found = find_case_insensitive(given);
  if (!found.empty()) return found;
  std::string_view base, ext;
  std::string name = fs::path(given).filename().string();
  split_dot(name, &base, &ext);
  if (!ext.empty()) return {};
  for (const std::string& e : tool.default_exts) {
    std::string candidate = given + "." + e;
    if (is_regular_file(candidate)) return candidate;
    found = find_case_insensitive(candidate);
    if (!found.empty()) return found;
  }
  return {};
}

// The environment for a host tool: ours, without the variables through which the
// tools read extra switches.
std::vector<char*> tool_environment() {
  static const char* const kDropped[] = {"UNZIP=", "UNZIPOPT=", "ZIPINFO=", "ARJ_SW=", "LHA_OPTS="};
  std::vector<char*> env;
  for (char** e = environ; e && *e; ++e) {
    bool drop = false;
    for (const char* d : kDropped) drop = drop || std::strncmp(*e, d, std::strlen(d)) == 0;
    if (!drop) env.push_back(*e);
  }
  env.push_back(nullptr);
  return env;
}

// Collects a tool's output: all of it up to kOutputCap bytes (the damage report
// is read from it), beyond that only the latest part, marked as cut.
struct ToolOutput {
  std::string text;
  bool cut = false;
};

void collect_output(void* ctx, const char* bytes, size_t count) {
  auto* out = static_cast<ToolOutput*>(ctx);
  out->text.append(bytes, count);
  if (out->text.size() > kOutputCap) {
    out->text.erase(0, out->text.size() - kOutputCap);
    out->cut = true;
  }
}

// Shows the last part of a failed tool's output.
void show_output(const ToolOutput& out) {
  std::string_view text = out.text;
  if (text.size() > kOutputShown) text.remove_prefix(text.size() - kOutputShown);
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Appends one part of a DOS name: usable characters upper-cased, every other one
// (and every dot, and one whole UTF-8 sequence at a time) as '_', at most max.
void append_dos_part(std::string_view part, size_t max, std::string* out) {
  size_t n = 0;
  for (size_t i = 0; i < part.size() && n < max; ++i, ++n) {
    auto c = static_cast<unsigned char>(part[i]);
    if (dos_char_ok(c)) {
      out->push_back(ascii_upper(static_cast<char>(c)));
      continue;
    }
    out->push_back('_');
    if (c >= 0xC0)
      while (i + 1 < part.size() && (static_cast<unsigned char>(part[i + 1]) & 0xC0) == 0x80) ++i;
  }
}

// The regular files below the temporary directory (never reached through a
// symbolic link), relative to it, sorted so that the order is always the same.
std::vector<fs::path> unpacked_files(const fs::path& temp) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(temp, fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    fs::file_status st = it->symlink_status(ec);
    if (ec || !fs::is_regular_file(st)) continue;
    files.push_back(it->path().lexically_relative(temp));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Whether a member's file name is asked for: by its own name or its DOS name.
bool wanted(const std::vector<std::string>& patterns, const std::string& leaf) {
  std::string dos = dos_short_name(leaf);
  for (const std::string& s : patterns)
    if (dos_wild_match(s, leaf) || dos_wild_match(s, dos)) return true;
  return false;
}

// Moves every wanted file from the temporary tree into the target under its DOS
// name (directories kept or flattened), leaving out the damaged ones. Returns
// the number moved; *failed counts files that could not be moved.
int move_matches(const char* me, const fs::path& temp, const fs::path& target,
                 const std::vector<fs::path>& files, const std::vector<fs::path>& damaged,
                 const std::vector<std::string>& patterns, bool keep_paths, int* failed) {
  int moved = 0;
  for (const fs::path& rel : files) {
    if (std::find(damaged.begin(), damaged.end(), rel) != damaged.end()) continue;
    std::string leaf = rel.filename().string();
    if (!wanted(patterns, leaf)) continue;
    fs::path dest_rel;
    if (keep_paths) {
      for (const fs::path& part : rel) dest_rel /= dos_short_name(part.string());
    } else {
      dest_rel = dos_short_name(leaf);
    }
    fs::path dest = target / dest_rel;
    std::error_code mk;
    if (dest_rel.has_parent_path()) fs::create_directories(dest.parent_path(), mk);
    if (mk || std::rename((temp / rel).c_str(), dest.c_str()) != 0) {
      std::fprintf(stderr, "%s: cannot write %s\n", me, dest_rel.string().c_str());
      ++*failed;
      continue;
    }
    std::printf("  Extracted: %s\n", dest_rel.string().c_str());
    ++moved;
  }
  return moved;
}

}  // namespace

bool dos_wild_match(std::string_view filespec, std::string_view name) {
  std::string_view sb, se, nb, ne;
  split_dot(filespec, &sb, &se);
  split_dot(name, &nb, &ne);
  return match_part(sb, nb) && match_part(se, ne);
}

std::string dos_short_name(std::string_view name) {
  // The extension follows the last dot; a leading dot starts no extension.
  size_t dot = name.rfind('.');
  if (dot == 0) dot = std::string_view::npos;
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  std::string out;
  append_dos_part(base, 8, &out);
  if (out.empty()) out = "_";
  if (!ext.empty()) {
    out.push_back('.');
    append_dos_part(ext, 3, &out);
  }
  return out;
}

std::vector<std::string> output_lines(std::string_view output) {
  std::vector<std::string> lines;
  while (!output.empty()) {
    size_t nl = output.find('\n');
    std::string_view line = output.substr(0, nl);
    output.remove_prefix(nl == std::string_view::npos ? output.size() : nl + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t cr = line.rfind('\r');
    if (cr != std::string_view::npos) line.remove_prefix(cr + 1);
    lines.emplace_back(line);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string find_tool(const std::vector<std::string>& names) {
  const char* path = std::getenv("PATH");
  if (!path || !*path) path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& name : names) {
    std::string_view rest(path);
    while (true) {
      size_t colon = rest.find(':');
      std::string dir(rest.substr(0, colon));
      if (dir.empty()) dir = ".";
      std::string candidate = dir + "/" + name;
      if (is_regular_file(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return {};
}

int run_tool(const std::vector<std::string>& argv, const std::string& cwd, ToolSink sink,
             void* ctx) {
  if (argv.empty()) return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env = tool_environment();

  // Ctrl-C ends the tool, not us: we stay to clean up after it. The tool starts
  // with the default dispositions.
  posix_spawnattr_t sa;
  posix_spawnattr_init(&sa);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&sa, &none);
  posix_spawnattr_setsigdefault(&sa, &defaults);
  posix_spawnattr_setflags(&sa, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  struct sigaction ign {}, old_int {}, old_quit {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGINT, &ign, &old_int);
  sigaction(SIGQUIT, &ign, &old_quit);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0].c_str(), &fa, &sa, args.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&sa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return -1;
  }
  std::array<char, 4096> buf{};
  while (true) {
    ssize_t n = read(fds[0], buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (sink) sink(ctx, buf.data(), static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  int waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (waited < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return std::min(255, 128 + WTERMSIG(status));
  return -1;
}

bool split_extract_args(const char* me, const std::vector<std::string>& positional,
                        ExtractArgs* out) {
  if (positional.empty()) {
    std::fprintf(stderr, "%s: no archive named\n", me);
    return false;
  }
  out->archive = positional[0];
  out->target = ".";
  out->patterns.clear();
  size_t i = 1;
  if (i < positional.size()) {
    const std::string& d = positional[i];
    if (ends_with_separator(d) || is_directory(d) || positional.size() > 2) {
      std::string dir = d;
      while (dir.size() > 1 && ends_with_separator(dir)) dir.pop_back();
      if (dir.empty()) dir = ".";
      out->target = dir;
      ++i;
    }
  }
  for (; i < positional.size(); ++i) {
    std::string_view s = positional[i];
    size_t cut = s.find_last_of("/\\");
    if (cut != std::string_view::npos) s.remove_prefix(cut + 1);
    if (!s.empty()) out->patterns.emplace_back(s);
  }
  if (out->patterns.empty()) out->patterns.emplace_back("*.*");
  return true;
}

bool parse_xe_command(const char* me, const char* usage, int argc, char** argv, bool* keep_paths) {
  if (argc < 2) {
    std::fprintf(stderr, "%s: usage: %s\n", me, usage);
    return false;
  }
  std::string command = ascii_upper(argv[1]);
  if (command != "X" && command != "E") {
    std::fprintf(stderr, "%s: unsupported command %s\n", me, argv[1]);
    return false;
  }
  *keep_paths = command == "X";
  return true;
}

bool parse_extract_args(const char* me, int argc, char** argv, int first, const char* accepted,
                        ExtractArgs* out) {
  std::vector<std::string> positional;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() >= 2 && a[0] == '-') {
      if (accepted && ascii_upper(a) == accepted) continue;
      std::fprintf(stderr, "%s: unknown option %s\n", me, a.c_str());
      return false;
    }
    positional.push_back(a);
  }
  return split_extract_args(me, positional, out);
}

int extract_archive(const char* me, const ExtractArgs& args, const ExtractTool& tool,
                    ToolArgs build_argv, bool keep_paths) {
  std::string archive = locate_archive(args.archive, tool);
  if (archive.empty() || access(archive.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "%s: archive not found: %s\n", me, args.archive.c_str());
    return HELPER_NO_ARCHIVE;
  }
  if (!is_directory(args.target) || access(args.target.c_str(), W_OK) != 0) {
    std::fprintf(stderr, "%s: directory not found or not writable: %s\n", me,
                 args.target.c_str());
    return HELPER_BAD_TARGET;
  }
  std::string program = find_tool(tool.programs);
  if (program.empty()) {
    std::fprintf(stderr, "%s: cannot extract: %s is not installed\n", me,
                 tool.programs.empty() ? "the archiver" : tool.programs[0].c_str());
    return HELPER_NO_TOOL;
  }
  std::error_code ec;
  fs::path abs_archive = fs::absolute(archive, ec);
  fs::path target = fs::absolute(args.target, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot resolve %s\n", me, args.target.c_str());
    return HELPER_BAD_TARGET;
  }
  std::string temp_template = (target / ".qx-XXXXXX").string();
  std::vector<char> temp_buf(temp_template.begin(), temp_template.end());
  temp_buf.push_back('\0');
  if (!mkdtemp(temp_buf.data())) {
    std::fprintf(stderr, "%s: cannot write into %s\n", me, args.target.c_str());
    return HELPER_BAD_TARGET;
  }
  fs::path temp(temp_buf.data());

  std::printf("%s: extracting from %s\n", me, archive.c_str());
  std::fflush(stdout);
  ToolOutput output;
  int rc = run_tool(build_argv(program, abs_archive.string()), temp.string(), collect_output, &output);
  if (rc < 0) {
    std::fprintf(stderr, "%s: cannot start %s\n", me, program.c_str());
    fs::remove_all(temp, ec);
    return HELPER_NO_TOOL;
  }
  std::string tool_name = fs::path(program).filename().string();
  std::vector<fs::path> files = unpacked_files(temp);

  // A failed tool is trusted to have unpacked the other members soundly only
  // when it failed with one of its damage codes, named the damaged members, and
  // every damaged file it leaves behind is found where it says.
  std::vector<DamagedMember> damaged;
  std::vector<fs::path> damaged_paths;
  bool sound = rc <= tool.max_ok_code;
  if (!sound && tool.report && !output.cut &&
      std::find(tool.damage_codes.begin(), tool.damage_codes.end(), rc) != tool.damage_codes.end()) {
    tool.report(program, output.text, &damaged);
    sound = !damaged.empty();
    for (const DamagedMember& d : damaged) {
      if (d.path.empty()) continue;
      fs::path rel = fs::path(d.path).lexically_normal();
      bool found = std::find(files.begin(), files.end(), rel) != files.end();
      if (found) damaged_paths.push_back(rel);
      if (!found && d.kept) sound = false;
    }
  }
  if (!sound) {
    show_output(output);
    std::fprintf(stderr, "%s: archive damaged or unreadable: %s (%s exit code %d)\n", me,
                 archive.c_str(), tool_name.c_str(), rc);
    fs::remove_all(temp, ec);
    return HELPER_DAMAGED;
  }

  // Damaged members count when they were asked for (or cannot be told by name).
  std::vector<const DamagedMember*> asked;
  for (const DamagedMember& d : damaged)
    if (d.path.empty() || wanted(args.patterns, fs::path(d.path).filename().string())) asked.push_back(&d);
  if (!asked.empty()) show_output(output);
  int failed = 0;
  int moved = move_matches(me, temp, target, files, damaged_paths, args.patterns, keep_paths, &failed);
  std::fflush(stdout);
  int result = HELPER_OK;
  for (const DamagedMember* d : asked)
    std::fprintf(stderr, "%s: %s is damaged and was not extracted\n", me, d->shown.c_str());
  if (failed > 0) {
    result = HELPER_BAD_TARGET;
  } else if (!asked.empty()) {
    std::fprintf(stderr, "%s: archive damaged: %s (%s exit code %d)\n", me, archive.c_str(),
                 tool_name.c_str(), rc);
    result = HELPER_DAMAGED;
  } else if (moved == 0) {
    std::fprintf(stderr, "%s: no files match %s in %s\n", me, args.patterns[0].c_str(), archive.c_str());
    result = HELPER_NO_MATCH;
  }
  fs::remove_all(temp, ec);
  return result;
}
