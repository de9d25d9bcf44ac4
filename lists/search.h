// The description search: the four search terms and their form, the scan of the
// file table that finds the entries holding the primary word (lists/record_scan.h
// reads the record file itself, in 58,368-byte blocks, without the indexes), the
// acceptance rules every entry found must pass, the text of one result, and the
// menu entry "Words" (also run by a word search given on the command line). The
// results window is lists/search_results.h; the Output List runs the same scan
// with a handler of its own (lists/output_list.h).
//
// Terms: primary word, Qualifier One, Qualifier Two, Exception One, each typed in
// a 19-character field. A term is the field's text with its trailing blanks
// removed and then every double quote removed, so a quoted blank gives a word a
// leading or trailing blank ("modem " finds modem, and modem. but not modems).
// The fields keep their text after the search; the Output List and the command
// line fill the same four.
//
// Acceptance of an entry found (in this order):
//   1. Exception One set and in the description (ignoring case): rejected.
//   2. Qualifier One set: kept only when Qualifier One or Qualifier Two (when set)
//      is in the description or in the file name (ignoring case). Qualifier Two
//      alone is not used.
//   3. The catalogue filter (show_mode; not for the Output List): "Show Catalog"
//      keeps only files the disk catalogue holds, "Show Uncat'd" only files it does
//      not hold (catalogue_holds below: the stored name and the extension code, so
//      GAME.ZIP is not catalogued by a GAME.ARJ on a disk).
//   4. The entry's source set shares a bit with active_sources (0 = no filter).
//
// Status texts: "Primary Word too Short" (with the error signal), "Not enough memory
// for a search" (with the error signal), "Key Hit. Abort?" (Esc while the scan
// runs), "%3d% Read" on the status line while it runs, at the end "Matching Files
// %3d - Tagged Files %3d" or "Text string was not found".
//
// Fatal exits: 24 the record file exists but cannot be opened, 45 expanded memory
// fails while the scan runs, 46 QuScreen.tmp cannot be created.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lists/record_scan.h"

struct FileStamp;

enum : int { SEARCH_TERM_SIZE = SEARCH_WORD_MAX + 1 };

// The four fields as typed (blank-padded as a form leaves them), kept for the run.
struct SearchFields {
  char primary[SEARCH_TERM_SIZE];
  char qualifier1[SEARCH_TERM_SIZE];
  char qualifier2[SEARCH_TERM_SIZE];
  char exception1[SEARCH_TERM_SIZE];
};
extern SearchFields search_fields;

// The terms of the search that runs (or ran last), made from the fields.
struct SearchTerms {
  char primary[SEARCH_TERM_SIZE];
  char qualifier1[SEARCH_TERM_SIZE];
  char qualifier2[SEARCH_TERM_SIZE];
  char exception1[SEARCH_TERM_SIZE];
};
extern SearchTerms search_terms;

// A field's text made a term: trailing blanks removed, then every '"' removed.
void make_term(const char* field, char* term, size_t size);
// search_terms from search_fields.
void make_terms();
// The primary field's check: quotes removed and blanks trimmed on both sides it
// must have at least 2 characters.
bool primary_long_enough(const char* field);

// An entry the scan found: its four fields as stored.
struct FoundEntry {
  uint32_t address;
  const char* description;
  const char* filename;  // stored name (without its extension when it has a code)
  const char* stamp;     // packed
  const char* sources;   // packed
};

// Receives each accepted entry. Returns 0 to go on, non-zero to stop the scan.
using SearchHandler = int (*)(const FoundEntry& entry);

// Whether the text holds the term, ignoring case (ASCII). An empty term is in
// every text.
bool text_holds(const char* text, const char* term);
// Rules 1, 2 and 4 of the acceptance, and rule 3 when catalogue_filter is set
// (ext_code is the entry's extension code, from its stamp).
bool accept_entry(const char* description, const char* filename, int ext_code, uint16_t source_set,
                  bool catalogue_filter);

// Whether the disk catalogue holds the file: a "bbscatfn" record with the stored
// name and the same extension code. Fills the catalogue record's volume, stamp and
// "user comment" when it does (each may be null). False when the catalogue is not
// open.
struct CatalogueEntry {
  char volume[80];
  char comment[80];
};
bool catalogue_holds(const char* stored_name, int ext_code, CatalogueEntry* entry, FileStamp* stamp);

// The search form (screen rows 8-16, or 11-19 for the Output List) unless the
// terms came from the command line (run_mode 1), then the scan. Returns 0 when
// the scan ran, 1 when the form was left with Esc (or could not be opened) or the
// primary word is too short.
// Requires: the file table is open.
int search_form(SearchHandler handler, bool to_file);

// The scan over the whole file table, calling handler for each accepted entry;
// with to_file clear the results window shows the entries (handler is then
// show_result of lists/search_results.h, given by the caller). Returns the number
// of matches, or -1 when nothing was scanned (no memory, no record file).
int scan_file_table(SearchHandler handler, bool to_file);

// The matches of the latest scan.
int search_match_count();

// The text of one result (format of the results window): the name highlighted in
// 12 columns and a blank, then the description's words wrapped below the screen
// width minus 3, continuation lines indented by 13 blanks, up to 20 occurrences of
// the primary word and the qualifiers highlighted, its first letter upper case;
// cut at 512 bytes. Attributes are set with ESC 'A' and a byte. Returns the
// number of lines.
enum : int { RESULT_TEXT_MAX = 512 };
struct ResultText {
  char bytes[RESULT_TEXT_MAX + 1];
  int length;
  int lines;
};
int format_result(const char* name, const char* description, int screen_cols, uint8_t normal_attr,
                  uint8_t highlight_attr, ResultText* out);

// The menu entry "Words": the form, the scan and the results window. In run mode
// 1 the command line's words are the terms and the form is not shown.
void search_by_words();
