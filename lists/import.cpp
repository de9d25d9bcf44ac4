#include "lists/import.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <strings.h>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "engine/btree.h"
#include "engine/db.h"
#include "lists/convert.h"
#include "lists/description.h"
#include "lists/merge_rules.h"
#include "lists/pcb_reader.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "platform/dos/machine.h"
#include "platform/kit/form.h"
#include "platform/kit/kit.h"
#include "platform/kit/kit_text.h"
#include "platform/kit/picklist.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

bool steal_mode = false;
char unconditional_import = 'N';

namespace {

constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr int kPathSize = 160;
constexpr int kLineSize = PCB_DESC_SIZE + 64;

// The description word lists, built from the configuration on the first import.
DescriptionWords g_words{};
bool g_words_built = false;
ImportCounts g_last{};

// A report list: a stream in work_dir, or nowhere for the device name "NUL".
struct ReportList {
  DosStream* stream = nullptr;
  bool nowhere = false;
  bool open() const { return stream || nowhere; }
  void put(const char* text) const {
    if (stream) dos_stream_puts(text, stream);
  }
  void close() {
    if (stream) dos_stream_close(stream);
    stream = nullptr;
    nowhere = false;
  }
};

bool is_nul_device(const char* name) {
  std::string n(name);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return strcasecmp(n.c_str(), "NUL") == 0;
}

bool open_report(ReportList* list, const char* name, const char* mode) {
  if (is_nul_device(name)) {
    list->nowhere = true;
    return true;
  }
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s\\%s", setup_record.work_dir, name);
  list->stream = dos_stream_open(path, mode, nullptr);
  return list->stream != nullptr;
}

}  // namespace

// The state of one call of import_file_list.
struct ImportRun {
  int source = 0;
  uint16_t bit = 0;
  ImportCounts counts{};
  PcbCounts reader_counts{};
  ReportList added, discard, duplicate;
  int window = 0;
  bool check_catalog = false;  // the catalogue check is on and the added list is not "NUL"
  int dup_check_length = 4;
  std::vector<char> record;  // the stored record read by the last lookup
  std::string status_text;
  // The progress window's rows 1-7 as last drawn; counters are redrawn at most
  // every kDrawEvery changes or once a timer tick, and all at the end of a list.
  std::array<unsigned, 8> drawn{};
  unsigned changes_since_draw = 0;
  uint32_t drawn_tick = 0;
};

namespace {

const char* source_name(int source) {
  if (source < 0 || source >= SOURCE_TABLE_SIZE) return "";
  const char* name = source_table[source];
  return name ? name : "";
}

void sync_summary(const ImportRun& run) {
  const ImportCounts& c = run.counts;
  import_counters.added = c.added;
  import_counters.modified = c.modified;
  import_counters.unchanged = c.duplicate_skips;
  import_counters.skipped = c.date_skips + c.description_skips + c.extension_skips + c.delete_skips;
}

constexpr unsigned kDrawEvery = 100;

// The counter shown on row 1-7 of the progress window.
unsigned count_of_row(const ImportCounts& c, int row) {
  switch (row) {
    case 1: return c.added;
    case 2: return c.modified;
    case 3: return c.duplicate_skips;
    case 4: return c.delete_skips;
    case 5: return c.description_skips;
    case 6: return c.extension_skips;
    default: return c.date_skips;
  }
}

// Draws the counters whose values changed since they were last drawn.
void draw_counts(ImportRun* run) {
  bool pending = run->changes_since_draw > 0;
  run->changes_since_draw = 0;
  run->drawn_tick = machine_ticks();
  if (!run->window || !pending) return;
  if (win_active() != run->window) win_activate(run->window);
  for (int row = 1; row <= 7; ++row) {
    unsigned value = count_of_row(run->counts, row);
    if (value == run->drawn[static_cast<size_t>(row)]) continue;
    char text[16];
    std::snprintf(text, sizeof text, "%5u", value);
    win_put_string(row, 24, text, setup_record.dialog_text_colour);
    run->drawn[static_cast<size_t>(row)] = value;
  }
  // The import reads no keys while it runs: show the counters now.
  kit_refresh();
}

// A counter changed: the summary follows at once, the window now and then.
void count_changed(ImportRun* run) {
  sync_summary(*run);
  if (++run->changes_since_draw >= kDrawEvery || machine_ticks() != run->drawn_tick) draw_counts(run);
}

void bump(ImportRun* run, unsigned* counter) {
  ++*counter;
  count_changed(run);
}

// "-1 %s %s\n": a name of the delete list.
void put_deleted_line(const ReportList& list, const char* name, const char* description) {
  std::array<char, kLineSize> line{};
  std::snprintf(line.data(), line.size(), "-1 %s %s\n", name, description);
  list.put(line.data());
}

// "%-12s %s\n": a new entry.
void put_added_line(const ReportList& list, const char* name, const char* description) {
  std::array<char, kLineSize> line{};
  format_added_line(name, description, false, line.data(), line.size());
  list.put(line.data());
}

// ---- Reader callbacks ----

void on_submit(void* ctx, PcbEntry* entry) { submit_entry(static_cast<ImportRun*>(ctx), entry); }

void on_discard(void* ctx, const char* line) { static_cast<ImportRun*>(ctx)->discard.put(line); }

void on_log(void*, const char* message) { log_activity(message); }

void on_counter(void* ctx, int which, unsigned value) {
  auto* run = static_cast<ImportRun*>(ctx);
  if (which == PCB_COUNT_DATE_SKIPS) {
    run->counts.date_skips = value;
    count_changed(run);
  } else if (which == PCB_COUNT_EXTENSION_SKIPS) {
    run->counts.extension_skips = value;
    count_changed(run);
  }
}

void convert_status(void*, const char* text) { show_status(text); }
void convert_log(void*, const char* text) { log_activity(text); }

// ---- The file table ----

struct StoredRecord {
  const char* description = "";
  const char* filename = "";
  const char* stamp = "";
  const char* set = "";
};

// Looks the name up in "bbsfiles": true when found (the record read into run).
bool find_stored(ImportRun* run, const char* name, StoredRecord* out) {
  const char* key[2] = {name, nullptr};
  int rc = db_find(file_db, ix_bbsfiles, key);
  if (rc != 2 && rc != 3) quit_program(27);
  if (rc == 3) return false;
  int length = 0;
  if (db_record_length(file_db, ix_bbsfiles, &length) != 1) quit_program(27);
  run->record.resize(static_cast<size_t>(length) + 1);
  const char* fields[5] = {};
  if (db_read(file_db, ix_bbsfiles, fields, run->record.data(), run->record.size()) != 1) quit_program(27);
  out->description = fields[0] ? fields[0] : "";
  out->filename = fields[1] ? fields[1] : "";
  out->stamp = fields[2] ? fields[2] : "";
  out->set = fields[3] ? fields[3] : "";
  return true;
}

[[noreturn]] void record_failed(const char* name) {
  char line[40];
  std::snprintf(line, sizeof line, "Error adding %-12s ", name);
  log_activity(line);
  quit_program(41);
}

// Rewrites the current record of "bbsfiles" (in two steps when asked, see
// file_record_rewrite); a failure ends the program.
void rewrite(const char* name, const char* stored_description, const char* keep_description,
             const char* stamp, const char* set, bool two_step) {
  const char* values[4] = {keep_description, name, stamp, set};
  if (file_record_rewrite(values, stored_description, two_step) != 1) record_failed(name);
}

bool catalog_holds(const char* name) {
  if (!catalog_db || !ix_bbscatfn) return false;
  const char* key[2] = {name, nullptr};
  return db_find(catalog_db, ix_bbscatfn, key) == 2;
}

void write_dup_lines(ImportRun* run, const DupLine* lines, int count, bool steal_format, const char* name,
                     const char* stored, const char* fresh) {
  std::array<char, kLineSize> line{};
  for (int i = 0; i < count; ++i) {
    format_dup_line(lines[i], steal_format, name, stored, fresh, line.data(), line.size());
    run->duplicate.put(line.data());
  }
}

void add_new(ImportRun* run, PcbEntry* e) {
  if (delete_list) {
    uint32_t record = 0;
    int length = static_cast<int>(std::strlen(e->name));
    if (bt_find(delete_list, e->name, length, &record) == 2) {
      put_deleted_line(run->discard, e->full_name, e->description);
      bump(run, &run->counts.delete_skips);
      return;
    }
  }
  FileStamp stamp = e->stamp;
  stamp.conference = static_cast<uint8_t>(conference_number & 15);
  bump(run, &run->counts.added);
  char packed_stamp[PACKED_STAMP_SIZE];
  char packed_set[PACKED_SOURCE_SET_SIZE];
  stamp_pack(stamp, packed_stamp, sizeof packed_stamp);
  pack_source_set(run->bit, packed_set, sizeof packed_set);
  const char* values[4] = {e->description, e->name, packed_stamp, packed_set};
  if (db_add(file_db, nullptr, values) != 1) record_failed(e->name);
  put_added_line(run->added, e->full_name, e->description);
}

}  // namespace

// ---- Entries ----

void submit_entry(ImportRun* run, PcbEntry* entry) {
  // A request to end (SIGTERM, SIGHUP) is taken here, between two entries, where
  // everything of the entries before is written: the tables close normally.
  kit_check_terminate();
  int code = normalize_description(entry->description, sizeof entry->description, &g_words, steal_mode);
  if (steal_mode) {
    steal_description(run, entry);
    return;
  }
  if (code == 0) {
    merge_entry(run, entry);
    return;
  }
  std::array<char, kLineSize> line{};
  std::snprintf(line.data(), line.size(), "=%d %s %s\n", code, entry->full_name, entry->description);
  run->discard.put(line.data());
  bump(run, &run->counts.description_skips);
}

void merge_entry(ImportRun* run, PcbEntry* e) {
  StoredRecord stored;
  if (!find_stored(run, e->name, &stored)) {
    add_new(run, e);
    return;
  }
  uint16_t set = 0;
  unpack_source_set(stored.set, &set);
  bool holds = false;
  if (run->check_catalog && !is_catalog_only(stored.description)) {
    // The catalogue lookup moves no handle of the file table.
    std::string name(stored.filename);
    holds = catalog_holds(name.c_str());
  }
  MergeInput in{};
  in.source = run->source;
  in.stored_set = set;
  in.stored_set_packed_len = std::strlen(stored.set);
  in.stored_stamp_packed_len = std::strlen(stored.stamp);
  in.stored_name = stored.filename;
  in.stored_description = stored.description;
  in.new_stamp = e->stamp;
  in.new_description = e->description;
  in.conference = conference_number & 15;
  in.in_catalog = entry_in_catalog(stored.description, run->check_catalog, setup_record.added_list, holds);
  in.unconditional = unconditional_import == 'Y';
  in.dup_check_length = run->dup_check_length;
  MergeDecision d{};
  decide_merge(in, &d);

  if (d.added_line) {
    std::array<char, kLineSize> line{};
    format_added_line(e->full_name, e->description, true, line.data(), line.size());
    run->added.put(line.data());
  }
  write_dup_lines(run, d.dup, d.dup_count, false, e->full_name, stored.description, e->description);
  if (!d.changed) {
    bump(run, &run->counts.duplicate_skips);
    return;
  }
  char packed_stamp[PACKED_STAMP_SIZE];
  char packed_set[PACKED_SOURCE_SET_SIZE];
  // The stored values live in run->record; copy them before anything is rewritten.
  std::string name(stored.filename), description(stored.description);
  std::string stamp_text(stored.stamp), set_text(stored.set);
  if (d.replace_stamp) {
    stamp_pack(d.stamp, packed_stamp, sizeof packed_stamp);
    stamp_text = packed_stamp;
  }
  if (d.set_changed) {
    pack_source_set(d.set, packed_set, sizeof packed_set);
    set_text = packed_set;
  }
  const char* keep = d.take_description ? e->description : description.c_str();
  rewrite(name.c_str(), description.c_str(), keep, stamp_text.c_str(), set_text.c_str(), d.two_step);
  bump(run, &run->counts.modified);
}

void steal_description(ImportRun* run, PcbEntry* e) {
  StoredRecord stored;
  if (!find_stored(run, e->name, &stored)) {
    bump(run, &run->counts.added);  // the "Files Not Found" row
    return;
  }
  StealDecision d{};
  decide_steal(stored.filename, stored.description, e->description, run->dup_check_length, &d);
  write_dup_lines(run, d.dup, d.dup_count, true, e->name, stored.description, e->description);
  if (d.take_description) {
    std::string name(stored.filename), description(stored.description);
    std::string stamp_text(stored.stamp), set_text(stored.set);
    rewrite(name.c_str(), description.c_str(), e->description, stamp_text.c_str(), set_text.c_str(), true);
    bump(run, &run->counts.modified);
  }
  if (d.duplicate_skip) bump(run, &run->counts.duplicate_skips);
}

// ---- The driver ----

namespace {

const char* const kCounterLabels[2][7] = {
    {"Filenames Added             0", "File Records Modified       0", "File Duplicate Skips        0",
     "File Delete Skips           0", "File Description Skips      0", "File Extension Skips        0",
     "File Date Skips             0"},
    {"Files Not Found             0", "File Records Modified       0", "File Duplicate Skips        0",
     "File Delete Skips           0", "File Description Skips      0", "File Extension Skips        0",
     "File Date Skips             0"},
};

void open_progress(ImportRun* run) {
  run->window = open_shadowed_window(8, 24, 17, 56, setup_record.dialog_border_type,
                                     setup_record.dialog_border_colour, setup_record.dialog_text_colour);
  if (!run->window) return;
  for (int i = 0; i < 7; ++i)
    win_put_string(i + 1, 0, kCounterLabels[steal_mode ? 1 : 0][i], setup_record.dialog_text_colour);
}

void show_list_row(ImportRun* run, const char* text) {
  if (!run->window) return;
  if (win_active() != run->window) win_activate(run->window);
  win_fill_row(0, 0, 31, ' ', setup_record.dialog_text_colour);
  win_put_string(0, 0, text, setup_record.dialog_text_colour);
}

void open_added(ImportRun* run, const char* path) {
  bool ok = steal_mode ? open_report(&run->added, "NUL", "w") : open_report(&run->added, setup_record.added_list, "a");
  if (!ok) quit_program(19);
  char date[12] = "", time[12] = "";
  kit_date_time_text(date, sizeof date, time, sizeof time);
  std::array<char, kPathSize + 64> line{};
  std::snprintf(line.data(), line.size(), "%s %s %s %s\n", path, source_name(run->source), date, time);
  run->added.put(line.data());
}

void read_list(ImportRun* run, const char* list_path, const char* shown_path) {
  open_added(run, shown_path);
  PcbOptions options{};
  options.exclude_month = setup_record.exclude_month;
  options.exclude_day = setup_record.exclude_day;
  options.exclude_year = setup_record.exclude_year;
  for (int i = 0; i < PCB_SKIP_EXTENSIONS; ++i)
    std::snprintf(options.skip_extensions[i], sizeof options.skip_extensions[i], "%.3s",
                  setup_record.skip_extensions[i]);
  PcbSink sink{run, on_submit, on_discard, on_log, on_counter};
  int rc = read_pcb_list(list_path, &options, &sink, &run->reader_counts);
  draw_counts(run);
  if (rc != DOS_OK) {
    error_beep();
    show_status("File not found");
  }
  run->added.close();
}

// The list type of a source (slot 0 of the table holds the upload extension, so
// source k's type is slot k).
const char* source_list_format_of(int source) {
  static char none[1] = "";
  if (source < 1 || source > 15) return none;
  return setup_record.source_list_format[source];
}

// The list type is compared as stored in its four-byte slot: "pcb" or "PCB "
// is another type, and a file of it is passed over.
bool same_type(const char* format, const char* type) {
  return std::string_view(format, strnlen(format, sizeof setup_record.source_list_format[0])) == type;
}

}  // namespace

int import_file_list(int source, const char* title, const char* directory, const char* pattern) {
  if (source < 0 || source > 15 || !source_bit(source)) return IMPORT_NOT_STARTED;
  char filespec[kPathSize];
  std::snprintf(filespec, sizeof filespec, "%s\\%s", directory, pattern);
  // The names are taken before anything is read, so that files this import makes
  // (report lists, temporary files) never join the run.
  std::vector<std::string> names;
  DosFind find{};
  for (int rc = dos_find_first(filespec, 0, &find); rc == DOS_OK; rc = dos_find_next(&find)) names.emplace_back(find.name);
  if (names.empty()) {
    char text[kPathSize + 16];
    std::snprintf(text, sizeof text, "%s not found", filespec);
    show_status(text);
    log_activity(text);
    return IMPORT_NOT_STARTED;
  }
  const uint32_t start = machine_ticks();

  if (!g_words_built) {
    build_description_words(setup_record.keyword_list, setup_record.stop_words, setup_record.keyword_pairs, &g_words);
    g_words_built = true;
  }
  ImportRun run;
  run.source = source;
  run.bit = source_bit(source);
  if (!open_report(&run.discard, setup_record.discard_list, "a")) quit_program(20);
  if (!open_report(&run.duplicate, setup_record.duplicate_list, "a")) quit_program(29);
  run.check_catalog = setup_record.check_catalog != 0 && !is_nul_device(setup_record.added_list);
  // Start-up turned a stored 0 into 4; a 0 typed on the options form stays 0.
  run.dup_check_length = options_record ? options_record->dup_check_length : 4;
  import_counters = ImportCounters{};
  import_counters.counting = true;

  open_progress(&run);
  char status[kPathSize];
  if (steal_mode) {
    std::snprintf(status, sizeof status, "Stealing descriptions");
  } else {
    int n = std::snprintf(status, sizeof status, "Importing %s to %s ", title, source_name(source));
    int conf = conference_number & 15;
    if (conf && options_record && n > 0 && n < static_cast<int>(sizeof status))
      std::snprintf(status + n, sizeof status - n, "%.15s", options_record->conference_names[conf]);
  }
  run.status_text = status;
  show_status(status);

  // New records are written to the file database in blocks while the lists are
  // read; the tables are closed at the end, which writes the last block.
  db_batch(file_db, true);
  const char* format = source_list_format_of(source);
  for (const std::string& found : names) {
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s\\%s", directory, found.c_str());
    for (char* p = path; *p; ++p) *p = ascii_upper(*p);
    char row[kPathSize + 40];
    if (steal_mode)
      std::snprintf(row, sizeof row, "Stealing descriptions from %s", path);
    else
      std::snprintf(row, sizeof row, "Importing %s to %s", path, source_name(source));
    show_list_row(&run, row);
    log_activity(row);

    if (source == 0 || same_type(format, "PCB")) {
      read_list(&run, path, path);
    } else if (same_type(format, "AUT") || same_type(format, "WC3")) {
      const char* letters = setup_record.source_list_options[source - 1];
      ConvertHooks hooks{nullptr, convert_status, convert_log};
      int rc = convert_list(path, letters[0], letters[1], &hooks);
      if (rc != CONVERT_OK) continue;
      show_status(run.status_text.c_str());
      // The added list's header names the list the user chose rather than the
      // converted file the entries are read from: QUCBOARD.TM! is deleted right
      // after and would not say where the entries came from.
      read_list(&run, CONVERT_OUTPUT_FILE, path);
      dos_delete(CONVERT_OUTPUT_FILE);
    } else if (same_type(format, "ASK")) {
      if (ask_yes_no("Has file been converted?") != 1) break;
      show_status(run.status_text.c_str());
      read_list(&run, path, path);
    }
  }

  draw_counts(&run);
  if (run.window) win_close_handle(run.window);
  run.window = 0;
  run.duplicate.close();
  run.discard.close();
  if (db_batch(file_db, false) != 1) {
    log_activity("Error adding records: the file database cannot be written");
    quit_program(41);
  }
  tables_close();
  if (int code = tables_resume()) quit_program(code);

  uint32_t now = machine_ticks();
  uint32_t ticks = now >= start ? now - start : now + kTicksPerDay - start;
  long seconds = static_cast<long>(ticks / 18);
  char duration[48];
  std::snprintf(duration, sizeof duration, "File Scan Duration %ld:%.2ld", seconds / 60, seconds % 60);
  show_status(duration);

  if (steal_mode) {
    run.counts.description_skips += run.counts.added;
    run.counts.added = 0;
  }
  sync_summary(run);
  char summary[96];
  import_summary_text(import_counters, summary, sizeof summary);
  log_activity(summary);
  import_counters.counting = false;
  g_last = run.counts;
  if (run_mode != RUN_BATCH) completion_tune();
  conference_number = 0;
  return IMPORT_FINISHED;
}

const ImportCounts& last_import_counts() { return g_last; }

void import_forget_words() { g_words_built = false; }

int batch_import_list(int source, const char* directory, const char* filespec) {
  steal_mode = false;
  return import_file_list(source, "Filespec", directory, filespec) == IMPORT_FINISHED ? 0 : 37;
}
