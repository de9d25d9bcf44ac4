// The rules of merging an imported entry with the entry already stored under its
// name, as pure functions over plain structures: the source ranks
// (outrank_mask), whether the new file stamp and description replace the stored
// ones, how the source set grows, which lines go to the duplicate and added files
// lists, and whether the record counts as modified or unchanged. The import driver
// fetches the stored record, asks decide_merge (or decide_steal in steal mode) and
// stores what the decision says; nothing here touches a table.
//
// Rules of a MergeDecision:
//   1. changed is true exactly when the stamp is replaced, the source set changes
//      or a description is taken; a changed record counts as modified, any other
//      as a duplicate skip.
//   2. two_step is true when a description is taken or the record grows: the
//      driver first rewrites the record with the stored description's characters
//      all replaced by the byte 7 (same length), steps the index back one entry,
//      then rewrites it with the description to keep.
//   3. dup lines are written in order, each naming the stored or the new
//      description.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/values.h"

// Sources whose bit outranks an entry with this stored source set.
uint16_t outrank_mask(uint16_t stored_set);
// The source number whose name is shown for a source set: that of the highest set
// bit; 0 for an empty set and whenever bit 15 is set.
int source_of_set(uint16_t set);

// True when the stored description is "catalog only" (ignoring case).
bool is_catalog_only(const char* description);
// Whether a stored entry counts as being in the disk catalogue.
bool entry_in_catalog(const char* stored_description, bool check_catalog, const char* added_list_name,
                      bool catalog_holds_name);

enum : char {
  DUP_MARK_PLAIN = ' ',     // "%-12s  %s": the stored description
  DUP_MARK_TAKEN = '\x10',  // the new description was taken (or offered)
  DUP_MARK_KEPT = '\x11',   // the new description was not taken
};

struct DupLine {
  char mark;          // DUP_MARK_*
  bool new_text;      // the new description, else the stored one
};

struct MergeInput {
  int source;                      // importing source 0-15
  uint16_t stored_set;             // decoded "bbs" field
  size_t stored_set_packed_len;    // length of the stored "bbs" text
  size_t stored_stamp_packed_len;  // length of the stored "Version 1.0 ID" text
  const char* stored_name;         // the "filename" field
  const char* stored_description;
  FileStamp new_stamp;             // from the list
  const char* new_description;
  int conference;                  // current conference, 0-15
  bool in_catalog;                 // entry_in_catalog
  bool unconditional;              // unconditional import 'Y'
  int dup_check_length;            // duplicate check length (4 when configured as 0)
};

struct MergeDecision {
  bool replace_stamp;
  FileStamp stamp;        // the stamp to store when replace_stamp (conference set)
  bool added_line;        // the added files list gets "%-12s \x10%s\n" (new description)
  bool set_changed;
  uint16_t set;           // the source set to store
  bool take_description;  // store the new description
  bool grows;             // a packed value got longer
  bool changed;
  bool two_step;
  DupLine dup[2];
  int dup_count;
};

// Requires: in.source is 0-15.
void decide_merge(const MergeInput& in, MergeDecision* out);

struct StealDecision {
  bool take_description;  // rewrite in two steps with the new description, count modified
  bool duplicate_skip;    // count a duplicate skip
  DupLine dup[3];         // steal-format lines: "  %-8.8s  %s" or "\x10 %-8.8s  %s"
  int dup_count;
};

void decide_steal(const char* stored_name, const char* stored_description, const char* new_description,
                  int dup_check_length, StealDecision* out);

// Formats one duplicate-list line (with its line end). Merge lines are
// "%-12s  %s\n", "%-12s\x10 %s\n" or "%-12s\x11 %s\n"; steal lines
// "  %-8.8s  %s\n" or "\x10 %-8.8s  %s\n". Returns the length (cut to fit).
int format_dup_line(const DupLine& line, bool steal_format, const char* name, const char* stored_description,
                    const char* new_description, char* out, size_t out_size);
// The added files list's line for a new entry ("%-12s %s\n") or for an entry a
// higher-ranked source updated ("%-12s \x10%s\n").
int format_added_line(const char* name, const char* description, bool updated, char* out, size_t out_size);
