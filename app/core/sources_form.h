// The source filter of searches and lists: the show mode (all files, catalogued
// files only, files not catalogued), the Show item of the Search menu whose text
// names it, and the "BBS/Source" form that sets `active_sources` (app/core/runstate.h)
// from the per-source flags `active_flags` of the options.
//
// The Show item's text is 13 characters; character 12 is a blank, or "*" while
// a source filter set by the form is in force.
//
// Rules:
//  1. show_mode is 0 with "Show All     ", 1 with "Show Catalog ", 2 with
//     "Show Uncat'd " (the first 12 characters).
//  2. "Show Catalog " is reached only when the catalogue has records.
//  3. Accepting the form always shows the "*", even when every flag is "N" and
//     the mask is 0 (no filter).
#pragma once

#include <cstdint>

enum : int { SHOW_ALL = 0, SHOW_CATALOGUED = 1, SHOW_UNCATALOGUED = 2 };
enum : int { SHOW_TEXT_SIZE = 14, HELP_ACTIVE_FLAG = 120 };

extern uint16_t show_mode;
extern char show_item_text[SHOW_TEXT_SIZE];

// Back to "Show All     " and show mode 0 (start of the run).
void show_reset();

// The Show item chosen: clears the "*" and the source filter, or moves to the next
// show mode (refused with "No records in catalog database" when the catalogue is
// empty). Returns 1 when the text changed.
int show_toggle();

// The "BBS/Source" form. Returns 1 when accepted (active_sources set, the "*" in
// the Show text), 0 when cancelled ("Aborted local search") or the window could
// not be opened.
int active_sources_form();

// The mask of the flags: the OR of source_bit(n) for every source n whose flag is
// "Y" (flags[0..14] are sources 1 to 15, flags[15] is "UNKNOWN", source 0).
uint16_t active_sources_mask(const char (*flags)[2]);
