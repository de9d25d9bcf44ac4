#include "lists/search.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/config.h"
#include "app/core/ems.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/sources_form.h"
#include "app/core/status.h"
#include "engine/db.h"
#include "lists/search_results.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine.h"
#include "platform/kit/form.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

SearchFields search_fields;
SearchTerms search_terms;

namespace {

int matches = 0;

// The two buffers of a scan, the block buffer and the skip table behind it: in
// expanded memory when it is in use, as one block of the store so that they always
// map together into the frame's four pages (mapped only while the scan reads; the
// program's own mapping, with the options record and the tag table, is put back
// around everything that may use them), otherwise in the far heap.
struct ScanMemory {
  bool ems = false;
  uint16_t handle = 0;
  uint8_t* block = nullptr;
  SkipTable* skip = nullptr;
  bool scan_mapped = false;

  // Returns false when a buffer cannot be had (nothing is kept then).
  bool take() {
    ems = ems_in_use;
    if (ems) {
      if (ems_push_context() != 0) quit_program(45);
      if (ems_alloc(SCAN_BUFFER + SKIP_TABLE_BYTES, &handle) != 0) {
        ems_pop_context();
        return false;
      }
      map_scan();
    } else {
      block = static_cast<uint8_t*>(machine_far_alloc(SCAN_BUFFER));
      skip = static_cast<SkipTable*>(machine_far_alloc(SKIP_TABLE_BYTES));
      if (!block || !skip) {
        release();
        return false;
      }
    }
    if (machine_free_conventional() < 10000) {
      release();
      return false;
    }
    return true;
  }

  void map_scan() {
    if (!ems || scan_mapped) return;
    void* p = nullptr;
    if (ems_map1(handle, &p) != 0) quit_program(45);
    // The scan keeps its pointers across a handler: the buffers must come back
    // where they were.
    uint8_t* at = static_cast<uint8_t*>(p);
    if (block && at != block) quit_program(45);
    block = at;
    skip = reinterpret_cast<SkipTable*>(at + SCAN_BUFFER);
    scan_mapped = true;
  }

  // The mapping the program had when the search began.
  void map_program() {
    if (!ems || !scan_mapped) return;
    if (ems_pop_context() != 0 || ems_push_context() != 0) quit_program(45);
    scan_mapped = false;
  }

  void release() {
    if (ems) {
      ems_free(handle);
      ems_pop_context();
      scan_mapped = false;
    } else {
      machine_far_free(block);
      machine_far_free(skip);
    }
    block = nullptr;
    skip = nullptr;
  }
};

struct ScanContext {
  SearchHandler handler;
  bool to_file;
  ScanMemory* memory;
};

int on_record(void* context, const ScanRecord& rec) {
  auto* ctx = static_cast<ScanContext*>(context);
  uint16_t set = 0;
  unpack_source_set(rec.sources, &set);
  // The extension code is only needed for the catalogue filter.
  int ext = 0;
  if (!ctx->to_file && show_mode != SHOW_ALL) {
    FileStamp stamp{};
    stamp_unpack(rec.stamp, &stamp);
    ext = stamp.ext_code;
  }
  if (!accept_entry(rec.description, rec.filename, ext, set, !ctx->to_file)) return 0;
  ++matches;
  const FoundEntry entry{rec.address, rec.description, rec.filename, rec.stamp, rec.sources};
  // The results window uses the tag table and the options; the output list's
  // writer uses neither, so a scan to a file keeps its own mapping.
  if (!ctx->to_file) ctx->memory->map_program();
  int r = ctx->handler ? ctx->handler(entry) : 0;
  ctx->memory->map_scan();
  return r;
}

// Esc before a block asks whether to stop; other keys are dropped.
bool abort_requested(ScanMemory* memory) {
  int key = kb_get_if_any();
  if (key != KEY_ESC) return false;
  memory->map_program();
  bool yes = ask_yes_no("Key Hit. Abort?") == 1;
  memory->map_scan();
  return yes;
}

void show_progress(uint32_t passed, uint32_t first, uint32_t size, bool last) {
  int percent = 100;
  if (!last && size > first) percent = static_cast<int>(uint64_t(passed - first) * 100 / (size - first));
  if (percent > 100) percent = 100;
  char text[80];
  int n = std::snprintf(text, sizeof text, "%3d%% Read  ", percent);
  const int bar = 40;
  const int filled = percent * bar / 100;
  for (int i = 0; i < bar && n + 1 < static_cast<int>(sizeof text); ++i) text[n++] = i < filled ? '\xDB' : '\xB0';
  text[n] = '\0';
  show_status(text);
}

// The record file of the file table: filedb_dir \ filedb_name ".DB".
void record_file_path(char* out, size_t size) {
  std::snprintf(out, size, "%.30s\\%.8s.DB", setup_record.filedb_dir, setup_record.filedb_name);
}

struct Handle {
  int h = -1;
  ~Handle() {
    if (h >= 0) dos_close(h);
  }
};

// Reads up to count bytes at offset; the number read (0 on an error).
size_t read_at(int handle, uint32_t offset, uint8_t* buf, size_t count) {
  if (dos_seek(handle, static_cast<int32_t>(offset), DOS_SEEK_SET, nullptr) != DOS_OK) return 0;
  size_t done = 0, got = 0;
  while (done < count) {
    if (dos_read(handle, buf + done, count - done, &got) != DOS_OK || got == 0) break;
    done += got;
  }
  return done;
}

// The block scan over the open record file. Returns true when it was stopped.
struct FileScan {
  int handle;
  uint32_t first, size;
  ScanMemory* memory;
  ScanContext* ctx;
};

size_t read_block(void* context, uint32_t offset, uint8_t* buf, size_t count) {
  return read_at(static_cast<FileScan*>(context)->handle, offset, buf, count);
}

int before_block(void* context, uint32_t offset) {
  auto* f = static_cast<FileScan*>(context);
  if (abort_requested(f->memory)) return 1;
  show_progress(offset, f->first, f->size, offset + uint32_t{SCAN_BLOCK} >= f->size);
  return 0;
}

int record_found(void* context, const ScanRecord& rec) { return on_record(static_cast<FileScan*>(context)->ctx, rec); }

bool scan_records(int handle, ScanMemory* memory, ScanContext* ctx) {
  uint8_t header[4];
  if (read_at(handle, 0, header, 4) != 4) return false;
  uint32_t size = 0;
  if (dos_seek(handle, 0, DOS_SEEK_END, &size) != DOS_OK) return false;
  FileScan scan{handle, 4u + get_u16le(header), size, memory, ctx};
  return scan_record_file(memory->block, scan.first, size, *memory->skip, read_block, before_block, record_found,
                          &scan) != 0;
}

int validate_primary(Form* form, int field) {
  if (primary_long_enough(form->fields[field].buffer)) return 0;
  error_beep();
  show_status("Primary Word too Short");
  return 1;
}

// Case-blind (ASCII) search of term in text; the position or npos.
size_t find_term(std::string_view text, std::string_view term) {
  if (term.empty() || term.size() > text.size()) return std::string_view::npos;
  const uint8_t first = scan_lower(static_cast<uint8_t>(term[0]));
  for (size_t i = 0; i + term.size() <= text.size(); ++i) {
    if (scan_lower(static_cast<uint8_t>(text[i])) != first) continue;
    size_t k = 1;
    while (k < term.size() &&
           scan_lower(static_cast<uint8_t>(text[i + k])) == scan_lower(static_cast<uint8_t>(term[k])))
      ++k;
    if (k == term.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

void make_term(const char* field, char* term, size_t size) {
  if (size == 0) return;
  std::string s(field ? field : "");
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::string out;
  for (char c : s)
    if (c != '"') out += c;
  std::snprintf(term, size, "%.*s", SEARCH_WORD_MAX, out.c_str());
}

void make_terms() {
  make_term(search_fields.primary, search_terms.primary, sizeof search_terms.primary);
  make_term(search_fields.qualifier1, search_terms.qualifier1, sizeof search_terms.qualifier1);
  make_term(search_fields.qualifier2, search_terms.qualifier2, sizeof search_terms.qualifier2);
  make_term(search_fields.exception1, search_terms.exception1, sizeof search_terms.exception1);
}

bool primary_long_enough(const char* field) {
  std::string s;
  for (const char* p = field; p && *p; ++p)
    if (*p != '"') s += *p;
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  size_t e = s.find_last_not_of(' ');
  return e - b + 1 >= 2;
}

bool text_holds(const char* text, const char* term) {
  if (!term || !term[0]) return true;
  return find_term(text ? text : "", term) != std::string_view::npos;
}

bool catalogue_holds(const char* stored_name, int ext_code, CatalogueEntry* entry, FileStamp* stamp) {
  if (!catalog_db || !ix_bbscatfn || !stored_name) return false;
  const char* key[2] = {stored_name, nullptr};
  if (db_find(catalog_db, ix_bbscatfn, key) != 2) return false;
  for (;;) {
    char buf[1024];
    const char* f[8] = {};
    if (db_read(catalog_db, ix_bbscatfn, f, buf, sizeof buf) != 1) return false;
    if (!f[0] || !ascii_iequal(f[0], stored_name)) return false;
    FileStamp st{};
    stamp_unpack(f[2] ? f[2] : "", &st);
    if (st.ext_code == ext_code) {
      if (entry) {
        std::snprintf(entry->volume, sizeof entry->volume, "%s", f[1] ? f[1] : "");
        std::snprintf(entry->comment, sizeof entry->comment, "%s", f[5] ? f[5] : "");
      }
      if (stamp) *stamp = st;
      return true;
    }
    if (db_next(catalog_db, ix_bbscatfn) != 1) return false;
  }
}

bool accept_entry(const char* description, const char* filename, int ext_code, uint16_t source_set,
                  bool catalogue_filter) {
  const SearchTerms& t = search_terms;
  if (t.exception1[0] && text_holds(description, t.exception1)) return false;
  if (t.qualifier1[0]) {
    bool kept = text_holds(description, t.qualifier1) || text_holds(filename, t.qualifier1);
    if (!kept && t.qualifier2[0])
      kept = text_holds(description, t.qualifier2) || text_holds(filename, t.qualifier2);
    if (!kept) return false;
  }
  if (catalogue_filter && show_mode != SHOW_ALL) {
    const bool held = catalogue_holds(filename, ext_code, nullptr, nullptr);
    if (show_mode == SHOW_CATALOGUED && !held) return false;
    if (show_mode == SHOW_UNCATALOGUED && held) return false;
  }
  if (active_sources != 0 && (source_set & active_sources) == 0) return false;
  return true;
}

int search_match_count() { return matches; }

int scan_file_table(SearchHandler handler, bool to_file) {
  matches = 0;
  ScanMemory memory;
  if (!memory.take()) {
    error_beep();
    show_status("Not enough memory for a search");
    return -1;
  }
  if (build_skip_table(search_terms.primary, memory.skip) == 0) {
    memory.release();
    return -1;
  }
  // The results window belongs to the program's mapping.
  memory.map_program();
  const bool window = !to_file && results_begin();
  memory.map_scan();
  if (!to_file && !window) {
    memory.release();
    return -1;
  }

  char path[96];
  record_file_path(path, sizeof path);
  unsigned attr = 0;
  bool stopped = false;
  bool scanned = false;
  if (dos_get_attr(path, &attr) == DOS_OK) {
    Handle file;
    if (dos_open(path, DOS_READ, &file.h) != DOS_OK) quit_program(24);
    ScanContext ctx{handler, to_file, &memory};
    stopped = scan_records(file.h, &memory, &ctx);
    scanned = true;
  }
  memory.map_program();
  if (window) results_end(stopped || !scanned);
  memory.release();
  if (!scanned) {
    show_status("");
    return -1;
  }
  char text[80];
  if (matches == 0)
    std::snprintf(text, sizeof text, "Text string was not found");
  else
    std::snprintf(text, sizeof text, "Matching Files %3d - Tagged Files %3d", matches, tag_count);
  show_status(text);
  return matches;
}

int search_form(SearchHandler handler, bool to_file) {
  if (run_mode == RUN_WORD_SEARCH) {
    // The words of the command line are the terms; no form.
    std::snprintf(search_fields.primary, sizeof search_fields.primary, "%s", search_words[0]);
    std::snprintf(search_fields.qualifier1, sizeof search_fields.qualifier1, "%s", search_words[1]);
    std::snprintf(search_fields.qualifier2, sizeof search_fields.qualifier2, "%s", search_words[2]);
    std::snprintf(search_fields.exception1, sizeof search_fields.exception1, "%s", search_words[3]);
    if (!primary_long_enough(search_fields.primary)) {
      error_beep();
      show_status("Primary Word too Short");
      return 1;
    }
  } else {
    const SetupRecord& s = setup_record;
    const int top = to_file ? 11 : 8;
    const int win = open_shadowed_window(top, 21, top + 8, 57, s.dialog_border_type, s.dialog_border_colour,
                                         s.dialog_text_colour);
    if (!win) return 1;
    const uint8_t label = s.dialog_text_colour;
    win_put_string(0, 1, "Primary word", label);
    win_fill_row(1, 0, 34, 0xC4, label);
    win_put_string(2, 1, "Qualifier One", label);
    win_put_string(3, 1, "     or", label);
    win_put_string(4, 1, "Qualifier Two", label);
    win_fill_row(5, 0, 34, 0xC4, label);
    win_put_string(6, 1, "Exception One", label);
    static const char kAny[] = "???????????????????";
    const int help = to_file ? 22 : 20;
    Form form;
    form_begin(&form, s.entry_colour, s.entry_active_colour);
    form_field(&form, 0, 15, search_fields.primary, sizeof search_fields.primary, kAny, 0, validate_primary, help);
    form_field(&form, 2, 15, search_fields.qualifier1, sizeof search_fields.qualifier1, kAny, 0, nullptr, help);
    form_field(&form, 4, 15, search_fields.qualifier2, sizeof search_fields.qualifier2, kAny, 0, nullptr, help);
    form_field(&form, 6, 15, search_fields.exception1, sizeof search_fields.exception1, kAny, 0, nullptr, help);
    const int rc = form_run(&form);
    win_close();
    if (rc != FORM_ACCEPTED) return 1;
    // Accepted from another field (Ctrl-Enter): the primary word is checked too.
    if (!primary_long_enough(search_fields.primary)) {
      error_beep();
      show_status("Primary Word too Short");
      return 1;
    }
  }
  make_terms();
  scan_file_table(handler, to_file);
  return 0;
}

void search_by_words() { search_form(show_result, false); }

// ---- The text of one result ----

int format_result(const char* name, const char* description, int screen_cols, uint8_t normal_attr,
                  uint8_t highlight_attr, ResultText* out) {
  out->length = 0;
  out->lines = 1;
  auto put = [&](const char* bytes, int n) {
    if (out->length + n > RESULT_TEXT_MAX) return false;
    std::memcpy(out->bytes + out->length, bytes, static_cast<size_t>(n));
    out->length += n;
    return true;
  };
  auto attr = [&](uint8_t a) {
    const char esc[3] = {'\033', 'A', static_cast<char>(a)};
    return put(esc, 3);
  };

  // The words of the description, joined by single blanks.
  std::string text;
  for (const char* p = description ? description : ""; *p;) {
    while (*p == ' ') ++p;
    if (!*p) break;
    if (!text.empty()) text += ' ';
    while (*p && *p != ' ') text += *p++;
  }
  if (!text.empty()) text[0] = ascii_upper(text[0]);

  // Up to 20 occurrences of the primary word and the qualifiers, found by the
  // scan's own rule (a trailing blank also stands for the end of a word).
  std::string marked(text.size(), '\0');
  int found = 0;
  const char* terms[3] = {search_terms.primary, search_terms.qualifier1, search_terms.qualifier2};
  for (size_t pos = 0; pos < text.size() && found < 20; ++pos) {
    for (const char* term : terms) {
      SkipTable t;
      if (!term[0] || build_skip_table(term, &t) == 0) continue;
      if (!word_at(text.data(), text.size(), pos, t)) continue;
      size_t n = t.length;
      if (t.word[n - 1] == ' ') --n;  // the blank or the mark that ends the word
      for (size_t k = 0; k < n && pos + k < text.size(); ++k) marked[pos + k] = 1;
      ++found;
      break;
    }
  }

  char head[32];
  std::snprintf(head, sizeof head, "%-12.12s ", name ? name : "");
  attr(highlight_attr);
  put(head, 13);
  attr(normal_attr);
  bool lit = false;
  const int limit = screen_cols - 3;
  int col = 13;
  bool first_on_line = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const int l = static_cast<int>(end - pos);
    const int needed = first_on_line ? l : l + 1;
    if (!first_on_line && col + needed >= limit && l < 67) {
      // The indent of the new line is never highlighted.
      if (lit && !attr(normal_attr)) break;
      lit = false;
      if (!put("\n             ", 14)) break;
      ++out->lines;
      col = 13;
      first_on_line = true;
    }
    bool ok = true;
    if (!first_on_line) {
      const size_t blank = pos - 1;
      if (static_cast<bool>(marked[blank]) != lit) {
        lit = !lit;
        ok = attr(lit ? highlight_attr : normal_attr);
      }
      ok = ok && put(" ", 1);
      ++col;
    }
    for (size_t k = pos; ok && k < end; ++k) {
      if (static_cast<bool>(marked[k]) != lit) {
        lit = !lit;
        ok = attr(lit ? highlight_attr : normal_attr);
      }
      ok = ok && put(&text[k], 1);
    }
    if (!ok) break;
    col += l;
    first_on_line = false;
    pos = end + 1;
  }
  out->bytes[out->length] = '\0';
  return out->lines;
}
