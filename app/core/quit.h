// The exit routine every end of the program goes through (except the command-line
// help screen): it puts the machine back as it was found, closes the tables and
// files, and prints the numbered message of the exit code.
//
// Messages (to standard output):
//   0   "Thanks for using Quarn.\n"
//   4   "QUARN.CFG file not found.  Run QuSetup first.\n\n"
//   17  "Not enough memory for Quarn\n\n"
//   30  "Cannot reload Quarn in Shell\n\n"
//   31  "QWK package does not contain a NEWFILES.DAT file\n\n"   (also logged)
//   71  "Error in QWK package\n\n"                               (also logged)
//   50  "Exiting Quarn due to error.  Code 50\n"
//       "Quarn Version 2 catalog conversion may be required\n"  (first line logged)
//   any other code: "Exiting Quarn due to error.  Code N\n\n"    (also logged)
#pragma once

#include <cstddef>
#include <span>

// Ends the process with `code` after the clean-up, in this order: mouse cursor
// hidden; screen mode restored when start-up changed it; expanded memory released
// (or the configuration records freed); all windows closed; the screen cleared in
// the start attribute with the cursor home; tables and engine closed; open files
// closed; text cursor restored; the message printed; the process ends.
[[noreturn]] void quit_program(int code);

// As quit_program, but prints `text` (a line of its own) instead of the code's
// message and logs nothing. For jobs that end with a message of their own.
[[noreturn]] void quit_program_with(int code, const char* text);

// The message of a code as quit_program prints it, and whether it is logged (the
// logged text is the message without its line ends, first line only).
// Returns the length of the message (cut to fit out_size).
size_t quit_message(int code, char* out, size_t out_size, bool* logged);

// The exit codes the program ends with through quit_program, each with the
// situation that raises it, in increasing order of code. The manual page quarn(1)
// lists the same codes with these texts and the messages of quit_message (a test
// holds the two together).
struct ExitCodeInfo {
  int code;
  const char* situation;
};
std::span<const ExitCodeInfo> quit_exit_codes();

// A line printed (on a line of its own) before the exit message, whatever the
// code: what start-up repaired, so that it stays on the terminal after the run.
// Null or "" prints nothing.
void quit_set_notice(const char* line);

// Clean-up steps that belong to other modules: the tables register their closing
// here when they are opened (and null when closed).
using QuitHook = void (*)();
void quit_set_close_tables(QuitHook hook);
