#include "app/cmdline.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/dos_path.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/catalog_disk.h"
#include "catalog/drive_select.h"
#include "catalog/labels.h"
#include "lists/import.h"
#include "lists/qwk_import.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "platform/kit/screen.h"
#include "tables/tables.h"
#include "tools/describe/describe.h"

namespace {

void title(int col, const char* text) {
  scr_put_string(0, col, text, setup_record.menu_text_colour);
}

bool dos_path_exists(const char* path) {
  unsigned attr = 0;
  return dos_get_attr(path, &attr) == DOS_OK;
}

// "-u packet": the packet in qwk_dir unless a directory is given; ".qwk" unless
// an extension is given.
[[noreturn]] void batch_unpack(int argc, char** argv) {
  if (argc != 3) quit_program(22);
  title(28, "Quarn Automated File Import");
  DosPathParts parts;
  split_dos_path(argv[2], &parts);
  if (parts.name[0] == '\0') quit_program(33);
  char packet[160];
  if (parts.dir[0] != '\0')
    std::snprintf(packet, sizeof packet, "%s%s%s%s", parts.drive, parts.dir, parts.name,
                  parts.ext[0] ? parts.ext : ".qwk");
  else
    std::snprintf(packet, sizeof packet, "%s\\%s%s", setup_record.qwk_dir, parts.name,
                  parts.ext[0] ? parts.ext : ".qwk");
  show_status(packet);
  if (!dos_path_exists(packet)) {
    char line[200];
    std::snprintf(line, sizeof line, "%s not found", packet);
    log_activity(line);
    quit_program(23);
  }
  int source = find_source_by_name(parts.name);
  if (source < 0) {
    char line[64];
    std::snprintf(line, sizeof line, "%s not a BBS name", parts.name);
    log_activity(line);
    quit_program(35);
  }
  quit_program(batch_import_packet(source, packet));
}

// "-i list source [conference]".
[[noreturn]] void batch_import(int argc, char** argv) {
  if (argc != 4 && argc != 5) quit_program(39);
  title(28, "Quarn Automated File Import");
  if (argc == 5) {
    long conf = std::strtol(argv[4], nullptr, 10);
    if (conf <= 0 || conf > 15) quit_program(72);
    conference_number = static_cast<uint16_t>(conf);
  }
  DosPathParts parts;
  split_dos_path(argv[2], &parts);
  if (parts.name[0] == '\0') quit_program(32);
  char dir[80];
  if (parts.dir[0] != '\0') {
    std::snprintf(dir, sizeof dir, "%s%s", parts.drive, parts.dir);
    size_t n = std::strlen(dir);
    if (n > 0 && dir[n - 1] == '\\') dir[n - 1] = '\0';
  } else {
    std::snprintf(dir, sizeof dir, "%s", setup_record.list_dir);
  }
  show_status(dir);
  int source = find_source_by_name(argv[3]);
  if (source < 0) quit_program(38);
  char filespec[16];
  std::snprintf(filespec, sizeof filespec, "%s%s", parts.name, parts.ext);
  quit_program(batch_import_list(source, dir, filespec));
}

// "-o source destination": the listing of the source list's names appended to
// the destination.
[[noreturn]] void batch_output(int argc, char** argv) {
  if (argc != 4) quit_program(76);
  title(33, "Quarn Automated File Output");
  DosStream* in = dos_stream_open(argv[2], "r", nullptr);
  if (!in) quit_program(74);
  // The entries are appended while the source is read: into the source itself
  // that would never end.
  bool same = false;
  if (dos_same_file(argv[2], argv[3], &same) == DOS_OK && same) {
    dos_stream_close(in);
    log_activity("Destination is the source file");
    quit_program_with(75, "Quarn: the destination is the source file itself; nothing was written.");
  }
  DosStream* out = dos_stream_open(argv[3], "a", nullptr);
  if (!out) {
    dos_stream_close(in);
    quit_program(75);
  }
  list_to_descriptions(in, out);
  quit_program(0);
}

// "-a" / "-b": the disk in A: or B:. A drive that cannot be used, or a
// cataloguing that gave up after a disk error, ends with 73; every other outcome
// (done, or a label that could not be had) with 0 and the disk's label logged.
[[noreturn]] void batch_catalog(char drive) {
  title(33, "Quarn Automated Catalog");
  if (!drive_ready(drive) || catalog_drive_unattended(drive) == UNATTENDED_DISK_ERROR) {
    log_activity("Catalog unsuccessful");
    quit_program(73);
  }
  char label[LABEL_LENGTH + 1];
  read_volume_label(drive, label);
  critical_error = 0;
  char line[40];
  std::snprintf(line, sizeof line, "Cataloged %s", label);
  log_activity(line);
  quit_program(0);
}

void word_search(int argc, char** argv) {
  if (argc > 5) quit_program(22);
  for (int i = 1; i < argc && i <= SEARCH_WORD_COUNT; ++i)
    std::snprintf(search_words[i - 1], SEARCH_WORD_SIZE, "%s", argv[i]);
  if (tables_has_records(file_db) != 1) {
    show_status("No records in database");
    run_mode = RUN_INTERACTIVE;
  } else {
    run_mode = RUN_WORD_SEARCH;
  }
}

}  // namespace

int find_source_by_name(const char* name) {
  for (int i = 0; i < SOURCE_TABLE_SIZE && source_table[i]; ++i) {
    char* entry = source_table[i];
    size_t n = std::strlen(entry);
    while (n > 0 && entry[n - 1] == ' ') entry[--n] = '\0';
    if (strcasecmp(entry, name) == 0) return i;
  }
  return -1;
}

void run_command_line(int argc, char** argv) {
  if (argc < 2) {
    run_mode = RUN_INTERACTIVE;
    return;
  }
  run_mode = RUN_BATCH;
  if (argv[1][0] == '/') argv[1][0] = '-';
  if (argv[1][0] != '-') {
    word_search(argc, argv);
    return;
  }
  log_activity("Quarn started in batch mode");
  scr_fill(0, 0, 0, scr_cols() - 1, ' ', 112);
  const char* sw = argv[1];
  if (strcasecmp(sw, "-u") == 0) batch_unpack(argc, argv);
  if (strcasecmp(sw, "-i") == 0) batch_import(argc, argv);
  if (strcasecmp(sw, "-a") == 0 || strcasecmp(sw, "-b") == 0) batch_catalog(static_cast<char>(std::toupper(sw[1])));
  if (strcasecmp(sw, "-4") == 0) {
    // The switch writes into the directory it is given: without one there is
    // nothing to write to.
    if (argc < 3) quit_program(22);
    title(33, "Quarn 4DOS descript.ions");
    write_descript_ion(argv[2]);
    quit_program(0);
  }
  if (strcasecmp(sw, "-o") == 0) batch_output(argc, argv);
  quit_program(22);
}
