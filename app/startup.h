// The program's entry: start-up in its fixed order, the command-line help screen,
// the command line with its batch switches, and the interactive main loop.
#pragma once

// Runs the program; returns only for the help screen (0). Every other end goes
// through quit_program.
int quarn_main(int argc, char** argv);

// The program's help screen for "/?" (drawn on the virtual screen).
void draw_help_screen();
