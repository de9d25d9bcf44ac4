// The tag set: the one list of file names the user has marked for later action
// (search results, the file database browser and the viewer add and remove names;
// the Tags menu acts on the whole set).
//
// Storage: the 3900-byte tag table that the configuration loader places beside
// the options record (`tag_table_block`: in expanded memory when it is in use,
// mapped together with the options record; otherwise in the far heap).
//
//   Slot   Bytes  Content
//   0-299  13     a stored file name, NUL-terminated, at most 12 characters
//
// Rules:
//  1. `tag_count` (0 to TAG_LIMIT) slots are in use: slots 0 .. tag_count - 1.
//  2. Names are stored normalised: upper case, and without the extension when it
//     is one of the coded ones ('PKZ204G.EXE' and 'PKZ204G' are one tag).
//  3. A name is in the set at most once.
//  4. Order is the order of adding, except that a removal moves the last name into
//     the gap.
#pragma once

#include <cstddef>

enum : int {
  TAG_LIMIT = 300,
  TAG_SLOT_SIZE = 13,
};

// Normalises a file name in place (rule 2). Requires: name holds a NUL-terminated
// text of at most TAG_SLOT_SIZE - 1 characters, or is cut to that.
void normalize_tag_name(char* name, size_t size);

// Adds a name (normalised in place first). Returns its 1-based position when it was
// there already or has just been stored; 0 at the limit, after the error signal,
// storing nothing.
int add_tag(char* name, size_t size);
// Removes a name (normalised in place first). Returns the 1-based position it had,
// 0 when the set is empty, -1 when the name is not in it.
int remove_tag(char* name, size_t size);
// The 1-based position of a name (normalised in place first), 0 when the set is
// empty, -1 when the name is not in it. Names compare over the whole slot.
int find_tag(char* name, size_t size);
// Non-zero when the set is empty, after showing "No tags" on the status line.
int no_tags();
// Non-zero when the set holds TAG_LIMIT names (an add would be refused). The
// number of names is tag_count (app/core/runstate.h).
int tags_full();
// Empties the set.
void clear_tags();
// The name in 0-based slot i, or nullptr outside 0 .. tag_count - 1.
const char* tag_name(int i);

// The search results turn their tag-all mode off when the set becomes full; the
// argument says whether an add was refused at the limit (the search then says so).
using TagLimitFn = void (*)(bool refused);
void set_tag_limit_handler(TagLimitFn fn);
