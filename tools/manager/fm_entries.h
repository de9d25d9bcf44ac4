// The file manager's entry list: a directory read into at most FM_MAX_ENTRIES
// entries of the multi-column pick list (tools/pick_list.h), their sort orders,
// the short and the long display, and the tags over them.
//
// Each entry is a FM_ENTRY_SIZE-byte buffer from the far heap
// (machine_far_alloc), one per directory entry, hidden and system files and
// directories included:
//
//   | kind            | text                                               |
//   |-----------------|----------------------------------------------------|
//   | file            | "%-8.8s%-4.4s  %8lu %.2d-%.2d-%.2d": name, ".EXT", |
//   |                 | size, month, day, two-digit year ((DOS year + 80)  |
//   |                 | mod 100); lower case unless the archive bit is set |
//   | directory       | character 25 and the name                          |
//   | parent ".."     | character 24 and ".."  ("." is left out)           |
//   | nothing at all  | the single entry "<EMPTY>"                          |
//
//   byte  0..11  name and extension     12  tag mark (4 tagged, 32 not)
//         13     blank (long display) or NUL (short display: name and mark only)
//         14..21 size                   23..30  date "MM-DD-YY"
//
// Sort orders (FM_SORT_*): 0 the directory's order; 1 the texts without regard
// to case (the parent and the directories, beginning with 24 and 25, first);
// 2 ".." first, names without a dot before those with one, then the three
// characters after the dot without regard to case, then the text; 3 ".." first,
// the directories, the files by date (two-digit year, month, day), then the
// text; 4 the same by size; 5 the texts with regard to case (files with the
// archive bit, in upper case, before those without). Texts compare as in the
// long display whatever the display shows.
#pragma once

#include <cstddef>

enum : int {
  FM_MAX_ENTRIES = 500,
  FM_ENTRY_SIZE = 35,
  FM_DATE_OFFSET = 23,
};

enum : int {
  FM_SORT_UNSORTED = 0,
  FM_SORT_FILENAME = 1,
  FM_SORT_EXTENSION = 2,
  FM_SORT_DATE = 3,
  FM_SORT_SIZE = 4,
  FM_SORT_ARCHIVE = 5,
  FM_SORT_COUNT = 6,
};

// fm_read_entries results.
enum : int {
  FM_READ_OK = 0,
  FM_READ_FULL = 1,       // FM_MAX_ENTRIES were read and the rest ignored
  FM_READ_NO_MEMORY = 2,  // an entry could not be had: the list is empty
  FM_READ_FAILED = 3,     // the directory cannot be searched: the list is empty
};

// The entries, ended by a null pointer as the pick list wants them.
struct FmList {
  char* entries[FM_MAX_ENTRIES + 1] = {};
  int count = 0;
};

// Reads the directory (a full DOS path, "C:\" or "C:\DATA") into the list,
// freeing what it held. A directory without any entry gives "<EMPTY>".
int fm_read_entries(FmList* list, const char* directory);
// Gives every entry back to the far heap; the list is empty.
void fm_free_entries(FmList* list);

// The entry text of a directory entry (out holds FM_ENTRY_SIZE bytes).
void fm_format_entry(const char* name, unsigned attr, unsigned long size, unsigned dos_date,
                     char* out);

void fm_sort_entries(FmList* list, int order);
// Long display: byte 13 of every file entry a blank; short: NUL.
void fm_set_display(FmList* list, bool long_display);

bool fm_is_directory(const char* entry);    // character 24 or 25
bool fm_is_parent(const char* entry);       // character 24
bool fm_is_placeholder(const char* entry);  // "<EMPTY>"
bool fm_is_file(const char* entry);
bool fm_is_tagged(const char* entry);
// The name of an entry: a file's name and extension without blanks
// ("readme  .txt" -> "readme.txt"), a directory's name after its arrow, "" for
// the placeholder.
void fm_entry_name(const char* entry, char* out, size_t size);
unsigned long fm_entry_size(const char* entry);
// The index of the directory entry with that name (compared without regard to
// case), or -1.
int fm_find_directory(const FmList& list, const char* name);

// Tags and untags a file entry, keeping tagged_count and tagged_bytes
// (tools/pick_list.h). Other entries are left alone.
void fm_set_tag(char* entry, bool on);
// Alt-T: tags every file entry; Alt-U: untags every entry. Both set tagged_count
// and tagged_bytes to the totals of the list.
void fm_tag_all(FmList* list);
void fm_untag_all(FmList* list);
// The number of tagged entries.
int fm_tagged(const FmList& list);
