// The program's entry: start-up in its fixed order, the command-line help screen,
// the command line with its batch switches, and the interactive main loop.
#pragma once

#include <cstddef>

// Runs the program; returns only for the help screen (0). Every other end goes
// through quit_program.
int quarn_main(int argc, char** argv);

// The parts of a DOS path as the batch switches split it: drive ("C:"), directory
// ("\LISTS\"), name (up to 8 characters) and extension (".LST", up to 4 with the
// dot). Longer parts are cut.
struct DosPathParts {
  char drive[3];
  char dir[66];
  char name[9];
  char ext[5];
};
void split_dos_path(const char* path, DosPathParts* parts);

// The program's help screen for "/?" (drawn on the virtual screen).
void draw_help_screen();
