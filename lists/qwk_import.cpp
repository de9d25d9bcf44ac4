#include "lists/qwk_import.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/shell.h"
#include "app/core/status.h"
#include "lists/archive_type.h"
#include "lists/closeness.h"
#include "lists/import.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/runner.h"
#include "platform/kit/picklist.h"
#include "tables/tables.h"

namespace {

constexpr int kPathSize = 160;
constexpr char kNewFiles[] = "NEWFILES.DAT";

void status_only(void*, const char* text) { show_status(text); }

void say(const char* text, bool log) {
  show_status(text);
  if (log) log_activity(text);
}

// The base name of a DOS path: without directory and extension.
std::string base_name(const char* path) {
  std::string p(path);
  size_t slash = p.find_last_of("\\/:");
  if (slash != std::string::npos) p = p.substr(slash + 1);
  size_t dot = p.find('.');
  if (dot != std::string::npos) p = p.substr(0, dot);
  return p;
}

void new_files_path(char* out, size_t size) { std::snprintf(out, size, "%s\\%s", setup_record.work_dir, kNewFiles); }

}  // namespace

int unpack_new_files(const char* packet_path) {
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s", packet_path);
  for (char* p = path; *p; ++p) *p = ascii_upper(*p);
  ArchiveHooks hooks{nullptr, status_only, nullptr};
  int type = archive_type_of(path, &hooks);
  if (type == ARCHIVE_UNKNOWN) {
    error_beep();
    show_status("Unknown archive type");
    return -1;
  }
  if (type == ARCHIVE_MISSING) {
    show_status("Missing NEWFILES.DAT");
    return -2;
  }
  char text[kPathSize + 40];
  std::snprintf(text, sizeof text, "Unzipping from %s", path);
  say(text, true);
  tables_close();
  int rc = run_extractor(path, setup_record.work_dir, kNewFiles, type);
  int reason = rc == -1 ? runner_error() : 0;
  if (int code = tables_resume()) quit_program(code);
  const char* util = archive_unpacker(type);
  if (rc == -1 && reason != 0) {
    if (reason == DOSERR_FILE_NOT_FOUND || reason == DOSERR_WRITE_PROTECT)
      std::snprintf(text, sizeof text, "%s not found", util);
    else if (reason == DOSERR_NO_MEMORY)
      std::snprintf(text, sizeof text, "Not enough memory for %s", util);
    else
      std::snprintf(text, sizeof text, "Other %s error", util);
    say(text, true);
    return -1;
  }
  if (rc != 0) {
    std::snprintf(text, sizeof text, "Error - %s return code %d", util, rc);
    say(text, true);
    return rc;
  }
  return 0;
}

int preselect_source(const char* packet_path) {
  const char* names[SOURCE_TABLE_SIZE] = {};
  int count = 0;
  for (int i = 1; i < SOURCE_TABLE_SIZE && source_table[i]; ++i) names[count++] = source_table[i];
  std::string base = base_name(packet_path);
  int best = closest_name(base, names, count);
  return best < 0 ? 1 : best + 1;
}

namespace {

// Imports the extracted list and deletes it. Returns import_file_list's result.
int import_extracted(int source) {
  int rc = import_file_list(source, kNewFiles, setup_record.work_dir, kNewFiles);
  conference_number = 0;
  char extracted[kPathSize];
  new_files_path(extracted, sizeof extracted);
  dos_delete(extracted);
  return rc;
}

}  // namespace

void import_qwk_packet() {
  show_status("");
  char filespec[kPathSize];
  std::snprintf(filespec, sizeof filespec, "%s\\*.q*", setup_record.qwk_dir);
  std::vector<std::string> names;
  DosFind find{};
  for (int rc = dos_find_first(filespec, 0, &find); rc == DOS_OK; rc = dos_find_next(&find)) names.emplace_back(find.name);
  if (names.empty()) {
    show_status("File not found");
    return;
  }
  std::vector<const char*> items;
  for (const std::string& n : names) items.push_back(n.c_str());
  PickBox box{7, 18, 15, 58, setup_record.pick_border_type, setup_record.pick_border_colour,
              setup_record.pick_text_colour, setup_record.pick_bar_colour, filespec, items.data(),
              static_cast<int>(items.size()), 0, 0};
  int choice = pick_box(&box);
  if (choice < 0) return;
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s\\%s", setup_record.qwk_dir, names[static_cast<size_t>(choice)].c_str());
  if (unpack_new_files(path) != 0) return;
  // Esc leaves the unpacked list where it is; it is removed after an import.
  int source = choose_source(preselect_source(path));
  if (source < 0) {
    show_status("");
    return;
  }
  import_extracted(source);
}

int batch_import_packet(int source, const char* packet_path) {
  steal_mode = false;
  int rc = unpack_new_files(packet_path);
  if (rc == 0) return import_extracted(source) == IMPORT_FINISHED ? 0 : 34;
  if (rc == -1) return 71;
  return 31;
}
