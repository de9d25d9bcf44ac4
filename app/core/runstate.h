// The process-wide state of one run that start-up sets and every screen reads:
// the run mode and command-line search words, the source table, the active-source
// mask, the copy of the area labels, the PROMPT handed to child programs, the
// status-line rows and the screen state the exit routine restores.
#pragma once

#include <cstdint>

enum : int {
  RUN_INTERACTIVE = 0,
  RUN_WORD_SEARCH = 1,  // interactive, with a command-line word search pending
  RUN_BATCH = 2,
};

enum : int {
  SEARCH_WORD_COUNT = 4,
  SEARCH_WORD_SIZE = 20,   // 19 characters and the NUL
  SOURCE_TABLE_SIZE = 17,  // "UNKNOWN ", up to 15 names, a null pointer
  AREA_LABEL_BYTES = 80,   // 16 labels of 5 bytes
  PROMPT_ENV_SIZE = 160,
};

extern int run_mode;
extern char search_words[SEARCH_WORD_COUNT][SEARCH_WORD_SIZE];
// Entry 0 is "UNKNOWN " (one trailing blank); entries 1 up to 15 point to the
// non-empty source names in order; the entry after the last name is null.
extern char* source_table[SOURCE_TABLE_SIZE];
extern uint16_t active_sources;
extern uint8_t area_label_copy[AREA_LABEL_BYTES];
extern char prompt_env[PROMPT_ENV_SIZE];
extern const char* comspec;   // COMSPEC at start, or null
extern uint8_t status_row;       // rows - 1
extern uint8_t list_bottom_row;  // rows - 7
extern uint8_t video_changed;    // the BIOS video mode found at start when we changed it
extern uint8_t start_attribute;  // attribute under the cursor at start
extern uint16_t tag_count;       // files tagged (kept by the tag set)
extern uint16_t conference_number;

// Clears the run-time counters and flags (start-up step 1).
void runstate_clear();

// Builds source_table from the 15 source-name slots of 9 bytes: a name is taken
// while the slots are non-empty; the first empty slot ends the table.
void build_source_table(char (*names)[9]);

// The names of sources 1 and up (source_table from entry 1) into items, for a
// pick list of the boards; returns how many (items[i] is source i + 1).
int board_names(const char* (&items)[SOURCE_TABLE_SIZE]);
