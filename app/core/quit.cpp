#include "app/core/quit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/ems.h"
#include "app/core/runstate.h"
#include "app/core/video.h"
#include "platform/dos/dos.h"
#include "platform/kit/kit.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"

namespace {

QuitHook close_tables_hook = nullptr;
std::string notice;

void print_notice() {
  if (!notice.empty()) std::printf("%s\n", notice.c_str());
}

// DOS hands out file handles from 5 up; closing every one that is open is what the
// run-time's close-all does at exit.
constexpr int kFirstFileHandle = 5;
constexpr int kLastFileHandle = 254;

void close_all_files() {
  for (int h = kFirstFileHandle; h <= kLastFileHandle; ++h) dos_close(h);
}
bool config_loaded() { return setup_record.work_dir[0] != '\0'; }

void log_line(const char* message) {
  if (config_loaded()) log_activity(message);
}

// Steps shared by both ways out, up to the message.
void shut_down() {
  ms_hide();
  if (video_changed) video_restore();
  if (ems_in_use)
    ems_release_all();
  else
    release_config();
  win_close_all();
  kit_final_snapshot();
  scr_clear(start_attribute);
  scr_cursor_place(0, 0);
  if (close_tables_hook) {
    QuitHook hook = close_tables_hook;
    close_tables_hook = nullptr;
    hook();
  }
  close_all_files();
  scr_cursor_show();
  kit_stop();
}

}  // namespace

size_t quit_message(int code, char* out, size_t out_size, bool* logged) {
  bool log = true;
  int n = 0;
  switch (code) {
    case 0:
      n = std::snprintf(out, out_size, "Thanks for using Quarn.\n");
      log = false;
      break;
    case 4:
      n = std::snprintf(out, out_size, "QUARN.CFG file not found.  Run QuSetup first.\n\n");
      log = false;
      break;
    case 17:
      n = std::snprintf(out, out_size, "Not enough memory for Quarn\n\n");
      log = false;
      break;
    case 30:
      n = std::snprintf(out, out_size, "Cannot reload Quarn in Shell\n\n");
      log = false;
      break;
    case 31:
      n = std::snprintf(out, out_size, "QWK package does not contain a NEWFILES.DAT file\n\n");
      break;
    case 71:
      n = std::snprintf(out, out_size, "Error in QWK package\n\n");
      break;
    case 50:
      n = std::snprintf(out, out_size,
                        "%s%d\nQuarn Version 2 catalog conversion may be required\n",
                        "Exiting Quarn due to error.  Code ", code);
      break;
    default:
      n = std::snprintf(out, out_size, "Exiting Quarn due to error.  Code %d\n\n", code);
      break;
  }
  if (logged) *logged = log;
  if (n < 0) return 0;
  return static_cast<size_t>(n) < out_size ? static_cast<size_t>(n) : out_size - 1;
}

namespace {

constexpr ExitCodeInfo kExitCodes[] = {
    {0, "normal end: Quit or Exit in the menu, \"Terminate Quarn?\" answered Yes, a batch job that succeeded"},
    {2, "quarn.cfg exists but cannot be opened"},
    {3, "quarn.cfg is shorter than its two records (3158 bytes)"},
    {4, "quarn.cfg is neither in the current directory nor in the program's directory"},
    {7, "the file database cannot be opened"},
    {8, "the file database cannot be created"},
    {9, "table \"bbsfiles\" cannot be opened in an existing file database"},
    {10, "table \"bbsfiles\" cannot be opened in a newly created file database"},
    {11, "the deleted-records file of the file database cannot be opened"},
    {12, "the deleted-records file of the file database cannot be created"},
    {13, "the catalogue database cannot be opened"},
    {14, "the catalogue database cannot be created"},
    {15, "table \"bbscatfn\" cannot be opened"},
    {16, "table \"bbscatvl\" cannot be opened"},
    {17, "less than 70,000 bytes of memory free at start"},
    {19, "the Added files list cannot be opened"},
    {20, "the Discard Files list cannot be opened"},
    {21, "a download request file cannot be opened"},
    {22, "batch: an unknown switch, or the wrong number of arguments for -u or a word search"},
    {23, "-u: the packet does not exist"},
    {24, "search: the file database cannot be opened for reading"},
    {25, "a report file cannot be created"},
    {26, "the cross-reference file cannot be created"},
    {27, "import: reading the file table failed"},
    {28, "a download request file cannot be opened"},
    {29, "the Duplicate files list cannot be opened"},
    {30, "started from a shell of its own"},
    {31, "-u: the packet holds no NEWFILES.DAT"},
    {32, "-i: the file argument has no name part"},
    {33, "-u: the file argument has no name part"},
    {34, "-u: the import failed"},
    {35, "-u: no source of that name"},
    {37, "-i: the import failed"},
    {38, "-i: no source of that name"},
    {39, "-i: the wrong number of arguments"},
    {41, "import: a record could not be added (the activity log names the file)"},
    {42, "after the DOS shell the start directory cannot be entered again"},
    {43, "after a shell program the start directory cannot be entered again"},
    {44, "after a shell program the screen mode cannot be brought back"},
    {45, "search: an expanded-memory failure"},
    {46, "search: no memory for the result list"},
    {47, "Fill Floppies: expanded memory cannot be allocated"},
    {50, "table \"bbscatvf\" cannot be opened in a newly created catalogue"},
    {51, "table \"bbscatgr\" cannot be opened in a newly created catalogue"},
    {52, "the newly created volume database cannot be closed after its indexes were made"},
    {53, "the newly created archive database cannot be closed after its indexes were made"},
    {54, "the volume database cannot be opened"},
    {55, "index \"disknondx\" cannot be opened"},
    {56, "index \"serialndx\" cannot be opened"},
    {57, "index \"volndx\" cannot be opened"},
    {58, "index \"Quarnndx\" cannot be opened"},
    {59, "index \"catgndx\" cannot be opened"},
    {60, "index \"freendx\" cannot be opened"},
    {61, "the archive database cannot be opened"},
    {62, "index \"file index\" cannot be opened"},
    {64, "index \"disk index\" cannot be opened"},
    {65, "table \"bbscatvf\" cannot be opened in an existing catalogue"},
    {66, "table \"bbscatgr\" cannot be opened in an existing catalogue"},
    {68, "catalogue: an archive record cannot be read or stored"},
    {70, "a volume record cannot be found"},
    {71, "-u: the packet cannot be unpacked"},
    {72, "-i: conference number 0 or above 15"},
    {73, "-a or -b: the drive cannot be used"},
    {74, "-o: the source cannot be opened for reading"},
    {75, "-o: the destination cannot be opened for appending"},
    {76, "-o: the wrong number of arguments"},
    {77, "a report's work table cannot be created"},
};

}  // namespace

std::span<const ExitCodeInfo> quit_exit_codes() { return kExitCodes; }

void quit_set_close_tables(QuitHook hook) { close_tables_hook = hook; }

void quit_set_notice(const char* line) { notice = line ? line : ""; }

void quit_program(int code) {
  char message[160];
  bool logged = false;
  quit_message(code, message, sizeof message, &logged);
  if (logged) {
    char line[160];
    std::snprintf(line, sizeof line, "%s", message);
    line[std::strcspn(line, "\n")] = '\0';
    log_line(line);
  }
  shut_down();
  print_notice();
  std::fputs(message, stdout);
  std::fflush(stdout);
  std::exit(code);
}

void quit_program_with(int code, const char* text) {
  shut_down();
  print_notice();
  std::printf("%s\n", text);
  std::fflush(stdout);
  std::exit(code);
}
