// 2REX: prints disk labels from a catalogue report.
//   2REX report [output]
// report is the Volume Report Quarn writes for a disk it has just catalogued
// (a host path: the runner has translated the DOS path). output is the printer
// port PRN (the default), LPT1, LPT2 or LPT3, printed through the DOS layer's
// printer device (the host's lp, else the file the drive table names for the
// port), or any other name: a host file the labels are appended to.
//
// The drive table is the one a program started in this directory reads:
// QUARN_DRIVES, else quarn.drives here (docs/drives.md).
//
// Report lines read (everything else is passed over):
//   "Volume label NAME" or "Volume Label NAME  Free N  Cataloged mm-dd-yy"
//                            starts a disk's label
//   "Description  TEXT"      the disk's comment
//   a line that does not begin with a blank, after a volume heading: a file,
//                            its name in the first 12 characters
//
// Label (one per disk, LABEL_WIDTH columns, CR LF line ends, a blank line after):
//   "Disk NAME" and the file count right-aligned
//   the free bytes and the cataloguing date, when the report has them
//   the comment, when there is one
//   the file names, NAMES_PER_LINE to a line, at most NAME_LINES lines; a last
//   line "... and N more" when they do not fit
//
// Exit codes: 0 printed, 1 bad arguments, 2 the report cannot be read or holds
// no disk, 3 the printer is not ready or the labels could not be written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/runner.h"

namespace {

enum : int { REX_OK = 0, REX_USAGE = 1, REX_NO_REPORT = 2, REX_NOT_PRINTED = 3 };
enum : size_t { LABEL_WIDTH = 40, NAMES_PER_LINE = 3, NAME_LINES = 6, NAME_WIDTH = 13 };

struct Disk {
  std::string name;
  std::string free_and_date;  // "Free 1457664  Cataloged 03-07-94", or ""
  std::string comment;
  std::vector<std::string> files;
};

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  size_t lead = s.find_first_not_of(' ');
  return lead == std::string::npos ? std::string() : s.substr(lead);
}

bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool read_report(const char* path, std::vector<Disk>* disks) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (starts_with(line, "Volume label ") || starts_with(line, "Volume Label ")) {
      Disk d;
      d.name = trim(line.substr(13, 11));
      if (line.size() > 26) d.free_and_date = trim(line.substr(26));
      disks->push_back(d);
    } else if (disks->empty() || line.empty() || line[0] == ' ') {
      continue;
    } else if (starts_with(line, "Description  ")) {
      disks->back().comment = trim(line.substr(13));
    } else if (!starts_with(line, "Directory   ")) {
      std::string name = trim(line.substr(0, 12));
      if (!name.empty()) disks->back().files.push_back(name);
    }
  }
  return true;
}

std::string fit(const std::string& s) {
  return s.size() > LABEL_WIDTH ? s.substr(0, LABEL_WIDTH) : s;
}

void format_label(const Disk& d, std::string* out) {
  char head[LABEL_WIDTH + 1];
  char count[16];
  std::snprintf(count, sizeof count, "%zu file%s", d.files.size(), d.files.size() == 1 ? "" : "s");
  std::snprintf(head, sizeof head, "Disk %-*.*s%s",
                static_cast<int>(LABEL_WIDTH - 5 - std::strlen(count)),
                static_cast<int>(LABEL_WIDTH - 5 - std::strlen(count)), d.name.c_str(), count);
  *out += head;
  *out += "\n";
  if (!d.free_and_date.empty()) *out += fit(d.free_and_date) + "\n";
  if (!d.comment.empty()) *out += fit(d.comment) + "\n";
  const size_t room = NAMES_PER_LINE * NAME_LINES;
  const size_t shown = d.files.size() > room ? room - 1 : d.files.size();
  for (size_t i = 0; i < shown; ++i) {
    char cell[NAME_WIDTH + 1];
    std::snprintf(cell, sizeof cell, "%-*.12s", static_cast<int>(NAME_WIDTH), d.files[i].c_str());
    std::string c = cell;
    if ((i + 1) % NAMES_PER_LINE == 0 || i + 1 == shown) c = trim(c) + "\n";
    *out += c;
  }
  if (shown < d.files.size()) {
    char more[40];
    std::snprintf(more, sizeof more, "... and %zu more\n", d.files.size() - shown);
    *out += more;
  }
  *out += "\n";
}

// A printer port name, with or without a colon.
bool is_port(std::string name) {
  if (!name.empty() && name.back() == ':') name.pop_back();
  const std::string up = ascii_upper(name);
  return up == "PRN" || up == "LPT1" || up == "LPT2" || up == "LPT3";
}

int print_on_port(const char* me, std::string port, const std::string& text) {
  if (!port.empty() && port.back() == ':') port.pop_back();
  char msg[200] = "";
  if (dos_startup(nullptr, msg, sizeof msg) != DOS_OK) {
    std::fprintf(stderr, "%s: %s\n", me, msg);
    return REX_NOT_PRINTED;
  }
  runner_install_printer();
  int handle = -1;
  if (dos_open(port.c_str(), DOS_WRITE | DOS_TEXT, &handle) != DOS_OK) {
    std::fprintf(stderr, "%s: printer %s not ready\n", me, port.c_str());
    return REX_NOT_PRINTED;
  }
  size_t done = 0;
  int rc = dos_write(handle, text.data(), text.size(), &done);
  int closed = dos_close(handle);
  if (rc != DOS_OK || closed != DOS_OK || done != text.size()) {
    std::fprintf(stderr, "%s: the labels could not be printed on %s\n", me, port.c_str());
    return REX_NOT_PRINTED;
  }
  return REX_OK;
}

int append_to_file(const char* me, const std::string& path, std::string text) {
  // The labels are text for a DOS printer: CR LF line ends.
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << crlf;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", me, path.c_str());
    return REX_NOT_PRINTED;
  }
  return REX_OK;
}

}  // namespace

int main(int argc, char** argv) {
  const char* me = "2REX";
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "%s: usage: 2REX report [PRN | LPT1 | LPT2 | LPT3 | file]\n", me);
    return REX_USAGE;
  }
  std::vector<Disk> disks;
  if (!read_report(argv[1], &disks)) {
    std::fprintf(stderr, "%s: cannot read the report %s\n", me, argv[1]);
    return REX_NO_REPORT;
  }
  if (disks.empty()) {
    std::fprintf(stderr, "%s: the report %s names no disk\n", me, argv[1]);
    return REX_NO_REPORT;
  }
  std::string text;
  for (const Disk& d : disks) format_label(d, &text);
  const std::string output = argc == 3 ? argv[2] : "PRN";
  return is_port(output) ? print_on_port(me, output, text) : append_to_file(me, output, text);
}
