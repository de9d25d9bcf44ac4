// The outside FAT tools the DOS layer's tests use as judges and to work on disk
// images behind the program's back: mkfs.fat and fsck.fat (dosfstools), mcopy,
// mmd, mattrib, mdir and mlabel (mtools). Each runs with an argument vector,
// never through a shell.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// The host path of a tool: PATH, then the system folders where dosfstools lives;
// "" when it is not installed.
inline std::string fat_tool(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find(':', pos);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(pos, end - pos);
    std::string p = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
    pos = end + 1;
  }
  return "";
}

// True when every tool the image tests need is there.
inline bool fat_tools_present() {
  for (const char* t : {"mkfs.fat", "fsck.fat", "mcopy", "mmd", "mattrib", "mdir", "mlabel"}) {
    if (fat_tool(t).empty()) return false;
  }
  return true;
}

// Runs a tool with the arguments; its standard output and error go to *out
// (may be null). Returns the exit status, or -1 when it could not be run.
inline int fat_run(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::string prog = fat_tool(args[0]);
  if (prog.empty()) return -1;
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);  // images of any geometry
  ::setenv("MTOOLSRC", "/dev/null", 1);   // no user configuration
  char tmpl[] = "/tmp/fattool.XXXXXX";
  int fd = ::mkstemp(tmpl);
  if (fd < 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  posix_spawn_file_actions_adddup2(&fa, fd, 2);
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  copy[0] = prog;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  int status = -1;
  if (rc == 0) ::waitpid(pid, &status, 0);
  ::close(fd);
  if (out) {
    std::ifstream in(tmpl, std::ios::binary);
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ::unlink(tmpl);
  if (rc != 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Makes an image of a floppy format as FORMAT lays it out ("360K" ...
// "2.88M"), or of a hard disk of kb kilobytes ("HD"), with mkfs.fat.
inline bool fat_mkfs(const std::string& image, const std::string& format, const std::string& label = "",
                     const std::string& serial = "1234ABCD", unsigned kb = 0) {
  struct Layout {
    const char* format;
    const char* kb;
    const char* per_cluster;
    const char* root;
    const char* media;
    const char* geometry;
  };
  static const Layout kLayouts[] = {
      {"160K", "160", "1", "64", "0xFE", "1/8"},    {"180K", "180", "1", "64", "0xFC", "1/9"},
      {"320K", "320", "2", "112", "0xFF", "2/8"},   {"360K", "360", "2", "112", "0xFD", "2/9"},
      {"720K", "720", "2", "112", "0xF9", "2/9"},   {"1.2M", "1200", "1", "224", "0xF9", "2/15"},
      {"1.44M", "1440", "1", "224", "0xF0", "2/18"}, {"2.88M", "2880", "2", "240", "0xF0", "2/36"},
  };
  ::unlink(image.c_str());
  std::vector<std::string> args = {"mkfs.fat", "-C", "-i", serial};
  if (!label.empty()) {
    args.push_back("-n");
    args.push_back(label);
  }
  const Layout* l = nullptr;
  for (const Layout& x : kLayouts) {
    if (format == x.format) l = &x;
  }
  if (l) {
    for (const char* a : {"-a", "-f", "2", "-R", "1", "-F", "12", "-S", "512"}) args.push_back(a);
    args.insert(args.end(), {"-s", l->per_cluster, "-r", l->root, "-M", l->media, "-g", l->geometry, image, l->kb});
  } else {
    args.insert(args.end(), {image, std::to_string(kb)});
  }
  return fat_run(args) == 0;
}

// fsck.fat -n: "" when it finds nothing, else its report.
inline std::string fat_fsck(const std::string& image) {
  std::string out;
  int rc = fat_run({"fsck.fat", "-n", image}, &out);
  return rc == 0 ? std::string() : out.empty() ? "fsck.fat could not run" : out;
}

// "::/DIR/NAME" for a path relative to the image's root, '/' between parts.
inline std::string fat_mpath(const std::string& rel) { return "::/" + rel; }

inline bool fat_put(const std::string& image, const std::string& rel, const std::string& data) {
  char tmpl[] = "/tmp/fatput.XXXXXX";
  int fd = ::mkstemp(tmpl);
  if (fd < 0) return false;
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  ::close(fd);
  ok = ok && fat_run({"mcopy", "-i", image, "-o", "-D", "o", tmpl, fat_mpath(rel)}) == 0;
  ::unlink(tmpl);
  return ok;
}

inline std::string fat_get(const std::string& image, const std::string& rel) {
  char tmpl[] = "/tmp/fatget.XXXXXX";
  int fd = ::mkstemp(tmpl);
  if (fd < 0) return "";
  ::close(fd);
  std::string data;
  if (fat_run({"mcopy", "-i", image, "-n", "-o", fat_mpath(rel), tmpl}) == 0) {
    std::ifstream in(tmpl, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ::unlink(tmpl);
  return data;
}

inline bool fat_exists(const std::string& image, const std::string& rel) {
  return fat_run({"mattrib", "-i", image, fat_mpath(rel)}) == 0;
}

inline bool fat_mkdir(const std::string& image, const std::string& rel) {
  return fat_run({"mmd", "-i", image, "-D", "s", fat_mpath(rel)}) == 0;
}

// mattrib's letters for a file ("A", "SHR" ...): its attribute column without blanks.
inline std::string fat_attr_letters(const std::string& image, const std::string& rel) {
  std::string out;
  if (fat_run({"mattrib", "-i", image, fat_mpath(rel)}, &out) != 0) return "?";
  std::string letters;
  for (char c : out.substr(0, out.find("::"))) {
    if (c != ' ') letters += c;
  }
  return letters;
}

// mlabel -s: the label, "" for none.
inline std::string fat_label(const std::string& image) {
  std::string out;
  fat_run({"mlabel", "-s", "-i", image, "::"}, &out);
  const std::string is = "Volume label is ";
  size_t at = out.find(is);
  if (at == std::string::npos) return "";
  std::string label = out.substr(at + is.size());
  while (!label.empty() && (label.back() == '\n' || label.back() == ' ')) label.pop_back();
  return label;
}
