// Drive table parsing and loading.
#include "platform/dos/drives.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/dos/ascii_case.h"

namespace {

constexpr size_t kMaxTableBytes = 1 << 20;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits one entry into tokens; a token in double quotes may hold blanks.
// Returns false with a reason for an unterminated quote.
bool tokenize(std::string_view line, std::vector<std::string>* out, const char** why) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string tok;
    while (i < line.size() && !is_blank(line[i]) && line[i] != '#') {
      if (line[i] == '"') {
        size_t end = line.find('"', i + 1);
        if (end == std::string_view::npos) {
          *why = "unterminated double quote";
          return false;
        }
        tok.append(line.substr(i + 1, end - i - 1));
        i = end + 1;
      } else {
        tok += line[i++];
      }
    }
    out->push_back(tok);
  }
  return true;
}

bool parse_number(std::string_view s, uint64_t max, uint64_t* v) {
  if (s.empty() || s.size() > 12) return false;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > max) return false;
  *v = n;
  return true;
}

// The floppy formats: data area, cluster size, root directory entries, CMOS type.
struct FloppyFormat {
  const char* name;
  uint32_t capacity;
  uint32_t cluster;
  uint16_t root_entries;
  int cmos;
};

constexpr FloppyFormat kFloppies[] = {
    {"360K", 362496, 1024, 112, 1},  {"720K", 730112, 1024, 112, 3},
    {"1.2M", 1213952, 512, 224, 2},  {"1.44M", 1457664, 512, 224, 4},
    {"2.88M", 2931712, 1024, 240, 5},
};

// The format a drive with capacity= stands for (rule 4), null when none.
const FloppyFormat* format_of(const DriveSpec& e) {
  if (e.capacity == 0) return nullptr;
  for (const FloppyFormat& f : kFloppies) {
    if (f.capacity == e.capacity && f.cluster == e.cluster) return &f;
  }
  for (const FloppyFormat& f : kFloppies) {
    if (f.cmos == e.cmos) return &f;
  }
  return nullptr;
}

// "PRN:" and "LPT1:" -> 0, "LPT2:" -> 1, "LPT3:" -> 2; -1 otherwise. *rest gets
// what follows the colon.
int parse_port(std::string_view s, std::string_view* rest) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return -1;
  std::string_view name = s.substr(0, colon);
  *rest = s.substr(colon + 1);
  if (ascii_iequal(name, "PRN") || ascii_iequal(name, "LPT1")) return 0;
  if (ascii_iequal(name, "LPT2")) return 1;
  if (ascii_iequal(name, "LPT3")) return 2;
  return -1;
}

// "C:" -> 2; -1 when not a drive letter and colon.
int parse_letter(std::string_view s) {
  if (s.size() != 2 || s[1] != ':') return -1;
  char c = ascii_upper(s[0]);
  return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

// The host path of an entry: relative to base unless absolute, without "." or
// empty components and without a trailing '/'.
std::string join_path(std::string_view base, std::string_view p) {
  std::string in = (!p.empty() && p[0] == '/') ? std::string(p) : std::string(base) + "/" + std::string(p);
  std::string out;
  size_t pos = 0;
  while (pos < in.size()) {
    size_t end = in.find('/', pos);
    if (end == std::string::npos) end = in.size();
    std::string_view c(in.data() + pos, end - pos);
    if (!c.empty() && c != ".") {
      out += '/';
      out.append(c);
    }
    pos = end + 1;
  }
  return out.empty() ? "/" : out;
}

// Parses one entry; returns nullptr on success, else the reason (static text or
// text in reason_buf).
const char* parse_entry(std::string_view line, std::string_view base, DriveTable* t, bool* seen,
                        bool* port_seen, char* reason_buf, size_t reason_size) {
  std::vector<std::string> tok;
  const char* why = nullptr;
  if (!tokenize(line, &tok, &why)) return why;
  if (tok.empty()) return nullptr;
  std::string first = tok[0];
  if (first.size() > 8 && ascii_iequal(std::string_view(first).substr(0, 8), "current=")) {
    int d = parse_letter(std::string_view(first).substr(8));
    if (d < 0) return "current= needs a drive letter and colon";
    if (tok.size() > 1) return "text after current=";
    t->current = d;
    return nullptr;
  }
  std::string_view after_port;
  int port = parse_port(first, &after_port);
  if (port >= 0) {
    std::string file(after_port);
    size_t next = 1;
    if (!file.empty() && file[0] == '=') file.erase(0, 1);
    if (file.empty() && next < tok.size()) file = tok[next++];
    if (file.empty()) return "missing host file for the printer";
    if (next < tok.size()) return "text after the printer's host file";
    if (port_seen[port]) {
      std::snprintf(reason_buf, reason_size, "printer LPT%d given twice", port + 1);
      return reason_buf;
    }
    port_seen[port] = true;
    t->printers[port] = join_path(base, file);
    return nullptr;
  }
  if (first.size() < 2 || first[1] != ':') return "expected a drive letter and colon";
  int d = parse_letter(std::string_view(first).substr(0, 2));
  if (d < 0) return "expected a drive letter and colon";
  std::string path = first.substr(2);
  size_t next = 1;
  if (!path.empty() && path[0] == '=') path.erase(0, 1);
  if (path.empty()) {
    if (next >= tok.size()) return "missing host path";
    path = tok[next++];
  }
  if (path.empty()) return "missing host path";
  if (seen[d]) {
    std::snprintf(reason_buf, reason_size, "drive %c: given twice", 'A' + d);
    return reason_buf;
  }
  DriveSpec entry;
  entry.kind = DRIVE_DIRECTORY;
  entry.host = join_path(base, path);
  bool has_cluster = false;
  const FloppyFormat* floppy = nullptr;
  bool has_cmos = false;
  for (; next < tok.size(); ++next) {
    std::string_view kv = tok[next];
    size_t eq = kv.find('=');
    std::string_view key = kv.substr(0, eq);
    std::string_view val = eq == std::string_view::npos ? std::string_view() : kv.substr(eq + 1);
    uint64_t v = 0;
    if (ascii_iequal(key, "readonly") && eq == std::string_view::npos) {
      entry.readonly = true;
    } else if (ascii_iequal(key, "image") && eq == std::string_view::npos) {
      entry.kind = DRIVE_IMAGE;
    } else if (ascii_iequal(key, "capacity") && eq != std::string_view::npos) {
      if (!parse_number(val, 2147483647u, &v) || v == 0) return "capacity= needs bytes from 1 to 2147483647";
      entry.capacity = static_cast<uint32_t>(v);
    } else if (ascii_iequal(key, "cluster") && eq != std::string_view::npos) {
      if (!parse_number(val, 65536, &v) || v < 512 || (v & (v - 1)) != 0)
        return "cluster= needs a power of two from 512 to 65536";
      entry.cluster = static_cast<uint32_t>(v);
      has_cluster = true;
    } else if (ascii_iequal(key, "cmos") && eq != std::string_view::npos) {
      if (!parse_number(val, 5, &v)) return "cmos= needs a floppy type from 0 to 5";
      entry.cmos = static_cast<int>(v);
      has_cmos = true;
    } else if (ascii_iequal(key, "floppy") && eq != std::string_view::npos) {
      floppy = nullptr;
      for (const FloppyFormat& f : kFloppies) {
        if (ascii_iequal(val, f.name)) floppy = &f;
      }
      if (!floppy) return "floppy= needs 360K, 720K, 1.2M, 1.44M or 2.88M";
    } else {
      std::snprintf(reason_buf, reason_size, "unknown key '%.*s'",
                    static_cast<int>(key.size() > 40 ? 40 : key.size()), key.data());
      return reason_buf;
    }
  }
  if (entry.kind == DRIVE_IMAGE && (floppy || entry.capacity != 0 || has_cluster))
    return "an image takes its size from the disk: no capacity=, cluster= or floppy=";
  if (floppy) {
    if (entry.capacity != 0 || has_cluster) return "floppy= goes without capacity= and cluster=";
    entry.capacity = floppy->capacity;
    entry.cluster = floppy->cluster;
    has_cluster = true;
    if (!has_cmos) entry.cmos = floppy->cmos;
  }
  if (has_cluster && entry.capacity == 0) return "cluster= needs capacity=";
  if (entry.capacity != 0 && !has_cluster) entry.cluster = 512;
  if (entry.capacity != 0 && entry.capacity < entry.cluster) return "capacity= is smaller than one cluster";
  if (!floppy) floppy = format_of(entry);
  if (floppy) entry.root_entries = floppy->root_entries;
  seen[d] = true;
  t->drives[d] = entry;
  return nullptr;
}

}  // namespace

int drives_parse(std::string_view text, char sep, std::string_view base_dir, DriveTable* table,
                 char* err, size_t err_size) {
  DriveTable t;
  bool seen[26] = {};
  bool port_seen[3] = {};
  const char* what = sep == '\n' ? "line" : "entry";
  int number = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(sep, pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    ++number;
    char reason[96];
    const char* why = parse_entry(line, base_dir, &t, seen, port_seen, reason, sizeof reason);
    if (why) {
      std::snprintf(err, err_size, "%s %d: %s", what, number, why);
      return number;
    }
    pos = end + 1;
  }
  int first = -1;
  for (int d = 0; d < 26; ++d) {
    if (seen[d] && first < 0) first = d;
  }
  if (first < 0) {
    std::snprintf(err, err_size, "%s %d: no drive given", what, number);
    return number;
  }
  if (t.current >= 0 && !seen[t.current]) {
    std::snprintf(err, err_size, "current=%c: names no drive of the table", 'A' + t.current);
    return number;
  }
  if (t.current < 0) t.current = seen[2] ? 2 : first;
  *table = t;
  return 0;
}

void drives_default(std::string_view start_dir, DriveTable* table) {
  *table = DriveTable{};
  table->drives[2].kind = DRIVE_DIRECTORY;
  table->drives[2].host = std::string(start_dir);
  table->current = 2;
}

int drives_load(std::string_view start_dir, DriveTable* table, char* err, size_t err_size) {
  char msg[200];
  const char* env = std::getenv("QUARN_DRIVES");
  if (env && *env) {
    if (drives_parse(env, ';', start_dir, table, msg, sizeof msg) != 0) {
      std::snprintf(err, err_size, "QUARN_DRIVES %s", msg);
      return -1;
    }
    return 0;
  }
  std::string file = join_path(start_dir, "quarn.drives");
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      drives_default(start_dir, table);
      return 0;
    }
    std::snprintf(err, err_size, "%s: %s", file.c_str(), std::strerror(errno));
    return -1;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > kMaxTableBytes) break;
  }
  ::close(fd);
  if (text.size() > kMaxTableBytes) {
    std::snprintf(err, err_size, "%s: too large for a drive table", file.c_str());
    return -1;
  }
  if (drives_parse(text, '\n', start_dir, table, msg, sizeof msg) != 0) {
    std::snprintf(err, err_size, "%s %s", file.c_str(), msg);
    return -1;
  }
  return 0;
}
