#include "platform/dos/program_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#ifndef QUARN_REL_DATADIR
#define QUARN_REL_DATADIR "../share/quarn"
#endif
#ifndef QUARN_REL_HELPERDIR
#define QUARN_REL_HELPERDIR "../libexec/quarn"
#endif

namespace {

constexpr char kHelpFile[] = "QUARN.HLP";

bool is_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// dir + "/" + rel with "." and ".." taken out; an absolute rel stands alone.
std::string joined(const std::string& dir, const char* rel) {
  std::filesystem::path p = rel[0] == '/' ? std::filesystem::path(rel) : std::filesystem::path(dir) / rel;
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

const char* layout_relative_data_dir() { return QUARN_REL_DATADIR; }
const char* layout_relative_helper_dir() { return QUARN_REL_HELPERDIR; }

ProgramLayout program_layout(const std::string& exe_path) {
  ProgramLayout out;
  size_t slash = exe_path.rfind('/');
  if (slash == std::string::npos) return out;
  out.program_dir = slash == 0 ? "/" : exe_path.substr(0, slash);
  out.data_dir = out.helper_dir = out.program_dir;
  const std::string own = out.program_dir == "/" ? "" : out.program_dir;
  if (is_file(own + "/" + kHelpFile)) return out;
  std::string data = joined(out.program_dir, QUARN_REL_DATADIR);
  if (!is_file(data + "/" + kHelpFile)) return out;
  out.installed = true;
  out.data_dir = data;
  out.helper_dir = joined(out.program_dir, QUARN_REL_HELPERDIR);
  return out;
}

std::string running_program_path() {
  std::array<char, 4096> buf{};
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}
