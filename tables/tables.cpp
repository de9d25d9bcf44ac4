// The program's tables: definitions, program-wide handles, the open and create
// sequences with their fatal codes, and closing and reopening around other
// programs. See tables.h.
#include "tables/tables.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/btree.h"
#include "engine/db_check.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"

Database* file_db = nullptr;
Database* catalog_db = nullptr;
Database* volume_db = nullptr;
Database* archive_db = nullptr;
BtCursor* delete_list = nullptr;

DbIndex* ix_bbsfiles = nullptr;
DbIndex* ix_bbscatfn = nullptr;
DbIndex* ix_bbscatvl = nullptr;
DbIndex* ix_bbscatvf = nullptr;
DbIndex* ix_bbscatgr = nullptr;
DbIndex* ix_volndx = nullptr;
DbIndex* ix_quarnndx = nullptr;
DbIndex* ix_catgndx = nullptr;
DbIndex* ix_freendx = nullptr;
DbIndex* ix_disknondx = nullptr;
DbIndex* ix_serialndx = nullptr;
DbIndex* ix_file_index = nullptr;
DbIndex* ix_disk_index = nullptr;

namespace {

const TableDef kTables[TABLE_COUNT] = {
    {"file database",
     2048,
     {"description", "filename", "Version 1.0 ID", "bbs", nullptr},
     {FIELD_TEXT, FIELD_TEXT, FIELD_STAMP, FIELD_SOURCE_SET},
     {{"bbsfiles", {"filename", nullptr}}},
     1},
    {"catalogue",
     0,
     {"filename", "volume", "category", "rating", "group", "user comment", nullptr},
     {FIELD_TEXT, FIELD_TEXT, FIELD_STAMP, FIELD_TEXT, FIELD_TEXT, FIELD_TEXT},
     {{"bbscatfn", {"filename", nullptr}},
      {"bbscatvl", {"volume", nullptr}},
      {"bbscatvf", {"volume", "filename", nullptr}},
      {"bbscatgr", {"group", "filename", nullptr}}},
     4},
    {"volume table",
     0,
     {"volume", "Quarn name", "category", "free space", "statistics", "comment", "disk number", "serial number",
      nullptr},
     {FIELD_TEXT, FIELD_TEXT, FIELD_TEXT, FIELD_TEXT, FIELD_VOLSTATS, FIELD_TEXT, FIELD_TEXT, FIELD_SERIAL},
     {{"volndx", {"volume", nullptr}},
      {"Quarnndx", {"Quarn name", "volume", nullptr}},
      {"catgndx", {"category", "volume", nullptr}},
      {"freendx", {"free space", "volume", nullptr}},
      {"disknondx", {"disk number", nullptr}},
      {"serialndx", {"serial number", "volume", nullptr}}},
     6},
    {"archive table",
     1024,
     {"filename", "crc", "statistics", "disk number", "archive", "extension", nullptr},
     {FIELD_TEXT, FIELD_TEXT, FIELD_STAMP, FIELD_U32, FIELD_TEXT, FIELD_TEXT},
     {{"file index", {"filename", nullptr}}, {"disk index", {"disk number", "extension", "archive", nullptr}}},
     2},
};

// The names given to tables_start, for reopening (process-wide, as the handles).
TableNames remembered_names;
bool names_known = false;

// What the repairs of this run did, for the user and the activity log.
std::string repair_notice;

void copy_cut(char* out, size_t size, const char* in) { std::snprintf(out, size, "%s", in ? in : ""); }

bool file_exists(const char* path) {
  unsigned attr = 0;
  return dos_get_attr(path, &attr) == DOS_OK && !(attr & DOS_ATTR_DIRECTORY);
}

// The engine start of the file-table sequences: one 2048-byte buffer asked for
// (raised to four), the cache start refused harmlessly when it exists.
void start_engine() {
  db_init(1, 2048);
  bt_init(1, 2048);
}

// The pool of the sequences is 4 + 20 buffers, what a DOS machine could spare. On
// the host the pool holds the index pages of tables of a few hundred thousand
// records (8 MB): an import puts names all over its index, and a pool smaller
// than the index reads and writes a page for nearly every name. The pages hold
// the same bytes whatever the pool's size.
constexpr int kHostPoolBuffers = 4096;

void add_pool_buffers() {
  if (bt_buffer_count() < 24) bt_add_buffers(20);
  if (bt_buffer_count() < kHostPoolBuffers) bt_add_buffers(kHostPoolBuffers - bt_buffer_count());
}

// db_index with a fatal code: 0 when found.
int index_or(Database* db, const char* name, DbIndex** out, int code) {
  *out = db_index(db, name);
  return *out ? 0 : code;
}

void create_indexes(Database* db, const TableDef& def) {
  // The results are not tested: a failed index is caught by the db_index after it.
  for (int i = 0; i < def.index_count; ++i) db_create_index(db, def.indexes[i].name, def.indexes[i].keys);
}

// Every table the program opens carries its change marker.
Database* guarded(Database* db, const TableNames& names, TableId id) {
  char marker[96];
  table_marker_path(names, id, marker, sizeof marker);
  if (db) db_set_marker(db, marker);
  return db;
}

Database* create_table(const TableNames& names, TableId id) {
  char base[80];
  table_base_path(names, id, base, sizeof base);
  const TableDef& def = kTables[id];
  return guarded(db_create(base, def.page_size, def.fields), names, id);
}

Database* open_table(const TableNames& names, TableId id) {
  char base[80];
  table_base_path(names, id, base, sizeof base);
  return guarded(db_open(base), names, id);
}

// The fatal code of a table that cannot be opened.
int open_code(TableId id) {
  switch (id) {
    case TABLE_FILES: return 7;
    case TABLE_CATALOG: return 13;
    case TABLE_VOLUMES: return 54;
    default: return 61;
  }
}

void add_to_notice(const char* what) {
  repair_notice += repair_notice.empty() ? "Quarn did not end normally; index rebuilt: " : ", ";
  repair_notice += what;
}

// Whether another program holds the change marker's lock (it has the table's
// change under way).
bool marker_held(const char* marker) {
  int h = -1;
  if (dos_open(marker, DOS_READWRITE, &h) != DOS_OK) return false;
  const bool held = dos_lock(h, 0, 1, true) == DOSERR_LOCK_VIOLATION;
  dos_close(h);
  return held;
}

// Repairs every table whose change marker is there: its files were being
// changed when the program last ended without closing them. Returns 0, or the
// fatal code of a table that cannot be repaired.
int repair_marked_tables(const TableNames& names) {
  for (int t = 0; t < TABLE_COUNT; ++t) {
    const auto id = static_cast<TableId>(t);
    char marker[96], base[80], record_path[96];
    table_marker_path(names, id, marker, sizeof marker);
    if (!file_exists(marker)) continue;
    table_base_path(names, id, base, sizeof base);
    std::snprintf(record_path, sizeof record_path, "%s.db", base);
    const char* name = std::strrchr(base, '\\');
    name = name ? name + 1 : base;
    if (marker_held(marker)) {
      // Another copy of the program is changing the table right now: a repair
      // would cut its records and rebuild the index under it.
      char what[160];
      std::snprintf(what, sizeof what, "%s is being changed by another Quarn; start this one when it has ended",
                    name);
      repair_notice = what;
      return open_code(id);
    }
    if (!file_exists(record_path)) {
      // Nothing of the table was made: the start creates it anew.
      dos_delete(marker);
      continue;
    }
    add_pool_buffers();  // a rebuild puts every record's key into the index
    const TableDef& def = kTables[id];
    std::vector<DbIndexDef> definitions;
    for (int i = 0; i < def.index_count; ++i) {
      DbIndexDef d{def.indexes[i].name, {}};
      for (int k = 0; def.indexes[i].keys[k]; ++k) d.keys.push_back(def.indexes[i].keys[k]);
      definitions.push_back(d);
    }
    DbRepairResult result;
    std::string report;
    char what[160];
    if (db_repair(base, definitions, def.page_size ? def.page_size : 512, &result, &report) != 1) {
      std::snprintf(what, sizeof what, "%s cannot be repaired (quarn-db check tells why)", name);
      add_to_notice(what);
      return open_code(id);
    }
    dos_delete(marker);
    std::snprintf(what, sizeof what, "%s (%ld records%s)", name, result.records,
                  result.cut ? ", an unfinished one at the end removed" : "");
    add_to_notice(what);
  }
  return 0;
}

Database** handle_of(TableId id) {
  switch (id) {
    case TABLE_FILES: return &file_db;
    case TABLE_CATALOG: return &catalog_db;
    case TABLE_VOLUMES: return &volume_db;
    default: return &archive_db;
  }
}

}  // namespace

const TableDef& table_def(TableId id) { return kTables[id]; }

int table_by_fields(const char* const* fields) {
  for (int t = 0; t < TABLE_COUNT; ++t) {
    int i = 0;
    for (; fields[i] && kTables[t].fields[i]; ++i)
      if (!ascii_iequal(fields[i], kTables[t].fields[i])) break;
    if (!fields[i] && !kTables[t].fields[i]) return t;
  }
  return -1;
}

void table_names_set(TableNames* n, const char* filedb_dir, const char* filedb_name, const char* catalog_dir,
                     const char* catalog_name, const char* volume_table_name, const char* archive_table_name) {
  copy_cut(n->filedb_dir, sizeof n->filedb_dir, filedb_dir);
  copy_cut(n->filedb_name, sizeof n->filedb_name, filedb_name);
  copy_cut(n->catalog_dir, sizeof n->catalog_dir, catalog_dir);
  copy_cut(n->catalog_name, sizeof n->catalog_name, catalog_name);
  copy_cut(n->volume_table_name, sizeof n->volume_table_name, volume_table_name);
  copy_cut(n->archive_table_name, sizeof n->archive_table_name, archive_table_name);
}

int table_base_path(const TableNames& n, TableId id, char* out, size_t out_size) {
  const char* dir = id == TABLE_FILES ? n.filedb_dir : n.catalog_dir;
  const char* name = id == TABLE_FILES     ? n.filedb_name
                     : id == TABLE_CATALOG ? n.catalog_name
                     : id == TABLE_VOLUMES ? n.volume_table_name
                                           : n.archive_table_name;
  size_t len = std::strlen(dir);
  bool sep = len > 0 && dir[len - 1] != '\\' && dir[len - 1] != '/' && dir[len - 1] != ':';
  int w = std::snprintf(out, out_size, "%s%s%s", dir, sep ? "\\" : "", name);
  return w < 0 ? 0 : w;
}

int table_marker_path(const TableNames& n, TableId id, char* out, size_t out_size) {
  char base[80];
  table_base_path(n, id, base, sizeof base);
  int w = std::snprintf(out, out_size, "%s.OPN", base);
  return w < 0 ? 0 : w;
}

const char* tables_repair_notice() { return repair_notice.c_str(); }

int table_delete_list_path(const TableNames& n, char* out, size_t out_size) {
  char base[80];
  table_base_path(n, TABLE_FILES, base, sizeof base);
  int w = std::snprintf(out, out_size, "%s.DEL", base);
  return w < 0 ? 0 : w;
}

int open_file_tables(const TableNames& names) {
  start_engine();
  file_db = open_table(names, TABLE_FILES);
  if (!file_db) return 7;
  if (int code = index_or(file_db, "bbsfiles", &ix_bbsfiles, 9)) return code;
  char del[96];
  table_delete_list_path(names, del, sizeof del);
  delete_list = bt_open(del, nullptr);
  if (!delete_list) return 11;
  add_pool_buffers();
  return 0;
}

int create_file_tables(const TableNames& names) {
  start_engine();
  file_db = create_table(names, TABLE_FILES);
  if (!file_db) return 8;
  create_indexes(file_db, kTables[TABLE_FILES]);
  if (int code = index_or(file_db, "bbsfiles", &ix_bbsfiles, 10)) return code;
  char del[96];
  table_delete_list_path(names, del, sizeof del);
  if (!file_exists(del)) {
    delete_list = bt_create(del, nullptr, 0);
    if (!delete_list) return 12;
  } else {
    delete_list = bt_open(del, nullptr);
    if (!delete_list) return 11;
  }
  add_pool_buffers();
  return 0;
}

int open_catalog_tables(const TableNames& names) {
  catalog_db = open_table(names, TABLE_CATALOG);
  if (!catalog_db) return 13;
  if (int code = index_or(catalog_db, "bbscatfn", &ix_bbscatfn, 15)) return code;
  if (int code = index_or(catalog_db, "bbscatvl", &ix_bbscatvl, 16)) return code;
  if (int code = index_or(catalog_db, "bbscatvf", &ix_bbscatvf, 65)) return code;
  if (int code = index_or(catalog_db, "bbscatgr", &ix_bbscatgr, 66)) return code;
  if (int code = open_volume_table(names)) return code;
  return open_archive_table(names);
}

int create_catalog_tables(const TableNames& names) {
  catalog_db = create_table(names, TABLE_CATALOG);
  if (!catalog_db) return 14;
  create_indexes(catalog_db, kTables[TABLE_CATALOG]);
  if (int code = index_or(catalog_db, "bbscatfn", &ix_bbscatfn, 15)) return code;
  if (int code = index_or(catalog_db, "bbscatvl", &ix_bbscatvl, 16)) return code;
  if (int code = index_or(catalog_db, "bbscatvf", &ix_bbscatvf, 50)) return code;
  if (int code = index_or(catalog_db, "bbscatgr", &ix_bbscatgr, 51)) return code;
  if (int code = create_volume_table(names)) return code;
  return create_archive_table(names);
}

int create_volume_table(const TableNames& names) {
  Database* db = create_table(names, TABLE_VOLUMES);
  if (!db) return 54;
  create_indexes(db, kTables[TABLE_VOLUMES]);
  if (db_close(db) < 0) return 52;
  return open_volume_table(names);
}

int create_archive_table(const TableNames& names) {
  Database* db = create_table(names, TABLE_ARCHIVES);
  if (!db) return 61;
  create_indexes(db, kTables[TABLE_ARCHIVES]);
  if (db_close(db) < 0) return 53;
  return open_archive_table(names);
}

int open_volume_table(const TableNames& names) {
  volume_db = open_table(names, TABLE_VOLUMES);
  if (!volume_db) return 54;
  if (int code = index_or(volume_db, "disknondx", &ix_disknondx, 55)) return code;
  if (int code = index_or(volume_db, "serialndx", &ix_serialndx, 56)) return code;
  if (int code = index_or(volume_db, "volndx", &ix_volndx, 57)) return code;
  if (int code = index_or(volume_db, "Quarnndx", &ix_quarnndx, 58)) return code;
  if (int code = index_or(volume_db, "catgndx", &ix_catgndx, 59)) return code;
  return index_or(volume_db, "freendx", &ix_freendx, 60);
}

int open_archive_table(const TableNames& names) {
  archive_db = open_table(names, TABLE_ARCHIVES);
  if (!archive_db) return 61;
  if (int code = index_or(archive_db, "file index", &ix_file_index, 62)) return code;
  return index_or(archive_db, "disk index", &ix_disk_index, 64);
}

int tables_start(const TableNames& names) {
  remembered_names = names;
  names_known = true;
  repair_notice.clear();
  start_engine();
  if (int code = repair_marked_tables(names)) return code;
  char base[80], path[96];
  table_base_path(names, TABLE_FILES, base, sizeof base);
  std::snprintf(path, sizeof path, "%s.db", base);
  int code = file_exists(path) ? open_file_tables(names) : create_file_tables(names);
  if (code) return code;
  table_base_path(names, TABLE_CATALOG, base, sizeof base);
  std::snprintf(path, sizeof path, "%s.db", base);
  return file_exists(path) ? open_catalog_tables(names) : create_catalog_tables(names);
}

int tables_flush_all() {
  int result = 1;
  for (Database* db : {file_db, catalog_db, volume_db, archive_db})
    if (db && db_flush(db) < 0) result = -1;
  if (delete_list && bt_flush(delete_list) < 0) result = -1;
  return result;
}

long tables_record_count(Database* db) {
  DbIndex* phys = db_index(db, kPhysicalIndex);
  if (!phys) return -1;
  long n = 0;
  int r = db_first(db, phys);
  for (; r == 1; r = db_next(db, phys)) ++n;
  return r == -3 ? n : -1;
}

bool tables_own_file(const char* path) {
  if (!names_known || !path) return false;
  const auto same = [path](const char* file) {
    bool is_same = false;
    return dos_same_file(path, file, &is_same) == DOS_OK && is_same;
  };
  for (int id = 0; id < TABLE_COUNT; ++id) {
    char base[80], record[DB_PATH_MAX + 1], index[DB_PATH_MAX + 1];
    table_base_path(remembered_names, static_cast<TableId>(id), base, sizeof base);
    if (db_paths(base, record, sizeof record, index, sizeof index) != 1) continue;
    if (same(record) || same(index)) return true;
  }
  char del[96];
  table_delete_list_path(remembered_names, del, sizeof del);
  return same(del);
}

int tables_has_records(Database* db) {
  DbIndex* phys = db ? db_index(db, kPhysicalIndex) : nullptr;
  if (!phys) return -1;
  int r = db_first(db, phys);
  return r == 1 ? 1 : r == -3 ? 0 : -1;
}

void tables_close() {
  db_shutdown();
  bt_shutdown();
  file_db = catalog_db = volume_db = archive_db = nullptr;
  delete_list = nullptr;
  for (DbIndex** ix : {&ix_bbsfiles, &ix_bbscatfn, &ix_bbscatvl, &ix_bbscatvf, &ix_bbscatgr, &ix_volndx,
                       &ix_quarnndx, &ix_catgndx, &ix_freendx, &ix_disknondx, &ix_serialndx, &ix_file_index,
                       &ix_disk_index})
    *ix = nullptr;
}

int tables_note_position(Database* db, DbIndex* ix, TablePosition* pos) {
  int id = -1;
  for (int t = 0; t < TABLE_COUNT; ++t)
    if (db && *handle_of(static_cast<TableId>(t)) == db) id = t;
  const char* name = id >= 0 ? db_index_name(db, ix) : nullptr;
  if (!name) return -1;
  *pos = TablePosition{};
  pos->table = static_cast<TableId>(id);
  pos->index = name;
  pos->valid = true;
  int length = 0;
  int r = db_record_length(db, ix, &length);
  if (r != 1) {
    pos->at_end = true;
    return r == -1 ? -1 : 1;
  }
  std::unique_ptr<char[]> buf(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
  const char* fields[TABLE_MAX_FIELDS + 1] = {};
  int count = 0;
  for (const char* const* f = db_field_names(db); f && *f; ++f) ++count;
  if (!buf || count > TABLE_MAX_FIELDS) return -1;
  if (db_read(db, ix, fields, buf.get(), static_cast<size_t>(length) + 1) != 1) return -1;
  for (int i = 0; i < count; ++i) pos->values[i] = fields[i] ? fields[i] : "";
  return 1;
}

void tables_suspend() { tables_close(); }

int tables_resume() {
  if (!names_known) return 7;
  start_engine();
  if (int code = repair_marked_tables(remembered_names)) return code;
  if (int code = open_file_tables(remembered_names)) return code;
  return open_catalog_tables(remembered_names);
}

int tables_return_to(const TablePosition& pos, DbIndex** ix) {
  *ix = nullptr;
  if (!pos.valid) return -1;
  Database* db = *handle_of(pos.table);
  DbIndex* h = db ? db_index(db, pos.index.c_str()) : nullptr;
  if (!h) return -1;
  *ix = h;
  if (pos.at_end) return db_index_number(db, h) > 0 ? db_last(db, h) : db_first(db, h);
  const char* values[TABLE_MAX_FIELDS + 1] = {};
  for (int i = 0; i < TABLE_MAX_FIELDS; ++i) values[i] = pos.values[i].c_str();
  if (db_index_number(db, h) > 0) return db_find_record(db, h, values);
  // "Physical Index": walk the file for a record with these values.
  for (int r = db_first(db, h); r == 1; r = db_next(db, h)) {
    int length = 0;
    db_record_length(db, h, &length);
    std::unique_ptr<char[]> buf(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
    const char* fields[TABLE_MAX_FIELDS + 1] = {};
    if (!buf || db_read(db, h, fields, buf.get(), static_cast<size_t>(length) + 1) != 1) return -1;
    bool same = true;
    for (int i = 0; i < TABLE_MAX_FIELDS && fields[i] && same; ++i) same = ascii_iequal(fields[i], values[i]);
    if (same) return 2;
  }
  return 3;
}

int file_record_rewrite(const char* const* values, const char* stored_description, bool two_step) {
  if (!file_db || !ix_bbsfiles || !values) return -1;
  const char* name = values[1] ? values[1] : "";
  if (two_step) {
    std::string bells(std::strlen(stored_description ? stored_description : ""), '\x07');
    const char* first[4] = {bells.c_str(), name, values[2], values[3]};
    if (db_update(file_db, ix_bbsfiles, first) != 1) return -1;
    // The index now stands on the entry after the rewritten one: step back and
    // make sure it is that record before it is written again.
    bool on_it = false;
    if (db_prev(file_db, ix_bbsfiles) == 1) {
      int length = 0;
      db_record_length(file_db, ix_bbsfiles, &length);
      std::string buf(static_cast<size_t>(length) + 1, '\0');
      const char* f[5] = {};
      if (db_read(file_db, ix_bbsfiles, f, buf.data(), buf.size()) == 1 && f[0] && f[1])
        on_it = bells == f[0] && ascii_iequal(f[1], name);
    }
    if (!on_it && db_find_record(file_db, ix_bbsfiles, first) != 2) return -1;
  }
  return db_update(file_db, ix_bbsfiles, values) == 1 ? 1 : -1;
}
