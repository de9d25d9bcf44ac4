// "Create Record": a file typed in by the user becomes a record of the file table
// owned by source 0 (source set 0x8000), after the checks on its name and date.
//
// Window: screen rows 7-14, columns 0-77. Fields: filename "FFFFFFFFFFFF" (1,10);
// month, day, year "##" (1,37), (1,40), (1,43), today's date at first; size
// "#######" (1,68), "1" at first; description, 74 characters, (5,1).
//
// Name checks, in order (the first that fails gives the message):
//   "Filename blank"; "Filename cannot begin with ."; "Invalid character" (':',
//   '\' or a space; the cursor goes there); with a '.': "Filename too long" (over
//   8 before it), "Filename contains more than one .", "File extension too long"
//   (over 3 after it), "No file extension given"; without: "Filename too long".
#pragma once

#include <cstdint>

// Runs the form and adds the record ("Record added"), or shows why not.
void create_record();

// The name checks above on a typed name (leading and trailing blanks ignored).
// Returns the message, or null when the name is good; *bad_pos (may be null) gets
// the position of an invalid character in the name as typed, else -1.
const char* check_record_name(const char* typed, int* bad_pos);

// Date checks: "Invalid month" for a month outside 1-12, "Invalid date" for a day
// outside 1-31 or a two-digit year whose full year a file stamp cannot hold
// (2012-2079). Returns null when the date is good.
const char* check_record_date(int month, int day, int yy);

// Adds the record for a typed name, date, size and description. Returns 1 when
// added, 0 when the table holds the name already ("Filename already exists"),
// -1 when the add failed.
int add_typed_record(const char* typed_name, int month, int day, int yy, uint32_t size, const char* description);
