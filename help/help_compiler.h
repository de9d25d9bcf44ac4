// The help compiler: turns the project's help text source into the bytes of
// QUARN.HLP (layout in platform/kit/help_file.h). help/README.md describes the source
// format; in short:
//
//   # comment            a line whose first character is '#' is skipped
//   @category N NAME     starts category number N (1 to 65535) named NAME (the
//                        rest of the line, blanks around it removed, 1 to 29
//                        characters, unique without regard to case)
//   @page                starts a new page of the current category
//   @@text               a text line that begins with "@" ("@text")
//   anything else        a text line of the current category, as it is; ^Name^
//                        is a cross reference to the category Name, ^^ one caret
//
// Tabs in text lines become blanks up to the next multiple of 8. Blank lines at the
// end of a category are dropped. A text line may hold at most 79 characters as
// stored (carets included) and may not begin with "*P" or "*E" (the file's own page
// and end marks). Lines before the first @category may only be blank or comments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Compiles source (size bytes; CR LF or LF line ends). Returns the number of
// errors; each error is one line "LINE: message" appended to *errors. On success
// *out holds the help file's bytes.
int help_compile(const char* source, size_t size, std::vector<uint8_t>* out, std::string* errors);
