// The command line after start-up (step 15): the word search and the batch
// switches with their argument checks, titles and exit codes.
#pragma once

// Sets run_mode and search_words for an interactive run, or runs the batch job
// the switch names and ends the program through quit_program.
void run_command_line(int argc, char** argv);

// Trailing blanks removed from a source-table entry in place; then compared with
// name without regard to case. Returns the first matching source number or -1.
int find_source_by_name(const char* name);
