// Outside programs: the DOS shell, the user's shell entries (the "Quarn Shell"
// menu and Ctrl-F2 .. Ctrl-F10), the file viewer, the archive utilities that
// unpack a catalogued archive into an "Extract Status" window, and the actions on
// a catalogued file (extract, copy, view, or just its full path).
//
// Around every child: the tables are shut down and opened again (or only flushed
// while a catalogue or volume list is shown), the screen is saved, put back into
// the mode found at start when the program changed it, and restored afterwards,
// and the terminal is handed to the child (kit_suspend / kit_resume).
//
// Shell entry (107 bytes, OptionsRecord.shell_entries[n - 1], app/core/config.h):
//   0 title[16]  16 program[31]  47 directory[31]  78 parameters[25]
//   103 video_reset ('N' = keep the program's mode)  105 swap_memory ('N' = no swap)
//
// Archive types are extension codes (tables/values.h): 1 ZIP -> PKUNZIP.EXE,
// 2 PAK and 6 ARC -> PKUNPAK.EXE, 4 LZH -> LHA.EXE, 9 ARJ -> ARJ.EXE.
//
// Exit codes: 42 the start directory cannot be entered again after the DOS shell,
// 43 after another child, 44 the screen mode cannot be brought back, 70 a
// catalogued file's volume record is missing.
//
// Rules:
//  1. Parameter text reaches a program as at most SHELL_MAX_ARGS words split at
//     blanks; exactly "$CATALOG$" (any case) stands for the current catalogue
//     file's full path.
//  2. A batch file (".BAT" or ".BTM" in the program path), an entry's or the
//     viewer's, runs through the command interpreter and gets none of the
//     parameters, only the catalogue path for "$CATALOG$" or the viewer's file;
//     "Press any key to return to Quarn" then waits for any key (hot keys do
//     not run there).
//  3. Every argument is handed over as an argument vector, never as a command
//     line, so no text of an entry or a catalogue record is read by a shell.
#pragma once

#include <cstddef>

enum : int {
  SHELL_DOS = 0,
  SHELL_ENTRY_MAX = 9,
  SHELL_VIEWER = 20,
  SHELL_MAX_ARGS = 8,
  SHELL_WORD_SIZE = 26,
};

enum : int { ACTION_EXTRACT = 0, ACTION_COPY = 1, ACTION_VIEW = 2, ACTION_LOAD = 3 };

// The file the viewer (shell number 20) shows; set by the caller, cleared after use.
extern const char* view_file;

// The text viewer lives above this layer (tools/manager/viewer.h); start-up
// installs the function that shows the file waiting in view_file there and
// clears view_file. The catalogue's View hands its file to it; without one,
// View says the viewer is not available.
using WaitingFileViewer = int (*)();
void shell_set_file_viewer(WaitingFileViewer fn);

// Runs shell number n: 0 the DOS shell, 1 to 9 shell entry n, 20 the viewer on
// view_file. Other numbers do nothing. Returns the child's exit code, or -1 when
// nothing ran or the child could not be run.
int run_shell(int n);

// The "Quarn Shell" menu of the defined shell entries.
void shell_menu();

// Splits parameter text at blanks into at most SHELL_MAX_ARGS words (more are
// dropped; a word is cut at SHELL_WORD_SIZE - 1 characters). Returns the count.
int split_parameters(const char* text, char (*words)[SHELL_WORD_SIZE]);

// Works on the current record of the catalogue file table: action 0 Extract,
// 1 Copy, 2 View (in the text viewer, through view_file), 3 Load (the file's
// full path into result). Returns 0 when done,
// 1 when stopped.
// Requires: result holds at least 80 bytes for ACTION_LOAD (may be null otherwise).
int catalog_file_action(char* result, size_t result_size, int action);

// The utility's file name for an archive type, or nullptr when the type cannot be
// extracted.
const char* extractor_name(int type);

// Unpacks the members of the archive that match filespec into directory with the
// utility for the type, showing its output in the "Extract Status" window, then
// runs SCAN on the directory when `scan_archives` is set (not for NEWFILES.DAT).
// Returns the utility's (or SCAN's) exit code, or -1.
int run_extractor(const char* archive, const char* directory, const char* filespec, int type);

// The console rules of the Extract Status window: a rectangle of the screen with
// an attribute and a cursor, written as a DOS console would be.
struct ConsoleWindow {
  int top, left, bottom, right;   // screen rows and columns, inclusive
  unsigned char attr;
  int row, col;                   // cursor, screen position
  int lines;                      // line feeds written
};
// Writes bytes by the rules: 7 ignored; 8 one column left (not past the left edge)
// and blanks that cell; 9 blanks up to the next multiple of 8 columns from the
// left edge; 10 down a row (scrolling the rectangle up at the bottom) and counts
// a line; 13 to the left edge; anything else written in the attribute, wrapping
// (and scrolling) after the right edge.
void console_write(ConsoleWindow* con, const char* bytes, size_t count);
