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
