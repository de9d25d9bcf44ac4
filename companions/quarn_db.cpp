// quarn-db: the database tool. Shows a database's fields, indexes and records
// (packed values decoded), checks it, and rebuilds its index file from its record
// file. See docs/quarn-db.md.
//
//   quarn-db fields  PATH
//   quarn-db indexes PATH
//   quarn-db dump    PATH [INDEX]     records in that index's order, else file order
//   quarn-db check   PATH             exit status 0 only when nothing is wrong
//   quarn-db rebuild PATH             a new index file, then a check
//   quarn-db export  PATH --csv|--json [--config FILE]
//                                     every record decoded (companions/db_export.h)
//
// PATH is the host path of the database: its record file, its index file or the
// base path without extension. The tool works through the DOS layer with drive C:
// standing for the folder that holds the database.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "companions/db_export.h"
#include "engine/btree.h"
#include "engine/db.h"
#include "engine/db_check.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "quarn_version.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

const char kUsage[] =
    "usage: quarn-db fields|indexes|check|rebuild PATH\n"
    "       quarn-db dump PATH [INDEX]\n"
    "       quarn-db export PATH --csv|--json [--config FILE]\n"
    "       quarn-db --help | --version\n"
    "PATH is the database's record file, index file or base path (for export\n"
    "also a delete list NAME.DEL). export writes every record with its values\n"
    "decoded to standard output, as CSV or as JSON Lines; source sets are named\n"
    "from FILE, else from ./quarn.cfg or the first quarn.cfg in the folders above\n"
    "the database, else given as numbers.\n";

void usage() { std::fputs(kUsage, stderr); }

// Installs drive C: as the folder of the host path and gives the DOS base path.
bool locate(const std::string& host, std::string* base, bool keep_del = false) {
  std::string dir = ".", name = host;
  size_t slash = host.rfind('/');
  if (slash != std::string::npos) {
    dir = slash == 0 ? "/" : host.substr(0, slash);
    name = host.substr(slash + 1);
  }
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".DB" || ext == ".IDX") name.erase(dot);
    if (keep_del && ext != ".DEL") keep_del = false;
  } else {
    keep_del = false;
  }
  DriveTable table;
  drives_default(dir, &table);
  if (dos_install_drives(table) != DOS_OK) {
    std::fprintf(stderr, "quarn-db: %s: the folder cannot be used\n", dir.c_str());
    return false;
  }
  *base = "C:\\" + name;
  char rec[DB_PATH_MAX + 1], idx[DB_PATH_MAX + 1];
  if (keep_del) {
    char canonical[DB_PATH_MAX + 1];
    if (dos_truename(base->c_str(), canonical, sizeof canonical) != DOS_OK) {
      std::fprintf(stderr, "quarn-db: %s: not a delete list name (8.3 names only)\n", host.c_str());
      return false;
    }
    return true;
  }
  if (name.empty() || db_paths(base->c_str(), rec, sizeof rec, idx, sizeof idx) < 0) {
    std::fprintf(stderr, "quarn-db: %s: not a database name (8.3 names only)\n", host.c_str());
    return false;
  }
  return true;
}

std::string quoted(const char* s) {
  std::string out = "\"";
  char hex[8];
  for (; *s; ++s) {
    auto c = static_cast<unsigned char>(*s);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

const char* kind_name(FieldKind k) {
  switch (k) {
    case FIELD_STAMP: return "file stamp";
    case FIELD_SOURCE_SET: return "source set";
    case FIELD_VOLSTATS: return "volume statistics";
    case FIELD_U32: return "number (4 bytes)";
    case FIELD_SERIAL: return "serial number";
    default: return "text";
  }
}

std::string decode(FieldKind kind, const char* v) {
  char buf[200];
  switch (kind) {
    case FIELD_STAMP: {
      FileStamp s{};
      if (stamp_unpack(v, &s) != 1) break;
      std::snprintf(buf, sizeof buf, "date %04d-%02u-%02u, extension %s (code %u), conference %u, size %u",
                    1980 + s.year, s.month, s.day, s.ext_code ? ext_name(s.ext_code) : "none", s.ext_code,
                    s.conference, s.size);
      return buf;
    }
    case FIELD_SOURCE_SET: {
      uint16_t set = 0;
      if (unpack_source_set(v, &set) != 1) break;
      std::string out = "sources";
      bool any = false;
      for (int src = 0; src < SOURCE_COUNT; ++src)
        if (set & source_bit(src)) {
          out += (any ? ", " : " ") + std::to_string(src);
          any = true;
        }
      if (!any) out += " none";
      std::snprintf(buf, sizeof buf, " (0x%04X)", set);
      return out + buf;
    }
    case FIELD_VOLSTATS: {
      VolumeStats st{};
      if (volstats_unpack(v, &st) != 1) break;
      char drive = st.drive >= 0x20 && st.drive < 0x7F ? st.drive : '?';
      std::snprintf(buf, sizeof buf, "drive %c, %u bytes used, %u files, catalogued %04u-%02u-%02u", drive,
                    st.bytes_used, st.files, st.year, st.month, st.day);
      return buf;
    }
    case FIELD_U32: {
      uint32_t n = 0;
      if (unpack_u32(v, &n) != 1) break;
      return std::to_string(n);
    }
    case FIELD_SERIAL: {
      if (std::strcmp(v, "?") == 0) return "? (not known)";
      uint32_t n = 0;
      if (unpack_u32(v, &n) != 1) break;
      std::snprintf(buf, sizeof buf, "%04X-%04X", n >> 16, n & 0xFFFF);
      return buf;
    }
    default: return quoted(v);
  }
  return "damaged packed value " + quoted(v);
}

int count_of(const char* const* list) {
  int n = 0;
  while (list && list[n]) ++n;
  return n;
}

int cmd_fields(Database* db) {
  const char* const* f = db_field_names(db);
  int table = table_by_fields(f);
  int n = count_of(f);
  std::printf("%s: %d fields%s%s\n", db_record_path(db), n, table >= 0 ? ", the " : "",
              table >= 0 ? table_def(static_cast<TableId>(table)).label : "");
  for (int i = 0; i < n; ++i)
    std::printf("%3d  %-16s %s\n", i, f[i],
                table >= 0 ? kind_name(table_def(static_cast<TableId>(table)).kinds[i]) : "text");
  return 0;
}

int cmd_indexes(Database* db) {
  if (!db_has_index_file(db)) std::printf("no usable index file: only \"%s\"\n", kPhysicalIndex);
  std::vector<std::string> names;
  for (const char* const* n = db_index_names(db); n && *n; ++n) names.push_back(*n);
  for (const std::string& name : names) {
    DbIndex* ix = db_index(db, name.c_str());
    std::string keys;
    for (const char* const* k = db_key_fields(db, ix); k && *k; ++k) keys += std::string(keys.empty() ? "" : ", ") + *k;
    std::printf("%3d  %-16s %s\n", db_index_number(db, ix), name.c_str(),
                db_index_number(db, ix) == 0 ? "(file order, all fields)" : keys.c_str());
  }
  return 0;
}

int cmd_dump(Database* db, const char* index_name) {
  DbIndex* ix = db_index(db, index_name ? index_name : kPhysicalIndex);
  if (!ix) {
    std::fprintf(stderr, "quarn-db: no index \"%s\" (error %d)\n", index_name, db_error);
    return 2;
  }
  const char* const* names = db_field_names(db);
  int n = count_of(names);
  int table = table_by_fields(names);
  std::vector<std::string> field_names(names, names + n);
  std::vector<const char*> fields(static_cast<size_t>(n) + 1);
  long count = 0;
  int r = db_first(db, ix);
  for (; r == 1; r = db_next(db, ix), ++count) {
    if (count >= 50000000) {
      std::fprintf(stderr, "quarn-db: stopped after %ld records: the index may loop, run check\n", count);
      return 1;
    }
    uint32_t addr = 0;
    int length = 0;
    db_record_address(db, ix, &addr);
    if (db_record_length(db, ix, &length) != 1 || length <= 0) break;
    std::vector<char> buf(static_cast<size_t>(length) + 1);
    if (db_read(db, ix, fields.data(), buf.data(), buf.size()) != 1) break;
    std::printf("record at %u\n", addr);
    for (int i = 0; i < n; ++i) {
      FieldKind kind = table >= 0 ? table_def(static_cast<TableId>(table)).kinds[i] : FIELD_TEXT;
      std::printf("  %-16s %s\n", field_names[static_cast<size_t>(i)].c_str(),
                  fields[static_cast<size_t>(i)] ? decode(kind, fields[static_cast<size_t>(i)]).c_str() : "(missing)");
    }
  }
  std::printf("%ld records\n", count);
  if (r == -1) {
    std::fprintf(stderr, "quarn-db: reading stopped with error %d\n", db_error);
    return 1;
  }
  return 0;
}

// The program's change marker beside the table (tables/tables.h): the table is
// open in the program now, or the program ended while it changed it.
void note_marker(const std::string& base) {
  unsigned attr = 0;
  std::string marker = base + ".OPN";
  if (dos_get_attr(marker.c_str(), &attr) != DOS_OK) return;
  std::printf("%s.OPN is there: the program has the table open, or it ended while it changed the table; "
              "its next start repairs it (as rebuild does, cutting a torn record off the end)\n",
              base.substr(3).c_str());
}

int cmd_check(const std::string& base) {
  note_marker(base);
  std::string report;
  int problems = db_check(base.c_str(), &report, 200);
  std::fputs(report.c_str(), stdout);
  if (problems == 0)
    std::printf("no problems found\n");
  else
    std::printf("%d problem%s found\n", problems, problems == 1 ? "" : "s");
  return problems == 0 ? 0 : 1;
}

int cmd_rebuild(const std::string& base) {
  std::vector<DbIndexDef> fallback;
  int page_size = 0;
  Database* db = db_open(base.c_str());
  if (db) {
    int table = table_by_fields(db_field_names(db));
    if (table >= 0) {
      const TableDef& def = table_def(static_cast<TableId>(table));
      for (int i = 0; i < def.index_count; ++i) {
        DbIndexDef d{def.indexes[i].name, {}};
        for (int k = 0; def.indexes[i].keys[k]; ++k) d.keys.push_back(def.indexes[i].keys[k]);
        fallback.push_back(d);
      }
      page_size = def.page_size ? def.page_size : 512;
      if (db_has_index_file(db)) page_size = 0;  // keep the file's own
    }
    db_close(db);
  }
  std::string report;
  int r = db_rebuild(base.c_str(), fallback, page_size, &report);
  std::fputs(report.c_str(), stdout);
  int checked = cmd_check(base);
  return r == 1 && checked == 0 ? 0 : 1;
}

// The home's quarn.cfg for the source names: the one given, else ./quarn.cfg,
// else the first one in the database's folder or a folder above it.
bool read_config_bytes(const std::string& path, std::vector<unsigned char>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->assign(kConfigFileSize, 0);
  size_t n = std::fread(bytes->data(), 1, bytes->size(), f);
  std::fclose(f);
  bytes->resize(n);
  return n == kConfigFileSize;
}

bool find_sources(const std::string& db_host, const char* given, ExportSources* sources) {
  std::vector<unsigned char> bytes;
  if (given) {
    if (!read_config_bytes(given, &bytes)) {
      std::fprintf(stderr, "quarn-db: %s: not a readable quarn.cfg of %zu bytes\n", given, kConfigFileSize);
      return false;
    }
    export_sources_from_config(bytes.data(), bytes.size(), sources);
    return true;
  }
  std::vector<std::string> candidates = {"quarn.cfg"};
  char real[4096];
  std::string dir = db_host.substr(0, db_host.rfind('/') == std::string::npos ? 0 : db_host.rfind('/'));
  if (dir.empty()) dir = db_host[0] == '/' ? "/" : ".";
  if (::realpath(dir.c_str(), real)) {
    std::string d = real;
    for (;;) {
      candidates.push_back((d == "/" ? "" : d) + "/quarn.cfg");
      if (d == "/") break;
      size_t slash = d.rfind('/');
      d = slash == 0 ? "/" : d.substr(0, slash);
    }
  }
  for (const std::string& c : candidates)
    if (read_config_bytes(c, &bytes)) {
      export_sources_from_config(bytes.data(), bytes.size(), sources);
      return true;
    }
  *sources = ExportSources{};
  return true;
}

int cmd_export(int argc, char** argv) {
  const char* host = argv[2];
  const char* config = nullptr;
  int format = -1;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--csv") == 0 && format < 0) {
      format = int(ExportFormat::csv);
    } else if (std::strcmp(argv[i], "--json") == 0 && format < 0) {
      format = int(ExportFormat::json);
    } else if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc && !config) {
      config = argv[++i];
    } else {
      usage();
      return 2;
    }
  }
  if (format < 0) {
    usage();
    return 2;
  }
  std::string base;
  if (!locate(host, &base, true)) return 2;
  ExportSources sources;
  if (!find_sources(host, config, &sources)) return 2;
  if (db_init(4, 2048) < 0) {
    std::fprintf(stderr, "quarn-db: the page cache cannot be made\n");
    return 2;
  }
  bt_add_buffers(20);
  ExportResult result;
  const bool del = base.size() > 4 && base.compare(base.size() - 4, 4, ".DEL") == 0;
  bool opened = del ? export_delete_list(base.c_str(), ExportFormat(format), stdout, &result)
                    : export_records(base.c_str(), ExportFormat(format), sources, stdout, &result);
  db_shutdown();
  if (!opened) {
    std::fprintf(stderr, "quarn-db: %s: %s\n", host, result.message.c_str());
    return 2;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quarn-db: writing the export failed\n");
    return 1;
  }
  int status = 0;
  if (result.read_failed) {
    std::fprintf(stderr, "quarn-db: %s: %s; %lu records exported\n", host, result.message.c_str(), result.rows);
    status = 1;
  }
  if (result.damaged > 0) {
    std::fprintf(stderr, "quarn-db: %s: %lu record%s with values that do not decode (left empty)\n", host,
                 result.damaged, result.damaged == 1 ? "" : "s");
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("quarn-db (Quarn) %s\n", QUARN_VERSION);
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "export") == 0) return cmd_export(argc, argv);
  if (argc < 3 || argc > 4) {
    usage();
    return 2;
  }
  std::string cmd = argv[1];
  if (argc == 4 && cmd != "dump") {
    usage();
    return 2;
  }
  std::string base;
  if (!locate(argv[2], &base)) return 2;
  if (db_init(4, 2048) < 0) {
    std::fprintf(stderr, "quarn-db: the page cache cannot be made\n");
    return 2;
  }
  bt_add_buffers(20);
  int status = 2;
  if (cmd == "check") {
    status = cmd_check(base);
  } else if (cmd == "rebuild") {
    status = cmd_rebuild(base);
  } else if (cmd == "fields" || cmd == "indexes" || cmd == "dump") {
    Database* db = db_open(base.c_str());
    if (!db) {
      std::fprintf(stderr, "quarn-db: %s: the database cannot be opened (error %d)\n", argv[2], db_error);
      db_shutdown();
      return 2;
    }
    status = cmd == "fields" ? cmd_fields(db) : cmd == "indexes" ? cmd_indexes(db) : cmd_dump(db, argc == 4 ? argv[3] : nullptr);
    db_close(db);
  } else {
    usage();
  }
  db_shutdown();
  return status;
}
