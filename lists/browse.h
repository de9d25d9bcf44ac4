// The file database browser ("Filename" of the Search menu): the file table one
// entry at a time in filename order from a name the user types, where an entry is
// tagged or untagged, its description edited, and its file extracted, copied or
// viewed through the disk catalogue. With the show mode "catalogued files only"
// it walks the disk catalogue's filename index instead, showing for each
// catalogued file its file-table entry or, when there is none, the catalogue's
// own data.
//
// Window (screen rows 2-17, columns 7-70, " Browse File Database "), rows inside:
//
//   | Row  | Content                                                           |
//   |------|-------------------------------------------------------------------|
//   | 0    | name with extension (highlighted; a tag mark after it when        |
//   |      | tagged), size, date mm-dd-yy                                      |
//   | 1    | "BBS:" and the names of the entry's sources; "Area:" and the      |
//   |      | conference's label at columns 51 and 57                           |
//   | 3-11 | "Description:" and the description, word-wrapped                  |
//   | 12   | "Resolution" and the picture size (GIF and .JPG files)            |
//   | 13   | "Cataloged on Disk " and the catalogue's volume                   |
//
// Filters: the active sources (app/core/runstate.h; 0 = none) and the show mode
// (app/core/sources_form.h). Entries filtered out are passed over in the
// direction of the last move, with "Searching ..." on the status line.
//
// Rules:
//  1. Up on the first entry shows "Top of file", Down on the last "End of file"
//     ("Top of catalog file", "End of catalog file" over the catalogue); the
//     entry stays.
//  2. A description is stored only when the user saved a changed text; it is
//     normalised as in steal mode and rewritten in two steps (file_record_rewrite).
//  3. A catalogued file without a file-table entry cannot be tagged; editing its
//     description adds it to the file table ("Record Added") with the
//     catalogue's file stamp and the source set 0x8000.
//  4. Extract, copy and view go through catalog_file_action (app/core/shell.h) for
//     a name the catalogue holds; otherwise two tones and "File not cataloged".
//  5. The handles are read from tables/tables.h every time (a child program run
//     through the catalogue closes and opens the tables again).
#pragma once

// The actions show_entry and show_catalogue_only apply before showing.
enum : int {
  BROWSE_NONE = 0,
  BROWSE_TAG,
  BROWSE_UNTAG,
  BROWSE_TOGGLE,
  BROWSE_EDIT,
  BROWSE_EXTRACT,
  BROWSE_COPY,
  BROWSE_VIEW,
};

// The "Filename" prompt (screen rows 8-10, columns 21-50, a 12-character file
// name field); Esc leaves, otherwise the name, trimmed, goes to browse_file_table.
void browse_prompt();

// The browse loop, starting at name (a file name, with or without its extension)
// or at the next greater one. Called by the prompt and by the volume list.
void browse_file_table(const char* name);

// The steps of the loop, for the entry the browse index stands on while
// browse_file_table runs: apply the action, show the entry, and return the next
// key (0 when the entry is filtered out, and nothing is shown).
// show_catalogue_only does the same for the current catalogue entry when the file
// table does not hold its name (catalogued-only mode).
int show_entry(int action);
int show_catalogue_only(int action);
