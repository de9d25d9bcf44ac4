#include "companions/db_export.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/core/config.h"
#include "engine/btree.h"
#include "engine/db.h"
#include "engine/record_stream.h"
#include "platform/kit/cp437.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

// ---- Output ------------------------------------------------------------------

// The UTF-8 form of every CP437 byte.
struct Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<uint8_t, 256> length{};
  Utf8Table() {
    for (int c = 0; c < 256; ++c) {
      if (c < 0x20 || c == 0x7F) {
        bytes[c][0] = static_cast<char>(c);
        length[c] = 1;
      } else {
        length[c] = static_cast<uint8_t>(cp437_to_utf8(static_cast<uint8_t>(c), bytes[c].data()));
      }
    }
  }
};
const Utf8Table kUtf8;

class Out {
 public:
  explicit Out(FILE* f, size_t reserve = kFlushAt + 4096) : file_(f) { buf_.reserve(reserve); }
  ~Out() { flush(); }
  void put(char c) { buf_.push_back(c); }
  void put(std::string_view s) { buf_.insert(buf_.end(), s.begin(), s.end()); }
  void number(uint64_t v) {
    char tmp[24];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    buf_.insert(buf_.end(), tmp, r.ptr);
  }
  // CP437 text as UTF-8, unquoted.
  void text(std::string_view s) {
    for (unsigned char c : s) {
      if (c < 0x80) {
        buf_.push_back(static_cast<char>(c));
      } else {
        buf_.insert(buf_.end(), kUtf8.bytes[c].data(), kUtf8.bytes[c].data() + kUtf8.length[c]);
      }
    }
  }
  void row_done() {
    if (buf_.size() >= kFlushAt) flush();
  }
  // The bytes gathered so far, taken out (for an Out without a file).
  std::string take() {
    std::string s(buf_.begin(), buf_.end());
    buf_.clear();
    return s;
  }
  void flush() {
    if (!buf_.empty() && file_) std::fwrite(buf_.data(), 1, buf_.size(), file_);
    buf_.clear();
  }

 private:
  static constexpr size_t kFlushAt = 1 << 20;
  FILE* file_;
  std::vector<char> buf_;
};

// ---- Values of a row ---------------------------------------------------------

enum class ValueKind { text, number, list_text, list_number, null };

// One column's value: a CP437 text, a number, or a list (the sources).
struct Value {
  ValueKind kind = ValueKind::null;
  std::string_view text;
  uint64_t number = 0;
  const std::vector<std::string_view>* list = nullptr;
  const std::vector<uint64_t>* numbers = nullptr;
};

class RowWriter {
 public:
  RowWriter(Out* out, ExportFormat format, std::vector<const char*> columns)
      : out_(out), format_(format), columns_(std::move(columns)) {
    // The JSON keys, escaped once: the field names of an unknown record file are
    // outside input.
    for (const char* c : columns_) {
      Out key(nullptr, 64);
      Out* real = out_;
      out_ = &key;
      json_text(c);
      out_->put(':');
      json_keys_.push_back(key.take());
      out_ = real;
    }
  }

  void header() {
    if (format_ != ExportFormat::csv) return;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (i) out_->put(',');
      csv_text(columns_[i]);
    }
    out_->put("\r\n");
  }

  void row(const Value* values) {
    if (format_ == ExportFormat::csv) {
      for (size_t i = 0; i < columns_.size(); ++i) {
        if (i) out_->put(',');
        csv_value(values[i]);
      }
      out_->put("\r\n");
    } else {
      out_->put('{');
      for (size_t i = 0; i < columns_.size(); ++i) {
        if (i) out_->put(',');
        out_->put(json_keys_[i]);
        json_value(values[i]);
      }
      out_->put("}\n");
    }
    out_->row_done();
  }

 private:
  static bool csv_needs_quotes(std::string_view s) {
    for (char c : s)
      if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
  }
  void csv_text(std::string_view s) {
    if (!csv_needs_quotes(s)) {
      out_->text(s);
      return;
    }
    out_->put('"');
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '"') continue;
      out_->text(s.substr(start, i + 1 - start));
      out_->put('"');
      start = i + 1;
    }
    out_->text(s.substr(start));
    out_->put('"');
  }
  void csv_value(const Value& v) {
    switch (v.kind) {
      case ValueKind::text: csv_text(v.text); break;
      case ValueKind::number: out_->number(v.number); break;
      case ValueKind::list_text: {
        std::string joined;
        for (size_t i = 0; i < v.list->size(); ++i) {
          if (i) joined += ';';
          joined += (*v.list)[i];
        }
        csv_text(joined);
        break;
      }
      case ValueKind::list_number:
        for (size_t i = 0; i < v.numbers->size(); ++i) {
          if (i) out_->put(';');
          out_->number((*v.numbers)[i]);
        }
        break;
      case ValueKind::null: break;
    }
  }
  void json_text(std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    out_->put('"');
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) continue;
      out_->text(s.substr(start, i - start));
      start = i + 1;
      switch (c) {
        case '"': out_->put("\\\""); break;
        case '\\': out_->put("\\\\"); break;
        case '\n': out_->put("\\n"); break;
        case '\r': out_->put("\\r"); break;
        case '\t': out_->put("\\t"); break;
        default: {
          char u[7] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15], 0};
          out_->put(std::string_view(u, 6));
        }
      }
    }
    out_->text(s.substr(start));
    out_->put('"');
  }
  void json_value(const Value& v) {
    switch (v.kind) {
      case ValueKind::text: json_text(v.text); break;
      case ValueKind::number: out_->number(v.number); break;
      case ValueKind::list_text:
        out_->put('[');
        for (size_t i = 0; i < v.list->size(); ++i) {
          if (i) out_->put(',');
          json_text((*v.list)[i]);
        }
        out_->put(']');
        break;
      case ValueKind::list_number:
        out_->put('[');
        for (size_t i = 0; i < v.numbers->size(); ++i) {
          if (i) out_->put(',');
          out_->number((*v.numbers)[i]);
        }
        out_->put(']');
        break;
      case ValueKind::null: out_->put("null"); break;
    }
  }

  Out* out_;
  ExportFormat format_;
  std::vector<const char*> columns_;
  std::vector<std::string> json_keys_;
};

Value text_value(std::string_view s) {
  Value v;
  v.kind = ValueKind::text;
  v.text = s;
  return v;
}
Value number_value(uint64_t n) {
  Value v;
  v.kind = ValueKind::number;
  v.number = n;
  return v;
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The columns a file stamp gives, with the texts they point at kept in `store`.
struct StampColumns {
  char date[16];
  char name[64];
  Value values[4];  // date, extension, conference, size
};

// Fills the stamp's four columns and the full name; false when it is damaged.
bool decode_stamp(const char* packed, std::string_view stored_name, StampColumns* c) {
  FileStamp s{};
  if (stamp_unpack(packed, &s) != 1) {
    for (Value& v : c->values) v = Value{};
    c->name[0] = '\0';
    return false;
  }
  std::snprintf(c->date, sizeof c->date, "%04u-%02u-%02u", 1980u + s.year, unsigned(s.month), unsigned(s.day));
  ext_join_name(stored_name, s.ext_code, c->name, sizeof c->name);
  c->values[0] = text_value(c->date);
  c->values[1] = text_value(ext_name(s.ext_code));
  c->values[2] = number_value(s.conference);
  c->values[3] = number_value(s.size);
  return true;
}

// The sources of a set, in source order.
struct SourceList {
  std::vector<std::string_view> names;
  std::vector<uint64_t> numbers;
  std::array<std::string, 16> number_text;
  SourceList() {
    for (int i = 0; i < 16; ++i) number_text[i] = std::to_string(i);
  }
};

Value sources_value(const char* packed, const ExportSources& sources, SourceList* list, bool* damaged) {
  uint16_t set = 0;
  if (unpack_source_set(packed, &set) != 1) {
    *damaged = true;
    return Value{};
  }
  list->names.clear();
  list->numbers.clear();
  for (int src = 0; src < SOURCE_COUNT; ++src) {
    if (!(set & source_bit(src))) continue;
    if (sources.named)
      list->names.emplace_back(sources.names[src].empty() ? std::string_view(list->number_text[src])
                                                          : std::string_view(sources.names[src]));
    else
      list->numbers.push_back(static_cast<uint64_t>(src));
  }
  Value v;
  if (sources.named) {
    v.kind = ValueKind::list_text;
    v.list = &list->names;
  } else {
    v.kind = ValueKind::list_number;
    v.numbers = &list->numbers;
  }
  return v;
}

void stopped(ExportResult* result, int rc, const RecordStream& rs) {
  if (rc == RSTREAM_ERROR) {
    result->read_failed = true;
    result->message = "reading the record file failed";
  } else if (rc == RSTREAM_DAMAGED) {
    result->read_failed = true;
    char text[96];
    std::snprintf(text, sizeof text, "the record area is damaged after offset %u",
                  static_cast<unsigned>(rs.buffer_start + rs.pos));
    result->message = text;
  }
}

// ---- The tables ----------------------------------------------------------------

void export_files(RecordStream& rs, RowWriter& w, const ExportSources& sources, ExportResult* r) {
  StampColumns st;
  SourceList list;
  Value v[8];
  int rc;
  while ((rc = record_stream_next(&rs)) == RSTREAM_RECORD) {
    const char* const* f = rs.fields.data();
    bool damaged = !decode_stamp(f[2], f[1], &st);
    v[0] = text_value(f[0]);
    v[1] = text_value(f[1]);
    v[2] = damaged ? Value{} : text_value(st.name);
    for (int i = 0; i < 4; ++i) v[3 + i] = st.values[i];
    v[7] = sources_value(f[3], sources, &list, &damaged);
    w.row(v);
    ++r->rows;
    if (damaged) ++r->damaged;
  }
  stopped(r, rc, rs);
}

void export_catalog(RecordStream& rs, RowWriter& w, ExportResult* r) {
  StampColumns st;
  Value v[11];
  int rc;
  while ((rc = record_stream_next(&rs)) == RSTREAM_RECORD) {
    const char* const* f = rs.fields.data();
    bool damaged = !decode_stamp(f[2], f[0], &st);
    std::string_view volume(f[1]);
    std::string_view label = volume.substr(0, std::min<size_t>(volume.size(), 11));
    v[0] = text_value(f[0]);
    v[1] = damaged ? Value{} : text_value(st.name);
    v[2] = text_value(trim_right(label));
    v[3] = text_value(volume.substr(label.size()));
    for (int i = 0; i < 4; ++i) v[4 + i] = st.values[i];
    v[8] = text_value(f[3]);
    v[9] = text_value(f[4]);
    v[10] = text_value(f[5]);
    w.row(v);
    ++r->rows;
    if (damaged) ++r->damaged;
  }
  stopped(r, rc, rs);
}

void export_volumes(RecordStream& rs, RowWriter& w, ExportResult* r) {
  Value v[11];
  char date[16], serial[16], drive[1];
  int rc;
  while ((rc = record_stream_next(&rs)) == RSTREAM_RECORD) {
    const char* const* f = rs.fields.data();
    bool damaged = false;
    v[0] = text_value(trim_right(f[0]));
    v[1] = text_value(f[1]);
    v[2] = text_value(f[2]);
    uint32_t stored = 0;
    if (disk_number_from_text(f[3], &stored) == 1 && stored <= 999999999u) {
      v[3] = number_value(999999999u - stored);
    } else {
      v[3] = Value{};
      damaged = true;
    }
    VolumeStats vs{};
    if (volstats_unpack(f[4], &vs) == 1) {
      drive[0] = vs.drive;
      v[4] = text_value(std::string_view(drive, vs.drive ? 1 : 0));
      v[5] = number_value(vs.bytes_used);
      v[6] = number_value(vs.files);
      std::snprintf(date, sizeof date, "%04u-%02u-%02u", unsigned(vs.year), unsigned(vs.month), unsigned(vs.day));
      v[7] = text_value(date);
    } else {
      v[4] = v[5] = v[6] = v[7] = Value{};
      damaged = true;
    }
    v[8] = text_value(f[5]);
    uint32_t disk = 0;
    if (disk_number_from_text(f[6], &disk) == 1) {
      v[9] = number_value(disk);
    } else {
      v[9] = Value{};
      damaged = true;
    }
    uint32_t n = 0;
    if (std::strcmp(f[7], "?") == 0) {
      v[10] = Value{};
    } else if (unpack_u32(f[7], &n) == 1) {
      std::snprintf(serial, sizeof serial, "%04X-%04X", n >> 16, n & 0xFFFF);
      v[10] = text_value(serial);
    } else {
      v[10] = Value{};
      damaged = true;
    }
    w.row(v);
    ++r->rows;
    if (damaged) ++r->damaged;
  }
  stopped(r, rc, rs);
}

void export_archives(RecordStream& rs, RowWriter& w, ExportResult* r) {
  StampColumns st;
  Value v[10];
  char crc[16];
  int rc;
  while ((rc = record_stream_next(&rs)) == RSTREAM_RECORD) {
    const char* const* f = rs.fields.data();
    bool damaged = !decode_stamp(f[2], f[0], &st);
    v[0] = text_value(f[0]);
    v[1] = damaged ? Value{} : text_value(st.name);
    uint32_t value = 0;
    if (crc_from_text(f[1], &value) == 1) {
      std::snprintf(crc, sizeof crc, "%08X", value);
      v[2] = text_value(crc);
    } else {
      v[2] = Value{};
      damaged = true;
    }
    for (int i = 0; i < 4; ++i) v[3 + i] = st.values[i];
    uint32_t disk = 0;
    if (unpack_u32(f[3], &disk) == 1) {
      v[7] = number_value(disk);
    } else {
      v[7] = Value{};
      damaged = true;
    }
    v[8] = text_value(f[4]);
    uint32_t code = 0;
    if (disk_number_from_text(f[5], &code) == 1 && code <= EXT_CODE_MAX) {
      v[9] = text_value(ext_name(static_cast<int>(code)));
    } else {
      v[9] = Value{};
      damaged = true;
    }
    w.row(v);
    ++r->rows;
    if (damaged) ++r->damaged;
  }
  stopped(r, rc, rs);
}

void export_plain(RecordStream& rs, RowWriter& w, ExportResult* r) {
  std::vector<Value> v(rs.field_count);
  int rc;
  while ((rc = record_stream_next(&rs)) == RSTREAM_RECORD) {
    for (size_t i = 0; i < rs.field_count; ++i) v[i] = text_value(rs.fields[i]);
    w.row(v.data());
    ++r->rows;
  }
  stopped(r, rc, rs);
}

}  // namespace

void export_sources_from_config(const unsigned char* image, size_t size, ExportSources* sources) {
  *sources = ExportSources{};
  if (size < kConfigFileSize) return;
  SetupRecord setup;
  std::memcpy(&setup, image, sizeof setup);
  sources->named = true;
  sources->names[0] = "UNKNOWN";
  for (int i = 0; i < 15; ++i) {
    std::string_view name(setup.source_names[i], strnlen(setup.source_names[i], sizeof setup.source_names[i]));
    if (name.empty()) break;
    sources->names[i + 1] = std::string(trim_right(name));
  }
}

bool export_records(const char* dos_base, ExportFormat format, const ExportSources& sources, FILE* out,
                    ExportResult* result) {
  *result = ExportResult{};
  char rec[DB_PATH_MAX + 1], idx[DB_PATH_MAX + 1];
  if (db_paths(dos_base, rec, sizeof rec, idx, sizeof idx) < 0) {
    result->message = "not a database name";
    return false;
  }
  RecordStream rs;
  if (record_stream_open(&rs, rec) != 1) {
    result->message = "the record file cannot be opened or its header is damaged";
    return false;
  }
  Out o(out);
  const int table = table_by_fields(rs.field_names.data());
  switch (table) {
    case TABLE_FILES: {
      RowWriter w(&o, format, {"description", "filename", "name", "date", "extension", "conference", "size", "sources"});
      w.header();
      export_files(rs, w, sources, result);
      break;
    }
    case TABLE_CATALOG: {
      RowWriter w(&o, format, {"filename", "name", "volume", "directory", "date", "extension", "conference", "size",
                               "rating", "group", "comment"});
      w.header();
      export_catalog(rs, w, result);
      break;
    }
    case TABLE_VOLUMES: {
      RowWriter w(&o, format, {"volume", "quarn_name", "category", "free_bytes", "drive", "bytes_used", "files",
                               "catalogued", "comment", "disk_number", "serial"});
      w.header();
      export_volumes(rs, w, result);
      break;
    }
    case TABLE_ARCHIVES: {
      RowWriter w(&o, format, {"filename", "name", "crc", "date", "extension", "conference", "size", "disk_number",
                               "archive", "archive_extension"});
      w.header();
      export_archives(rs, w, result);
      break;
    }
    default: {
      RowWriter w(&o, format, std::vector<const char*>(rs.field_names.begin(), rs.field_names.end() - 1));
      w.header();
      export_plain(rs, w, result);
      break;
    }
  }
  result->damaged += rs.short_records;
  record_stream_close(&rs);
  return true;
}

bool export_delete_list(const char* dos_path, ExportFormat format, FILE* out, ExportResult* result) {
  *result = ExportResult{};
  BtCursor* cursor = bt_open(dos_path, nullptr);
  if (!cursor) {
    result->message = "the delete list cannot be opened";
    return false;
  }
  Out o(out);
  RowWriter w(&o, format, {"filename"});
  w.header();
  std::vector<char> key(static_cast<size_t>(bt_key_limit(cursor)) + 1);
  uint32_t address = 0;
  int rc = bt_first(cursor, &address);
  for (; rc == 1; rc = bt_next(cursor, &address)) {
    int length = 0;
    if (bt_key_length(cursor, &length) != 1 || length < 0 || static_cast<size_t>(length) >= key.size()) {
      rc = -1;
      break;
    }
    bt_key(cursor, key.data(), static_cast<int>(key.size()));
    Value v = text_value(std::string_view(key.data(), static_cast<size_t>(length)));
    w.row(&v);
    ++result->rows;
  }
  // An empty list reports that it is empty; anything else than the end is a failure.
  if (rc == -1 && !(result->rows == 0 && bt_error_class == BT_ERR_EMPTY)) {
    result->read_failed = true;
    result->message = "reading the delete list failed";
  }
  bt_close(cursor);
  return true;
}
