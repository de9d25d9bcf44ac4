// The list import: reads BBS file lists (converted first when their source's list
// type asks for it) and merges every entry into the file table "bbsfiles", or in
// steal mode only improves the descriptions of entries already stored. Owns the
// "Import Directory File" / "Steal Descriptions" prompt, the driver over every file
// of a pattern, the merge over the table, the delete list check, the three report
// lists, the progress window with its seven counters, the activity-log lines, the
// duration line and the completion tune.
//
// Report lists, appended in work_dir (a name "NUL" writes nowhere):
//
//   | List      | Line                                       | When                         |
//   |-----------|--------------------------------------------|------------------------------|
//   | added     | "%s %s %s %s\n" path, source, yy-mm-dd,    | each list file (a converted  |
//   |           |   hh:mm:ss                                 |   list: its own path, not    |
//   |           |                                            |   the temporary file's)      |
//   | added     | "%-12s %s\n" name, description             | a new entry                  |
//   | added     | "%-12s \x10%s\n" name, new description     | a higher-ranked source's     |
//   |           |                                            |   update (not in catalogue)  |
//   | discard   | "=%d %s %s\n" skip code, name, description | description skip             |
//   | discard   | "-1 %s %s\n" name, description             | name in the delete list      |
//   | discard   | the reader's lines ("Skip 1*", "Skip 2*",  |                              |
//   |           |   "+99", "*** Length error ")              |                              |
//   | duplicate | "%-12s  %s\n", "%-12s\x10 %s\n",           | merge with a stored entry    |
//   |           |   "%-12s\x11 %s\n"                         |                              |
//   | duplicate | "  %-8.8s  %s\n", "\x10 %-8.8s  %s\n"      | steal mode                   |
//
// Names in report lines are the full names with their extension.
//
// Progress window (screen rows 8-17, columns 24-56): row 0 the list being read,
// rows 1-7 the counters, each value "%5u" at column 24 of its row.
//
// Fatal exits (through quit_program): 19 / 20 / 29 the added / discard /
// duplicate list cannot be opened, 27 a lookup in the file table fails, 41 a
// record cannot be added or rewritten (after "Error adding %-12s " in the log).
//
// Rules:
//   1. Every import ends by closing the tables and opening them again, so every
//      change is on disk when the call returns.
//   2. The conference number is 0 after every import.
#pragma once

#include <cstdint>

struct PcbEntry;
struct ImportRun;

// Process-wide switches of the import.
extern bool steal_mode;            // on only around one "Steal Descriptions" call
extern char unconditional_import;  // 'Y' or 'N' (the options form), not stored

enum : int { IMPORT_FINISHED = 0, IMPORT_NOT_STARTED = 1 };

// The seven counters of one import, in the rows of the progress window.
struct ImportCounts {
  unsigned added;              // steal mode: files not found
  unsigned modified;
  unsigned duplicate_skips;    // logged as Unchanged
  unsigned delete_skips;
  unsigned description_skips;
  unsigned extension_skips;
  unsigned date_skips;
};

// Imports every file matching directory\pattern for the source (0-15). title is
// the word for the status line ("Filespec", "NEWFILES.DAT"); directory has no
// trailing backslash. Returns IMPORT_FINISHED, or IMPORT_NOT_STARTED when nothing
// matches or the source has no bit.
int import_file_list(int source, const char* title, const char* directory, const char* pattern);

// The description word lists are built from the configuration on the first
// import of a run; this makes the next import build them again (a configuration
// loaded anew).
void import_forget_words();

// The counters of the latest import (after its steal-mode adjustment).
const ImportCounts& last_import_counts();

// The "Import Directory File" entry (steal_mode off) and the "Steal
// Descriptions" entry (steal_mode on): the file name prompt, the source pick
// list and the import.
void prompt_import();
void steal_descriptions();

// The "Select BBS" pick list of the source names (screen rows 7-16, columns
// 26-55) with entry `initial` highlighted first. Returns the source chosen, or -1
// for Esc.
int choose_source(int initial);

// The "-i" batch job: imports directory\filespec for the source. Returns the exit
// code: 0 when the import ran, 37 when it could not start.
int batch_import_list(int source, const char* directory, const char* filespec);

// One complete entry of the list being read: normalised and tested, then merged
// (or stolen from, in steal mode) or sent to the discard list.
void submit_entry(ImportRun* run, PcbEntry* entry);
// Adds the entry to the file table or merges it with the stored one.
void merge_entry(ImportRun* run, PcbEntry* entry);
// Steal mode: improves the description of a stored entry; adds nothing.
void steal_description(ImportRun* run, PcbEntry* entry);
