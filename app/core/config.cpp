// The two records of quarn.cfg as bytes, and the field table through which the
// set-up tool (and the tests) reach every value by its field name.
#include "app/core/config.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/dos/ascii_case.h"

bool config_parse(const uint8_t* data, size_t size, SetupRecord* setup, OptionsRecord* options) {
  if (data == nullptr || size < kConfigFileSize) return false;
  std::memcpy(setup, data, kSetupRecordSize);
  std::memcpy(options, data + kSetupRecordSize, kOptionsRecordSize);
  return true;
}

void config_serialise(const SetupRecord& setup, const OptionsRecord& options, uint8_t* out) {
  std::memcpy(out, &setup, kSetupRecordSize);
  std::memcpy(out + kSetupRecordSize, &options, kOptionsRecordSize);
}

// ---- The table ---------------------------------------------------------------

namespace {

constexpr uint32_t width_max(uint16_t size) {
  return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}

constexpr ConfigField value(const char* name, size_t offset, size_t size, ConfigKind kind) {
  ConfigField f{};
  f.name = name;
  f.offset = uint16_t(offset);
  f.size = uint16_t(size);
  f.kind = kind;
  f.count[0] = f.count[1] = 1;
  f.max = width_max(f.size);
  return f;
}

constexpr ConfigField ranged(const char* name, size_t offset, uint32_t min, uint32_t max) {
  ConfigField f = value(name, offset, 1, ConfigKind::number);
  f.min = min;
  f.max = max;
  return f;
}

constexpr ConfigField array1(const char* name, size_t offset, size_t size, ConfigKind kind,
                             size_t count) {
  ConfigField f = value(name, offset, size, kind);
  f.dims = 1;
  f.count[0] = uint16_t(count);
  f.stride[0] = uint16_t(size);
  return f;
}

constexpr ConfigField array2(const char* name, size_t offset, size_t size, ConfigKind kind,
                             size_t count0, size_t count1) {
  ConfigField f = value(name, offset, size, kind);
  f.dims = 2;
  f.count[0] = uint16_t(count0);
  f.count[1] = uint16_t(count1);
  f.stride[0] = uint16_t(size * count1);
  f.stride[1] = uint16_t(size);
  return f;
}

// A string field whose values the program compares as stored, always in upper case.
constexpr ConfigField upper_case(ConfigField f) {
  f.upper_case = true;
  return f;
}

constexpr ConfigField shell_member(const char* member, size_t member_offset, size_t size,
                                   ConfigKind kind) {
  ConfigField f = array1("shell_entries",
                         kSetupRecordSize + offsetof(OptionsRecord, shell_entries) + member_offset,
                         size, kind, 9);
  f.member = member;
  f.stride[0] = sizeof(ShellEntry);
  return f;
}

using K = ConfigKind;
using S = SetupRecord;
using O = OptionsRecord;

// Setup fields by member: string, character, number, reserved bytes.
#define S_STR(f) value(#f, offsetof(S, f), sizeof(S::f), K::string)
#define S_CHR(f) value(#f, offsetof(S, f), 1, K::character)
#define S_NUM(f) value(#f, offsetof(S, f), sizeof(S::f), K::number)
#define S_RES(f) value(#f, offsetof(S, f), sizeof(S::f), K::bytes)
#define S_ARR(f, k) array1(#f, offsetof(S, f), sizeof(S::f[0]), k, sizeof(S::f) / sizeof(S::f[0]))
#define O_OFF(f) (kSetupRecordSize + offsetof(O, f))
#define O_STR(f) value(#f, O_OFF(f), sizeof(O::f), K::string)
#define O_CHR(f) value(#f, O_OFF(f), 1, K::character)
#define O_NUM(f) value(#f, O_OFF(f), sizeof(O::f), K::number)
#define O_ARR(f, k) array1(#f, O_OFF(f), sizeof(O::f[0]), k, sizeof(O::f) / sizeof(O::f[0]))
#define SH(f, k) shell_member(#f, offsetof(ShellEntry, f), sizeof(ShellEntry::f), k)

constexpr ConfigField kFields[] = {
    S_STR(filedb_name),
    S_STR(filedb_dir),
    S_STR(catalog_name),
    S_STR(catalog_dir),
    S_STR(list_dir),
    S_STR(download_dir),
    S_STR(archive_dir),
    S_STR(qwk_dir),
    S_STR(archiver_dir),
    S_STR(work_dir),
    S_STR(reader_dir),
    S_STR(request_ext),
    S_STR(discard_list),
    S_RES(reserved_314),
    S_CHR(floppy_drive),
    S_NUM(completion_sound),
    S_CHR(usage_log),
    S_STR(duplicate_list),
    S_NUM(result_detail_pane),
    S_STR(label_template),
    S_CHR(request_format),
    S_ARR(source_names, K::string),
    S_ARR(keyword_list, K::string),
    upper_case(S_ARR(skip_extensions, K::string)),
    array2("keyword_pairs", offsetof(S, keyword_pairs), 10, K::string, 5, 2),
    S_ARR(stop_words, K::string),
    upper_case(S_ARR(source_list_format, K::string)),
    S_ARR(source_list_options, K::letters),
    ranged("exclude_month", offsetof(S, exclude_month), 1, 12),
    ranged("exclude_day", offsetof(S, exclude_day), 1, 31),
    S_NUM(exclude_year),
    S_NUM(backdrop_colour),
    S_CHR(use_2rex),
    S_CHR(viewer_mode),
    S_NUM(use_mouse),
    S_CHR(after_catalog),
    S_NUM(check_catalog),
    S_NUM(mouse_arrow_cursor),
    S_NUM(descript_width),
    S_CHR(show_clock),
    S_RES(reserved_1079),
    S_NUM(modem_cps),
    S_STR(added_list),
    S_STR(output_list_name),
    S_STR(rex_list_name),
    S_STR(report_name),
    S_STR(xref_ext),
    S_STR(analyze_name_1),
    S_STR(analyze_name_2),
    S_ARR(analyze_templates, K::string),
    S_NUM(list_title_colour),
    S_NUM(list_border_colour),
    S_NUM(list_border_type),
    S_NUM(list_text_colour),
    S_NUM(list_bar_colour),
    S_NUM(list_label_colour),
    S_NUM(dialog_border_colour),
    S_NUM(dialog_border_type),
    S_NUM(dialog_text_colour),
    S_NUM(entry_colour),
    S_NUM(entry_active_colour),
    S_NUM(prompt_border_colour),
    S_NUM(prompt_border_type),
    S_NUM(prompt_text_colour),
    S_NUM(prompt_bar_colour),
    S_NUM(prompt_hot_colour),
    S_RES(reserved_1432),
    S_NUM(tagwin_border_colour),
    S_NUM(tagwin_border_type),
    S_NUM(tagwin_text_colour),
    S_NUM(catalog_title_colour),
    S_NUM(catalog_border_colour),
    S_NUM(catalog_border_type),
    S_NUM(catalog_text_colour),
    S_NUM(arrow_colour),
    S_NUM(pick_border_colour),
    S_NUM(pick_border_type),
    S_NUM(pick_text_colour),
    S_NUM(pick_bar_colour),
    S_NUM(menu_border_colour),
    S_NUM(cga_snow),
    S_NUM(mono_colours),
    S_NUM(menu_border_type),
    S_NUM(menu_text_colour),
    S_NUM(menu_bar_colour),
    S_NUM(menu_hot_colour),
    // OptionsRecord
    O_NUM(use_ems),
    O_NUM(fill_no_update),
    O_NUM(fill_no_label),
    O_NUM(fill_verify),
    O_NUM(fill_mark),
    O_CHR(fill_drive),
    value("reserved_6", O_OFF(reserved_6), 1, K::bytes),
    O_ARR(custom_extensions, K::string),
    O_STR(fill_category),
    O_STR(default_category),
    O_NUM(archive_by_extension),
    ranged("archive_catalog", O_OFF(archive_catalog), 0, 3),
    O_ARR(label_templates, K::string),
    O_STR(volume_table_name),
    O_STR(archive_table_name),
    O_NUM(video_90col),
    O_NUM(video_ext_ok),
    ranged("video_lines", O_OFF(video_lines), 0, 60),
    O_ARR(area_labels, K::string),
    SH(title, K::string),
    SH(program, K::string),
    SH(directory, K::string),
    SH(parameters, K::string),
    SH(video_reset, K::character),
    SH(reserved_104, K::bytes),
    SH(swap_memory, K::character),
    SH(reserved_106, K::bytes),
    O_ARR(active_flags, K::string),
    O_NUM(full_recatalog),
    O_NUM(extract_descriptions),
    O_NUM(viewer_tag_window),
    O_NUM(scan_archives),
    O_STR(scan_dir),
    O_ARR(source_desc_indent, K::number),
    O_ARR(source_desc_width, K::number),
    O_STR(viewer_dir),
    O_STR(viewer_name),
    O_STR(user_dir),
    O_STR(xref_dir),
    O_ARR(conference_names, K::string),
    O_NUM(dup_check_length),
};

#undef S_STR
#undef S_CHR
#undef S_NUM
#undef S_RES
#undef S_ARR
#undef O_OFF
#undef O_STR
#undef O_CHR
#undef O_NUM
#undef O_ARR
#undef SH

// A parsed value name: base, up to two indexes (more are counted as bad), member.
struct NameParts {
  std::string_view base;
  int indexes = 0;
  uint32_t index[2] = {0, 0};
  std::string_view member;
  bool has_member = false;
};

bool ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Returns CFG_OK or the code for a malformed name.
int split_name(std::string_view name, NameParts* p) {
  size_t i = 0;
  while (i < name.size() && ident_char(name[i])) ++i;
  if (i == 0) return CFG_UNKNOWN_FIELD;
  p->base = name.substr(0, i);
  while (i < name.size() && name[i] == '[') {
    size_t j = i + 1;
    uint32_t n = 0;
    while (j < name.size() && name[j] >= '0' && name[j] <= '9' && j - i <= 5) {
      n = n * 10 + uint32_t(name[j] - '0');
      ++j;
    }
    if (j == i + 1 || j >= name.size() || name[j] != ']') return CFG_BAD_INDEX;
    if (p->indexes >= 2) return CFG_BAD_INDEX;
    p->index[p->indexes++] = n;
    i = j + 1;
  }
  if (i < name.size() && name[i] == '.') {
    size_t j = i + 1;
    while (j < name.size() && ident_char(name[j])) ++j;
    if (j == i + 1) return CFG_UNKNOWN_FIELD;
    p->member = name.substr(i + 1, j - i - 1);
    p->has_member = true;
    i = j;
  }
  return i == name.size() ? CFG_OK : CFG_UNKNOWN_FIELD;
}

ConfigRef make_ref(const ConfigField* f, uint16_t i0, uint16_t i1) {
  ConfigRef r{f, {i0, i1}, f->offset};
  if (f->dims >= 1) r.offset = uint16_t(r.offset + i0 * f->stride[0]);
  if (f->dims >= 2) r.offset = uint16_t(r.offset + i1 * f->stride[1]);
  return r;
}

// Appends every value of field f whose leading indexes are fixed as given.
void push_values(const ConfigField* f, int fixed, const uint32_t* idx,
                 std::vector<ConfigRef>* out) {
  uint16_t lo0 = fixed >= 1 ? uint16_t(idx[0]) : 0;
  uint16_t hi0 = f->dims >= 1 ? (fixed >= 1 ? uint16_t(idx[0] + 1) : f->count[0]) : 1;
  for (uint16_t a = lo0; a < hi0; ++a) {
    uint16_t lo1 = fixed >= 2 ? uint16_t(idx[1]) : 0;
    uint16_t hi1 = f->dims >= 2 ? (fixed >= 2 ? uint16_t(idx[1] + 1) : f->count[1]) : 1;
    for (uint16_t b = lo1; b < hi1; ++b) out->push_back(make_ref(f, a, b));
  }
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool printable(uint8_t c) {
  return c >= 0x20 && c < 0x7F;
}

// Bounded text output.
struct Out {
  char* buf;
  size_t size;
  size_t len = 0;
  void put(char c) {
    if (len + 1 < size) buf[len] = c;
    ++len;
  }
  void puts(const char* s) {
    while (*s) put(*s++);
  }
  void finish() {
    if (size > 0) buf[len < size ? len : size - 1] = '\0';
  }
};

// Escaped text of n bytes: a backslash is doubled unless the byte after it is
// printable and could not start an escape, so that paths stay readable.
void put_escaped(Out* o, const uint8_t* p, size_t n, char quote) {
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = p[i];
    if (c == '\\') {
      bool plain = i + 1 < n && printable(p[i + 1]) && p[i + 1] != '\\' && p[i + 1] != '"' &&
                   p[i + 1] != '\'' && p[i + 1] != 'x';
      o->puts(plain ? "\\" : "\\\\");
    } else if (c == uint8_t(quote)) {
      o->put('\\');
      o->put(char(c));
    } else if (printable(c)) {
      o->put(char(c));
    } else {
      o->put('\\');
      o->put('x');
      o->put(kHex[c >> 4]);
      o->put(kHex[c & 15]);
    }
  }
}

// Decodes the escapes of a text value into out (at most cap bytes). Returns
// CFG_OK or CFG_TOO_LONG; *len gets the decoded length.
int unescape(std::string_view t, char quote, uint8_t* out, size_t cap, size_t* len) {
  if (t.size() >= 2 && t.front() == quote && t.back() == quote) t = t.substr(1, t.size() - 2);
  size_t n = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    uint8_t c = uint8_t(t[i]);
    if (c == '\\' && i + 1 < t.size()) {
      char d = t[i + 1];
      if (d == '\\' || d == '"' || d == '\'') {
        c = uint8_t(d);
        ++i;
      } else if (d == 'x' && i + 3 < t.size() && is_hex(t[i + 2]) && is_hex(t[i + 3])) {
        c = uint8_t(hex_value(t[i + 2]) * 16 + hex_value(t[i + 3]));
        i += 3;
      }
    }
    if (n == cap) return CFG_TOO_LONG;
    out[n++] = c;
  }
  *len = n;
  return CFG_OK;
}

uint32_t read_number(const uint8_t* p, uint16_t size) {
  uint32_t v = 0;
  for (uint16_t i = size; i > 0; --i) v = (v << 8) | p[i - 1];
  return v;
}

int parse_number(std::string_view t, uint32_t min, uint32_t max, uint32_t* v) {
  if (!t.empty() && t.front() == '-') return t.size() > 1 ? CFG_OUT_OF_RANGE : CFG_BAD_VALUE;
  unsigned base = 10;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return CFG_BAD_VALUE;
  uint64_t n = 0;
  bool overflow = false;
  for (char c : t) {
    if (base == 16 ? !is_hex(c) : !(c >= '0' && c <= '9')) return CFG_BAD_VALUE;
    n = n * base + uint64_t(hex_value(c));
    if (n > 0xFFFFFFFFull) overflow = true, n = 0xFFFFFFFFull + 1;
  }
  if (overflow || n < min || n > max) return CFG_OUT_OF_RANGE;
  *v = uint32_t(n);
  return CFG_OK;
}

}  // namespace

std::span<const ConfigField> config_fields() {
  return kFields;
}

int config_select(std::string_view name, std::vector<ConfigRef>* refs) {
  refs->clear();
  if (name.empty()) {
    for (size_t i = 0; i < std::size(kFields); ++i) {
      const ConfigField* f = &kFields[i];
      if (f->member == nullptr) {
        push_values(f, 0, nullptr, refs);
        continue;
      }
      // The members of an array of structures: entry by entry.
      size_t end = i;
      while (end < std::size(kFields) && kFields[end].member != nullptr) ++end;
      for (uint16_t e = 0; e < f->count[0]; ++e)
        for (size_t m = i; m < end; ++m) refs->push_back(make_ref(&kFields[m], e, 0));
      i = end - 1;
    }
    return CFG_OK;
  }
  NameParts p;
  int rc = split_name(name, &p);
  if (rc != CFG_OK) return rc;
  const ConfigField* first = nullptr;
  for (const ConfigField& f : kFields)
    if (p.base == f.name) {
      first = &f;
      break;
    }
  if (first == nullptr) return CFG_UNKNOWN_FIELD;
  if (p.indexes > first->dims) return CFG_BAD_INDEX;
  for (int k = 0; k < p.indexes; ++k)
    if (p.index[k] >= first->count[k]) return CFG_BAD_INDEX;
  if (first->member == nullptr) {
    if (p.has_member) return CFG_UNKNOWN_FIELD;
    push_values(first, p.indexes, p.index, refs);
    return CFG_OK;
  }
  const ConfigField* end = std::end(kFields);
  const ConfigField* last = first;
  while (last != end && last->member != nullptr && p.base == last->name) ++last;
  if (p.has_member) {
    const ConfigField* m = first;
    while (m != last && p.member != m->member) ++m;
    if (m == last) return CFG_UNKNOWN_FIELD;
    first = m;
    last = m + 1;
  }
  uint16_t lo = p.indexes ? uint16_t(p.index[0]) : 0;
  uint16_t hi = p.indexes ? uint16_t(p.index[0] + 1) : first->count[0];
  for (uint16_t e = lo; e < hi; ++e)
    for (const ConfigField* m = first; m != last; ++m) refs->push_back(make_ref(m, e, 0));
  return CFG_OK;
}

int config_resolve(std::string_view name, ConfigRef* ref) {
  NameParts p;
  int rc = split_name(name, &p);
  if (rc != CFG_OK) return rc;
  std::vector<ConfigRef> refs;
  rc = config_select(name, &refs);
  if (rc != CFG_OK) return rc;
  const ConfigField* f = refs.front().field;
  if (p.indexes != f->dims || (f->member != nullptr && !p.has_member)) return CFG_NOT_A_VALUE;
  *ref = refs.front();
  return CFG_OK;
}

size_t config_value_name(const ConfigRef& ref, char* out, size_t out_size) {
  const ConfigField* f = ref.field;
  int n;
  if (f->member != nullptr)
    n = std::snprintf(out, out_size, "%s[%u].%s", f->name, unsigned(ref.index[0]), f->member);
  else if (f->dims == 2)
    n = std::snprintf(out, out_size, "%s[%u][%u]", f->name, unsigned(ref.index[0]),
                      unsigned(ref.index[1]));
  else if (f->dims == 1)
    n = std::snprintf(out, out_size, "%s[%u]", f->name, unsigned(ref.index[0]));
  else
    n = std::snprintf(out, out_size, "%s", f->name);
  return n < 0 ? 0 : size_t(n);
}

size_t config_format_value(const uint8_t* image, const ConfigRef& ref, char* out, size_t out_size) {
  const ConfigField* f = ref.field;
  const uint8_t* p = image + ref.offset;
  Out o{out, out_size};
  switch (f->kind) {
    case ConfigKind::number: {
      char num[16];
      std::snprintf(num, sizeof num, "%u", unsigned(read_number(p, f->size)));
      o.puts(num);
      break;
    }
    case ConfigKind::character:
      o.put('\'');
      put_escaped(&o, p, 1, '\'');
      o.put('\'');
      break;
    case ConfigKind::string:
    case ConfigKind::letters: {
      size_t n = 0;
      if (f->kind == ConfigKind::string) {
        while (n < f->size && p[n] != 0) ++n;
      } else {
        n = f->size;
        while (n > 0 && p[n - 1] == 0) --n;
      }
      o.put('"');
      put_escaped(&o, p, n, '"');
      o.put('"');
      break;
    }
    case ConfigKind::bytes:
      for (uint16_t i = 0; i < f->size; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", unsigned(p[i]));
        o.puts(hex);
      }
      break;
  }
  o.finish();
  return o.len;
}

int config_assign_value(uint8_t* image, const ConfigRef& ref, std::string_view text) {
  const ConfigField* f = ref.field;
  uint8_t* p = image + ref.offset;
  std::array<uint8_t, 256> buf{};
  size_t n = 0;
  switch (f->kind) {
    case ConfigKind::number: {
      uint32_t v = 0;
      int rc = parse_number(text, f->min, f->max, &v);
      if (rc != CFG_OK) return rc;
      for (uint16_t i = 0; i < f->size; ++i) p[i] = uint8_t(v >> (8 * i));
      return CFG_OK;
    }
    case ConfigKind::character: {
      int rc = unescape(text, '\'', buf.data(), 1, &n);
      if (rc != CFG_OK) return rc;
      if (n != 1) return CFG_BAD_VALUE;
      p[0] = buf[0];
      return CFG_OK;
    }
    case ConfigKind::string:
    case ConfigKind::letters: {
      size_t cap = f->kind == ConfigKind::string ? f->size - 1u : f->size;
      int rc = unescape(text, '"', buf.data(), cap, &n);
      if (rc != CFG_OK) return rc;
      if (f->kind == ConfigKind::string && std::memchr(buf.data(), 0, n) != nullptr)
        return CFG_BAD_VALUE;
      if (f->upper_case) {
        for (size_t i = 0; i < n; ++i) buf[i] = uint8_t(ascii_upper(char(buf[i])));
      }
      std::memset(p, 0, f->size);
      std::memcpy(p, buf.data(), n);
      return CFG_OK;
    }
    case ConfigKind::bytes: {
      for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
          ++i;
          continue;
        }
        if (i + 1 >= text.size() || !is_hex(text[i]) || !is_hex(text[i + 1])) return CFG_BAD_VALUE;
        if (n == f->size) return CFG_TOO_LONG;
        buf[n++] = uint8_t(hex_value(text[i]) * 16 + hex_value(text[i + 1]));
        i += 2;
      }
      std::memset(p, 0, f->size);
      std::memcpy(p, buf.data(), n);
      return CFG_OK;
    }
  }
  return CFG_BAD_VALUE;
}

const char* config_result_text(int code) {
  switch (code) {
    case CFG_OK:
      return "ok";
    case CFG_UNKNOWN_FIELD:
      return "unknown field";
    case CFG_BAD_INDEX:
      return "bad or missing index";
    case CFG_BAD_VALUE:
      return "not a valid value for this field";
    case CFG_TOO_LONG:
      return "value too long for this field";
    case CFG_OUT_OF_RANGE:
      return "number out of range for this field";
    case CFG_NOT_A_VALUE:
      return "names more than one value (give every index and member)";
  }
  return "error";
}
