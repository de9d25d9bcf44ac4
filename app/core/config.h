// The configuration file quarn.cfg: its two records, the table that names every
// field of them, the loader the program runs once at start, and the process-wide
// copy of the settings.
//
// The file is two fixed-size records back to back, no header; all numbers are
// little-endian, all strings fixed-width NUL-terminated (widths below include the
// NUL), in the PC code page. Bytes after offset 3158 are ignored.
//
//   File offset  Size  Record
//   0            1452  SetupRecord    (static storage for the whole run)
//   1452         1706  OptionsRecord  (its own block, in expanded memory when used)
//
// SetupRecord (offsets within the record = file offsets):
//
//   Off   Size  Field                 Off   Size  Field
//   0     9     filedb_name           1067  1     exclude_month
//   9     31    filedb_dir            1068  1     exclude_day
//   40    9     catalog_name          1069  1     exclude_year (year - 80)
//   49    31    catalog_dir           1070  1     backdrop_colour
//   80    31    list_dir              1071  1     use_2rex ('Y')
//   111   31    download_dir          1072  1     viewer_mode ('Y'/'N')
//   142   31    archive_dir           1073  1     use_mouse
//   173   31    qwk_dir               1074  1     after_catalog ('Y')
//   204   31    archiver_dir          1075  1     check_catalog
//   235   31    work_dir              1076  1     mouse_arrow_cursor
//   266   31    reader_dir            1077  1     descript_width (0 = 40)
//   297   4     request_ext           1078  1     show_clock ('N' = off)
//   301   13    discard_list          1079  5     reserved_1079
//   314   25    reserved_314          1084  2     modem_cps
//   339   1     floppy_drive          1086  13    added_list
//   340   1     completion_sound      1099  13    output_list_name
//   341   1     usage_log ('N' = off) 1112  13    rex_list_name
//   342   13    duplicate_list        1125  13    report_name
//   355   2     result_detail_pane    1138  4     xref_ext
//   357   25    label_template        1142  13    analyze_name_1
//   382   1     request_format        1155  13    analyze_name_2
//   383   135   source_names 15x9     1168  248   analyze_templates 4x62
//   518   200   keyword_list 20x10    1416  36    colours and display flags:
//   718   40    skip_extensions 10x4
//   758   100   keyword_pairs 5x2x10
//   858   100   stop_words 10x10
//   958   64    source_list_format 16x4 (slot 0: upload file extension)
//   1022  45    source_list_options 15x3 letters, no NUL
//
//   Colours, one byte each from 1416: list_title, list_border, list_border_type,
//   list_text, list_bar, list_label, dialog_border, dialog_border_type,
//   dialog_text, entry, entry_active, prompt_border, prompt_border_type,
//   prompt_text, prompt_bar, prompt_hot, reserved_1432, tagwin_border,
//   tagwin_border_type, tagwin_text, catalog_title, catalog_border,
//   catalog_border_type, catalog_text, arrow, pick_border, pick_border_type,
//   pick_text, pick_bar, menu_border, cga_snow, mono_colours, menu_border_type,
//   menu_text, menu_bar, menu_hot (1451). Colour names end in "_colour".
//
// OptionsRecord (offsets within the record; file offset = 1452 + offset):
//
//   Off   Size  Field                 Off   Size  Field
//   0     1     use_ems               202   80    area_labels 16x5
//   1     1     fill_no_update        282   963   shell_entries 9x107
//   2     1     fill_no_label         1245  32    active_flags 16x2
//   3     1     fill_verify           1277  1     full_recatalog
//   4     1     fill_mark             1278  1     extract_descriptions
//   5     1     fill_drive            1279  1     viewer_tag_window
//   6     1     reserved_6            1280  1     scan_archives
//   7     40    custom_extensions 10x4 1281 31    scan_dir
//   47    6     fill_category         1312  15    source_desc_indent 15x1
//   53    6     default_category      1327  15    source_desc_width 15x1
//   59    1     archive_by_extension  1342  31    viewer_dir
//   60    1     archive_catalog 0-3   1373  13    viewer_name
//   61    120   label_templates 10x12 1386  31    user_dir
//   181   9     volume_table_name     1417  31    xref_dir
//   190   9     archive_table_name    1448  256   conference_names 16x16
//   199   1     video_90col           1704  2     dup_check_length (0 = 4)
//   200   1     video_ext_ok
//   201   1     video_lines
//
// ShellEntry (107 bytes; entry n = 1..9 is shell_entries[n - 1]):
//   0 title[16], 16 program[31], 47 directory[31], 78 parameters[25],
//   103 video_reset, 104 reserved_104, 105 swap_memory, 106 reserved_106.
//
// Rules:
//   1. Reserved bytes are kept exactly as read; serialising what was parsed gives
//      the same 3158 bytes.
//   2. Every byte of the file belongs to exactly one entry of the field table.
//   3. The program reads the file once; option forms change the copy in memory
//      for the current run only, and nothing is ever written back to the file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the records are copied byte for byte and hold little-endian numbers");

inline constexpr size_t kSetupRecordSize = 1452;
inline constexpr size_t kOptionsRecordSize = 1706;
inline constexpr size_t kConfigFileSize = kSetupRecordSize + kOptionsRecordSize;  // 3158
inline constexpr size_t kTagTableSize = 300 * 13;  // the tag set's block, allocated here

// The records are packed: their 16-bit members are not aligned, so read them by
// value (a copy, or +field in an expression), never through a reference or a
// uint16_t pointer (std::min, std::max and test macros take references).
#pragma pack(push, 1)

struct ShellEntry {
  char title[16];       // menu text; empty = entry not defined
  char program[31];     // full DOS path of the program or batch file
  char directory[31];   // working directory; empty = current
  char parameters[25];  // blank-separated words, or "$CATALOG$"
  char video_reset;     // 'N' = keep the program's screen mode
  uint8_t reserved_104;
  char swap_memory;  // 'N' = no swapping to expanded/extended memory
  uint8_t reserved_106;
};

struct SetupRecord {
  char filedb_name[9];
  char filedb_dir[31];
  char catalog_name[9];
  char catalog_dir[31];
  char list_dir[31];
  char download_dir[31];
  char archive_dir[31];
  char qwk_dir[31];
  char archiver_dir[31];
  char work_dir[31];
  char reader_dir[31];
  char request_ext[4];
  char discard_list[13];
  uint8_t reserved_314[25];
  char floppy_drive;
  uint8_t completion_sound;
  char usage_log;
  char duplicate_list[13];
  uint16_t result_detail_pane;
  char label_template[25];
  char request_format;
  char source_names[15][9];
  char keyword_list[20][10];
  char skip_extensions[10][4];
  char keyword_pairs[5][2][10];
  char stop_words[10][10];
  char source_list_format[16][4];
  char source_list_options[15][3];
  uint8_t exclude_month;
  uint8_t exclude_day;
  uint8_t exclude_year;
  uint8_t backdrop_colour;
  char use_2rex;
  char viewer_mode;
  uint8_t use_mouse;
  char after_catalog;
  uint8_t check_catalog;
  uint8_t mouse_arrow_cursor;
  uint8_t descript_width;
  char show_clock;
  uint8_t reserved_1079[5];
  uint16_t modem_cps;
  char added_list[13];
  char output_list_name[13];
  char rex_list_name[13];
  char report_name[13];
  char xref_ext[4];
  char analyze_name_1[13];
  char analyze_name_2[13];
  char analyze_templates[4][62];
  uint8_t list_title_colour;
  uint8_t list_border_colour;
  uint8_t list_border_type;
  uint8_t list_text_colour;
  uint8_t list_bar_colour;
  uint8_t list_label_colour;
  uint8_t dialog_border_colour;
  uint8_t dialog_border_type;
  uint8_t dialog_text_colour;
  uint8_t entry_colour;
  uint8_t entry_active_colour;
  uint8_t prompt_border_colour;
  uint8_t prompt_border_type;
  uint8_t prompt_text_colour;
  uint8_t prompt_bar_colour;
  uint8_t prompt_hot_colour;
  uint8_t reserved_1432;
  uint8_t tagwin_border_colour;
  uint8_t tagwin_border_type;
  uint8_t tagwin_text_colour;
  uint8_t catalog_title_colour;
  uint8_t catalog_border_colour;
  uint8_t catalog_border_type;
  uint8_t catalog_text_colour;
  uint8_t arrow_colour;
  uint8_t pick_border_colour;
  uint8_t pick_border_type;
  uint8_t pick_text_colour;
  uint8_t pick_bar_colour;
  uint8_t menu_border_colour;
  uint8_t cga_snow;
  uint8_t mono_colours;
  uint8_t menu_border_type;
  uint8_t menu_text_colour;
  uint8_t menu_bar_colour;
  uint8_t menu_hot_colour;
};

struct OptionsRecord {
  uint8_t use_ems;
  uint8_t fill_no_update;
  uint8_t fill_no_label;
  uint8_t fill_verify;
  uint8_t fill_mark;
  char fill_drive;
  uint8_t reserved_6;
  char custom_extensions[10][4];
  char fill_category[6];
  char default_category[6];
  uint8_t archive_by_extension;
  uint8_t archive_catalog;  // 0 = N, 1 = C, 2 = Y, 3 = P
  char label_templates[10][12];
  char volume_table_name[9];
  char archive_table_name[9];
  uint8_t video_90col;
  uint8_t video_ext_ok;
  uint8_t video_lines;
  char area_labels[16][5];
  ShellEntry shell_entries[9];
  char active_flags[16][2];  // sources 1..15, then UNKNOWN
  uint8_t full_recatalog;
  uint8_t extract_descriptions;
  uint8_t viewer_tag_window;
  uint8_t scan_archives;
  char scan_dir[31];
  uint8_t source_desc_indent[15];
  uint8_t source_desc_width[15];
  char viewer_dir[31];
  char viewer_name[13];
  char user_dir[31];
  char xref_dir[31];
  char conference_names[16][16];
  uint16_t dup_check_length;
};

#pragma pack(pop)

static_assert(sizeof(ShellEntry) == 107);
static_assert(sizeof(SetupRecord) == kSetupRecordSize);
static_assert(sizeof(OptionsRecord) == kOptionsRecordSize);
static_assert(offsetof(ShellEntry, video_reset) == 103);
static_assert(offsetof(ShellEntry, swap_memory) == 105);
static_assert(offsetof(SetupRecord, reserved_314) == 314);
static_assert(offsetof(SetupRecord, floppy_drive) == 339);
static_assert(offsetof(SetupRecord, result_detail_pane) == 355);
static_assert(offsetof(SetupRecord, source_names) == 383);
static_assert(offsetof(SetupRecord, source_list_format) == 958);
static_assert(offsetof(SetupRecord, source_list_options) == 1022);
static_assert(offsetof(SetupRecord, exclude_month) == 1067);
static_assert(offsetof(SetupRecord, modem_cps) == 1084);
static_assert(offsetof(SetupRecord, analyze_templates) == 1168);
static_assert(offsetof(SetupRecord, list_title_colour) == 1416);
static_assert(offsetof(SetupRecord, reserved_1432) == 1432);
static_assert(offsetof(SetupRecord, menu_hot_colour) == 1451);
static_assert(offsetof(OptionsRecord, custom_extensions) == 7);
static_assert(offsetof(OptionsRecord, label_templates) == 61);
static_assert(offsetof(OptionsRecord, video_90col) == 199);
static_assert(offsetof(OptionsRecord, area_labels) == 202);
static_assert(offsetof(OptionsRecord, shell_entries) == 282);
static_assert(offsetof(OptionsRecord, active_flags) == 1245);
static_assert(offsetof(OptionsRecord, scan_dir) == 1281);
static_assert(offsetof(OptionsRecord, source_desc_indent) == 1312);
static_assert(offsetof(OptionsRecord, viewer_dir) == 1342);
static_assert(offsetof(OptionsRecord, conference_names) == 1448);
static_assert(offsetof(OptionsRecord, dup_check_length) == 1704);

// ---- Records and bytes -------------------------------------------------------

// Fills both records from the first 3158 bytes of data. Returns false (records
// untouched) when size is below 3158; bytes after 3158 are ignored.
bool config_parse(const uint8_t* data, size_t size, SetupRecord* setup, OptionsRecord* options);
// Writes the two records as the 3158 bytes of the file.
// Requires: out holds at least kConfigFileSize bytes.
void config_serialise(const SetupRecord& setup, const OptionsRecord& options, uint8_t* out);

// ---- The field table ---------------------------------------------------------
//
// One entry per field of the two records, in file order. An array field has one
// or two indexes; a member of the array of shell entries has one index and a
// member name. Values are named:
//   work_dir   source_names[3]   keyword_pairs[4][1]   shell_entries[2].program
// Indexes count from 0 (source s is source_names[s - 1]).

enum class ConfigKind : uint8_t {
  number,     // unsigned little-endian integer of 1, 2 or 4 bytes
  character,  // one byte, usually a letter
  string,     // NUL-terminated text of at most size - 1 bytes
  letters,    // size bytes of text without a terminator (short values padded with NUL)
  bytes,      // reserved bytes, kept as they are
};

struct ConfigField {
  const char* name;    // field name (of the array, for a member of shell_entries)
  const char* member;  // member name, or nullptr
  uint16_t offset;     // file offset of the first element
  uint16_t size;       // bytes of one element
  ConfigKind kind;
  uint8_t dims;        // number of indexes: 0, 1 or 2
  uint16_t count[2];   // elements per index
  uint16_t stride[2];  // bytes from one element to the next, per index
  uint32_t min, max;   // allowed range of a number
  bool upper_case;     // a string the program compares as stored, in upper case (list
                       // types, excluded extensions): a value set is upper-cased
};

// The whole table, in file order.
std::span<const ConfigField> config_fields();

// One value of the file: a field with every index given.
struct ConfigRef {
  const ConfigField* field;
  uint16_t index[2];
  uint16_t offset;  // file offset of the value
};

// Results of the name and value functions.
enum : int {
  CFG_OK = 0,
  CFG_UNKNOWN_FIELD = 1,  // no field of that name (or member)
  CFG_BAD_INDEX = 2,      // an index missing, out of range, malformed or one too many
  CFG_BAD_VALUE = 3,      // the text is not a value of the field's kind
  CFG_TOO_LONG = 4,       // a string, letters or bytes value longer than the field holds
  CFG_OUT_OF_RANGE = 5,   // a number outside the field's width or range
  CFG_NOT_A_VALUE = 6,    // the name covers several values (an index or member is missing)
};

// Resolves the name of one value ("source_names[3]"). A name that stops short of a
// value (an array without its index, an entry without its member) gives
// CFG_NOT_A_VALUE.
int config_resolve(std::string_view name, ConfigRef* ref);
// Every value the name covers, in display order: the whole file for an empty
// name, every element of an array for its bare name ("source_names",
// "keyword_pairs[2]"), every member of one shell entry ("shell_entries[2]").
int config_select(std::string_view name, std::vector<ConfigRef>* refs);
// Writes the value's full name ("shell_entries[2].program"); returns its length.
size_t config_value_name(const ConfigRef& ref, char* out, size_t out_size);
// Writes the value as text: numbers in decimal, strings and letters in double
// quotes, characters in single quotes (bytes below 32, 127 and above as \xHH,
// '"' and '\' escaped where needed), reserved bytes as hex pairs "00 1f".
// Returns the length of the text (cut to fit out_size).
// Requires: image holds kConfigFileSize bytes.
size_t config_format_value(const uint8_t* image, const ConfigRef& ref, char* out, size_t out_size);
// Stores a value given as text into the image, changing only the value's own
// bytes. Numbers: decimal or 0x hex. Strings, letters, characters: the text with
// the escapes \\ \" \xHH (optional surrounding quotes); a shorter string is
// padded with NUL bytes to the field's size. Bytes: hex pairs, blanks allowed.
// Returns CFG_OK, CFG_BAD_VALUE, CFG_TOO_LONG or CFG_OUT_OF_RANGE (image unchanged).
// Requires: image holds kConfigFileSize bytes.
int config_assign_value(uint8_t* image, const ConfigRef& ref, std::string_view text);
// A short English text for a result code.
const char* config_result_text(int code);

// ---- Loading and the process-wide settings -----------------------------------

// Results of load_config: 0, or the exit code start-up ends with.
enum : int {
  CONFIG_LOADED = 0,
  CONFIG_OPEN_FAILED = 2,  // the file exists but cannot be opened
  CONFIG_TOO_SHORT = 3,    // shorter than its two records
  CONFIG_NOT_FOUND = 4,    // neither in the current directory nor beside the program
};

// Reads the configuration once at start: file_name in the current directory, else
// in the drive and directory of program_path (the program's own DOS path, argv[0]).
// Decides on expanded memory (use_ems, ems_in_use), places OptionsRecord and the
// tag table, and fills setup_record and options_record. When use_ems is set but the
// store has under 100,000 bytes free or cannot give a 65,535-byte block, the line
// "EMS Avail %ld Page %u" goes to the activity log and the program runs without it.
// Returns a CONFIG_ code; on failure the caller ends the program with that code.
int load_config(const char* file_name, const char* program_path);

// Frees what load_config placed in conventional memory (the exit routine releases
// expanded memory as a whole instead). The settings are unusable afterwards.
void release_config();

// The settings of this run (process-wide; valid after load_config returned 0).
extern SetupRecord setup_record;
// The options record: one pointer, into the expanded-memory page frame when
// ems_in_use, reachable there whenever the start-up mapping is in place.
extern OptionsRecord* options_record;
// The tag set's table of 300 entries of 13 bytes, mapped together with the options.
extern uint8_t* tag_table_block;
// Expanded memory is in use for this run (the decision load_config took).
extern bool ems_in_use;
