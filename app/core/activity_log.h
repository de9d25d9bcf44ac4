// The activity log QUARN.USE in `work_dir`: one dated line for each notable event
// of a run (start in batch mode, import summaries, errors that end the program).
//
// Line format, appended in text mode (CR LF on disk):
//   "%s %s  %s\n"  date "%s-%2.2u-%2.2u" (two-digit year, month, day),
//                  time "%02u:%02u:%02u", two blanks, the message.
// With `usage_log` = 'N' nothing is written and no file is created. A log that
// cannot be opened or written never stops the program: an open failure shows
// "Error opening QUARN.USE" on the status line and the event is dropped.
#pragma once

#include <cstddef>

enum : int {
  LOG_WRITTEN = 0,
  LOG_OFF = 1,           // usage_log is 'N'
  LOG_OPEN_FAILED = 2,   // QUARN.USE could neither be opened nor created
  LOG_WRITE_FAILED = 3,  // opened, but the line was not written whole (disk full)
};

// Appends one line for the message to QUARN.USE, using the settings in
// setup_record (work_dir, usage_log). Messages are cut at 255 characters.
// Requires: load_config has filled setup_record.
int log_activity(const char* message);

// The line log_activity writes, from a date and a time text: "date time  message\n".
// Returns the length of the line (cut to fit out_size, newline kept).
size_t format_log_line(const char* date, const char* time, const char* message, char* out,
                       size_t out_size);

// Start-up installs the status-line writer here, so that an open failure can be
// shown ("Error opening QUARN.USE"); without one the failure is silent.
using LogStatusWriter = void (*)(const char* text);
void log_set_status_writer(LogStatusWriter writer);
