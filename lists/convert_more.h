// Further readers for the lists the column detection cannot place: dates written
// with month names, the date before the size, sizes with commas or in kilobytes,
// placeholder words for files without size or date, several files on one line,
// and lists of names with descriptions only (FILES.BBS, Wildcat lists). They run
// only where the column detection found no layout, or where the layout it found
// gave no entry; they write the same converted form (QUCBOARD.TM!), so the import
// reads their entries like any other.
//
// A list is read line by line; each line stands on its own, so a list may change
// its layout from one area to the next. An entry line is:
//
//   [marks] NAME[:] fields... [:|-] description
//
//   | Field       | Accepted                                                     |
//   |-------------|--------------------------------------------------------------|
//   | marks       | a token of '*', '+', '!', '#', 0xF9, 0xFA, 0xFB, 0xFE before  |
//   |             | the name; entries start in column 0-2 (names only: column 0) |
//   | NAME        | a DOS 8.3 name, "NAME    .EXT" padded to the dot, or      |
//   |             | "NAME     EXT" as DIR writes it (then a date must follow)    |
//   | size        | 23552, 139,264, 139.264, 36k, 1.5K, 36KB, 1.2M (k = 1024)    |
//   | date        | 21-Sep-92, 21 Sep 92, 9 Jun 1988, Sep 21 92, Sep 21, 1992,   |
//   |             | 21SEP92, Sep 14 (no year), mm-dd-yy, mm/dd/yyyy, dd.mm.yy    |
//   |             | (dots: day first), yyyy-mm-dd, yy-mm-dd; an ambiguous date   |
//   |             | is month first unless the list's other dates say otherwise   |
//   |             | month names in any case (English, and maj, mai, okt, dez);   |
//   |             | a time (12:34, 1:05p) may follow a date                      |
//   | marks,      | "*", 0xFB and the like, "NEW", "[12]", "(12)", "<12>", "{12}",|
//   | counters    | "*[12]", anywhere between the fields; a '|' between fields   |
//   | placeholder | MISSING, OFFLINE, OFF-LINE, DELETED, STORED, GONE, BORTA,    |
//   |             | REMOVED in any case, dressed as "-*-[ MISSING ]-*-",         |
//   |             | "<MISSING>", "(Borta!)": size 0 and a placeholder date       |
//
//   Size and date each come at most once, in either order; the description is
//   the rest of the line. Placeholder dates: "00-80-99" missing, "00-99-99"
//   off-line, "00-81-99" deleted, "00-00-99" no date (or no year) at all.
//   Continuation lines: a '|' or '+' first, or an indent of 8 or more columns (or
//   up to the description's column) right after an entry. Blank lines,
//   separator lines and any other line end an entry.
//
// Caps: a line is read up to 512 bytes (the rest of a longer line is passed
// over); tabs count to the next multiple of 8; ANSI colour sequences are dropped;
// a Ctrl-Z ends the list. An entry keeps 10 continuation lines and its
// description 1000 bytes; sizes above 9,999,999 bytes are written as 9999999 (the
// size column holds seven digits); at most 8 files are read from one line. Names
// that are not 8.3 names are skipped and counted, with their continuation lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- Fields ----
// Each recogniser looks at text from its first character and returns the number
// of characters the field takes (0: not this field). A field ends at a blank or
// at the end of the text; mark characters stuck to its end belong to it.

// A date. day_first decides a numeric date whose first two numbers could both be
// the month; a first number above 12 is the day whatever day_first says.
struct MoreDate {
  int month;         // 1-12
  int day;           // 1-31
  int yy;            // two-digit year 0-99; -1 when the text gives none
  bool month_name;   // written with a month name
  bool ambiguous;    // numeric, both first numbers 1-12: day_first decided it
  bool day_first;    // the order it was read in (numeric dates)
};
size_t more_date(std::string_view text, bool day_first, MoreDate* out);
// A time after a date: 12:34, 12:34:56, 1:05p, 11:20pm, 12.34.
size_t more_time(std::string_view text);
// A size. plain is true for a bare number (no commas, no unit).
size_t more_size(std::string_view text, uint32_t* bytes, bool* plain);
// A placeholder word; *date gets its placeholder date ("00-80-99", ...).
size_t more_placeholder(std::string_view text, const char** date);
// A new-file mark or a download counter.
size_t more_mark(std::string_view text);

// A file name at the start of text.
enum : int { MORE_NAME_NONE = 0, MORE_NAME_OK = 1, MORE_NAME_LONG = 2 };
struct MoreName {
  int kind;          // MORE_NAME_*
  char name[13];     // upper case (MORE_NAME_OK only)
  bool dotted;       // the name has an extension
  bool lower_case;   // the name was written with lower-case letters
  bool split;        // written as DIR writes it, the extension apart in column 9
};
size_t more_name(std::string_view text, MoreName* out);

// ---- Lines ----

enum : int {  // the forms an entry line takes, for the report
  MORE_FORM_PLACEHOLDER = 0,  // a placeholder for the size or the date
  MORE_FORM_DATE_SIZE,        // the date before the size
  MORE_FORM_MONTH_DATE,       // a date with a month name (after the size, or no size)
  MORE_FORM_SIZE_DATE,        // a size, then a numeric date
  MORE_FORM_SIZE_ONLY,        // a size, no date
  MORE_FORM_DATE_ONLY,        // a date, no size
  MORE_FORM_NAME_ONLY,        // the name and a description only
  MORE_FORM_COUNT
};
// The name of a form in the report ("month-name date", ...).
const char* more_form_name(int form);

// How a list is read, decided from a first look at the whole list.
struct MoreStyle {
  bool day_first;      // ambiguous numeric dates are day first
  bool names_list;     // names with descriptions only are taken in lower case
                       // too, and without extension (padded, before words)
  bool sizes_as_text;  // a bare number after a name starts the description
};

struct MoreEntry {
  MoreName name;
  uint32_t size;
  bool has_size;
  bool plain_size;
  MoreDate date;
  bool has_date;
  const char* placeholder_date;  // null when no placeholder stood on the line
  int form;                      // MORE_FORM_*
  size_t desc;                   // where the description starts in the line
  size_t end;                    // where the entry ends (several files a line)
};

// Reads an entry from a line (tabs expanded, no line end). Returns
// MORE_NAME_OK for an entry, MORE_NAME_LONG for an entry whose name is not an
// 8.3 name, MORE_NAME_NONE for any other line.
int more_entry(std::string_view line, const MoreStyle& style, MoreEntry* out);

// ---- Lists ----

struct MoreReport {
  unsigned lines;                   // lines read
  unsigned entries;                 // entries written
  unsigned forms[MORE_FORM_COUNT];  // entries by form
  unsigned long_names;              // entries skipped: names not 8.3
  unsigned name_lines;              // lines that start with a name with an extension
  bool binary;                      // the list holds NUL bytes or other binary data
};

enum : int { MORE_OK = 1, MORE_NO_ENTRY = 0, MORE_OPEN_FAILED = -1, MORE_WRITE_FAILED = -2 };

// Reads the list at a DOS path (binary mode) and writes its entries to out_path
// in the converted form. date_order_letter 'Y' makes ambiguous numeric dates day
// first; otherwise the list's own dates decide (month first when they do not).
// Returns MORE_OK when at least one entry was written; MORE_NO_ENTRY (out_path
// removed) when none was; MORE_OPEN_FAILED; MORE_WRITE_FAILED (out_path removed).
int convert_more(const char* path, const char* out_path, char date_order_letter, MoreReport* report);

// The same over a list held in memory, written to out (text, '\n' line ends).
// Returns the number of entries written.
unsigned convert_more_buffer(const char* bytes, size_t size, char date_order_letter, MoreReport* report,
                             void (*write)(void* ctx, const char* line), void* ctx);

// The report in words: "57 entries read: month-name date 40, date before size
// 17; 2 names not 8.3 skipped", or, without entries, why none were read
// ("No file names found in the 57 lines of the list").
void more_report_text(const MoreReport& report, char* out, size_t size);
