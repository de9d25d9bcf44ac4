// Engine interface: paths, the engine's start and end, databases, the catalogue
// of indexes, positioning and record changes. See db.h for the rules it keeps.
#include "engine/db.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/record.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"

int db_error = 0;
const char kPhysicalIndex[] = "Physical Index";

struct DbIndex {
  uint8_t number = 0;
  std::string name;
  BtCursor* cursor = nullptr;  // null for "Physical Index"
  Database* db = nullptr;
  std::vector<int> key_fields;  // field numbers in key order
  int state = -2;
  uint32_t physical = 0;  // "Physical Index": address of the current record, 0 = none
};

struct Database {
  RecordFile rf;
  char record_path[DB_PATH_MAX + 1] = "";
  char index_path[DB_PATH_MAX + 1] = "";
  BtCursor* catalog = nullptr;     // case-insensitive
  BtCursor* free_space = nullptr;  // byte-wise
  std::vector<std::unique_ptr<DbIndex>> indexes;
  // The change marker (db_set_marker): its path ("" none), whether the file is
  // there now, and whether a change failed half way since it was made.
  // While it is there, this program holds it open with its first byte locked,
  // so that another copy of the program on the same tables can tell a change
  // in progress from one that was left unfinished.
  std::string marker;
  int marker_handle = -1;
  bool marked = false;
  bool damaged = false;
};

namespace {

struct Engine {
  bool started = false;
  bool exit_registered = false;
  std::vector<Database*> open;
  std::unique_ptr<uint8_t[]> key;      // building keys
  std::unique_ptr<uint8_t[]> new_key;  // the new key of an update
  size_t key_size = 0;
  std::vector<const char*> index_names, field_names, key_fields;
};

Engine& engine() {
  static Engine e;
  return e;
}

int fail(int code) {
  db_error = code;
  return -1;
}

template <typename T>
T* fail_null(int code) {
  db_error = code;
  return nullptr;
}

int ok(int result) {
  db_error = 0;
  return result;
}

// A null field is the empty text.
bool equal_nocase(const char* a, const char* b) { return ascii_iequal(a ? a : "", b ? b : ""); }

// ---- Change markers ----

// The marker goes on the disk before the first change since the files were last
// whole there. 1, or -1 with 7 when it cannot be made (nothing is changed then).
int begin_change(Database* db) {
  if (db->marker.empty() || db->marked) return 1;
  int h = -1;
  if (dos_create(db->marker.c_str(), 0, 0, &h) != DOS_OK) return fail(DB_ERR_RECORD_IO);
  // A lock refused means another copy of the program holds this marker: the
  // two were never kept apart, and the change goes ahead as it did before.
  dos_lock(h, 0, 1, true);
  db->marker_handle = h;
  db->marked = true;
  return 1;
}

// Lets go of the marker's handle (and with it the lock); the file stays.
void release_marker(Database* db) {
  if (db->marker_handle < 0) return;
  dos_close(db->marker_handle);
  db->marker_handle = -1;
}

// A change that failed after it began may have left the files half changed: the
// marker then stays until they are repaired. Returns -1 for the caller.
int change_failed(Database* db) {
  if (db->marked) db->damaged = true;
  return -1;
}

// Both files written whole: asks the disk to hold them, then takes the marker
// away. 1, or -1 (the marker stays).
int settle_marker(Database* db) {
  if (!db->marked || db->damaged) return 1;
  if (record_commit(&db->rf) < 0) return -1;
  if (db->catalog && bt_commit(db->catalog) < 0) return -1;
  release_marker(db);
  if (dos_delete(db->marker.c_str()) != DOS_OK) return -1;
  db->marked = false;
  return 1;
}

// ---- Paths ----

int canonical(const char* base, std::string* record, std::string* index) {
  if (!base) return -1;
  std::string s(base);
  for (char& c : s)
    if (c == '/') c = '\\';
  char drive = 0;
  size_t colon = s.find(':');
  if (colon != std::string::npos) {
    if (colon != 1 || !((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) return -1;
    drive = ascii_upper(s[0]);
    s.erase(0, 2);
    if (s.find(':') != std::string::npos) return -1;
  } else {
    int d = dos_get_drive();
    if (d < 0 || d > 25) return -1;
    drive = static_cast<char>('A' + d);
  }

  size_t slash = s.rfind('\\');
  std::string dir = slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? s : s.substr(slash + 1);
  // A final "." or ".." is a directory step; the base name is then empty and
  // the file is ".DB" in that directory.
  if (name == "." || name == "..") {
    dir += name + "\\";
    name.clear();
  }

  if (dir.empty() || dir[0] != '\\') {
    char cwd[128] = "";
    if (dos_getcwd(drive - 'A' + 1, cwd, sizeof cwd) != DOS_OK) return -1;
    std::string prefix(cwd);
    if (prefix.empty() || prefix[0] != '\\') prefix.insert(0, "\\");
    if (prefix.back() != '\\') prefix += '\\';
    dir = prefix + dir;
  }
  // Resolve "." and ".." steps.
  std::vector<std::string> parts;
  size_t p = 0;
  while (p < dir.size()) {
    size_t q = dir.find('\\', p);
    if (q == std::string::npos) q = dir.size();
    std::string part = dir.substr(p, q - p);
    p = q + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return -1;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string canon_dir = "\\";
  for (const std::string& part : parts) canon_dir += part + "\\";
  if (canon_dir.size() > DB_DIR_MAX) return -1;

  size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  size_t ext_len = dot == std::string::npos ? 0 : name.size() - dot;
  if (stem.size() > 8 || ext_len > 4) return -1;

  std::string joined = std::string(1, drive) + ":" + canon_dir + stem;
  for (char& c : joined) c = ascii_upper(c);
  *record = joined + ".DB";
  *index = joined + ".IDX";
  if (index->size() > DB_PATH_MAX) return -1;
  return 1;
}

// ---- Handles ----

bool db_is_open(const Database* db) {
  if (!db) return false;
  for (const Database* d : engine().open)
    if (d == db) return true;
  return false;
}

// Rule 1: the database is open and the handle is one of its own.
int check(const Database* db, const DbIndex* ix) {
  if (!db_is_open(db)) return fail(DB_ERR_NOT_OPEN);
  if (!ix) return fail(DB_ERR_FOREIGN_INDEX);
  for (const auto& h : db->indexes)
    if (h.get() == ix) return 1;
  return fail(DB_ERR_FOREIGN_INDEX);
}

int check_named(const Database* db, const DbIndex* ix) {
  if (check(db, ix) < 0) return -1;
  if (!ix->cursor) return fail(DB_ERR_NEEDS_NAMED);
  return 1;
}

// Rule 2: the first key byte at the cursor. Returns 1 with *byte set, or -1 (9 on
// an I/O failure, 4 when the cursor stands on no entry).
int key_byte(BtCursor* cur, uint8_t* byte) {
  int r = bt_current_first_byte(cur, nullptr, byte);
  if (r == 1) return 1;
  return fail(r == -2 || r == -3 ? DB_ERR_NO_RECORD : DB_ERR_INDEX_FILE);
}

// The state after a step or search of the cursor (bt result r): -2 / -3 as the
// cursor reports them; on an entry 1 inside the index, else `outside` (-3 forward,
// -2 backward). -1 on failure.
int settle(DbIndex* ix, int r, int outside) {
  if (r == -2 || r == -3) {
    ix->state = r;
    return r;
  }
  if (r != 1 && r != 2 && r != 3) return fail(DB_ERR_INDEX_FILE);
  uint8_t b = 0;
  if (key_byte(ix->cursor, &b) < 0) return -1;
  ix->state = b == ix->number ? 1 : outside;
  return ix->state;
}

// Rule 3: after a change, a named handle takes its state from where its cursor
// stands now: 1 on an entry of its index, -3 on another index's entry, else the
// cursor's own state. After an add only handles that stood on a record are
// looked at (their cursors keep their entries); after an update or a delete
// every named handle is, -2 and -3 included.
int resync(DbIndex* ix, bool every_state) {
  if (!ix->cursor || (!every_state && ix->state != 1)) return 1;
  uint32_t addr = 0;
  uint8_t b = 0;
  int r = bt_current_first_byte(ix->cursor, &addr, &b);
  if (r == -2 || r == -3) {
    ix->state = r;
    return 1;
  }
  if (r != 1) {
    ix->state = -3;
    return fail(DB_ERR_INDEX_FILE);
  }
  ix->state = b == ix->number ? 1 : -3;
  return 1;
}

// The one-byte key just above every key of index `number`. 96 + 1 would be 'a',
// which the case-insensitive comparison folds onto 'A' (index 65), so index 96
// uses '{', which no key begins with and which sorts below the register.
uint8_t above_index(uint8_t number) { return number == DB_INDEX_MAX ? 0x7B : static_cast<uint8_t>(number + 1); }

// Builds the key of ix into buf: the number, then each key field's value and a
// NUL; a missing value ends the key. by_field: values are indexed by field number
// (a record), else by key position (db_find). Returns the length, or -1 (11).
int build_key(const DbIndex* ix, const char* const* values, bool by_field, size_t field_count,
              uint8_t* buf, size_t size) {
  size_t n = 0;
  if (size < 1) return fail(DB_ERR_KEY_LENGTH);
  buf[n++] = ix->number;
  for (size_t k = 0; k < ix->key_fields.size(); ++k) {
    size_t at = by_field ? static_cast<size_t>(ix->key_fields[k]) : k;
    if (by_field && at >= field_count) break;
    const char* v = values[at];
    if (!v) break;
    size_t len = std::strlen(v);
    if (n + len + 1 > size) return fail(DB_ERR_KEY_LENGTH);
    std::memcpy(buf + n, v, len + 1);
    n += len + 1;
  }
  return static_cast<int>(n);
}

int record_key(const Database* db, const DbIndex* ix, const char* const* values, uint8_t* buf) {
  return build_key(ix, values, true, db->rf.field_count, buf, engine().key_size);
}

int find_field(const Database* db, const char* name) {
  for (int i = 0; i < db->rf.field_count; ++i)
    if (equal_nocase(db->rf.fields[i], name)) return i;
  return -1;
}

int current_address(Database* db, DbIndex* ix, uint32_t* addr) {
  if (!ix->cursor) {
    if (ix->physical == 0) return fail(DB_ERR_NO_RECORD);
    *addr = ix->physical;
    return 1;
  }
  int r = bt_current(ix->cursor, addr);
  if (r == 1) return 1;
  return fail(r == -2 || r == -3 ? DB_ERR_NO_RECORD : DB_ERR_INDEX_FILE);
}

int read_copy(Database* db, uint32_t addr, RecordCopy* copy) {
  if (record_read_copy(&db->rf, addr, copy) < 0) return fail(db->rf.error ? db->rf.error : DB_ERR_RECORD_IO);
  return 1;
}

// Drops the index side of a database: every cursor and every named handle.
void drop_index_side(Database* db) {
  for (auto& h : db->indexes)
    if (h->cursor) bt_close(h->cursor);
  db->indexes.clear();
  if (db->catalog) bt_close(db->catalog);
  if (db->free_space) bt_close(db->free_space);
  db->catalog = db->free_space = nullptr;
  db->rf.free_space = nullptr;
}

std::unique_ptr<DbIndex> physical_handle(Database* db) {
  auto h = std::make_unique<DbIndex>();
  h->name = kPhysicalIndex;
  h->db = db;
  for (int i = 0; i < db->rf.field_count; ++i) h->key_fields.push_back(i);
  return h;
}

// Reads the catalogue: every entry whose key starts with 0x00 becomes a handle.
int read_catalog(Database* db) {
  std::vector<uint8_t> key;
  uint32_t number = 0;
  bool have_physical = false;
  for (int r = bt_first(db->catalog, &number); r != -3; r = bt_next(db->catalog, &number)) {
    if (r != 1) return fail(DB_ERR_NO_INDEX_FILE);
    int len = 0;
    if (bt_key_length(db->catalog, &len) != 1 || len < 1) return fail(DB_ERR_NO_INDEX_FILE);
    key.assign(static_cast<size_t>(len) + 1, 0);
    if (bt_key(db->catalog, key.data(), len + 1) != 1) return fail(DB_ERR_NO_INDEX_FILE);
    if (key[0] != 0) break;
    // 0x00, name NUL, field names each NUL; the last NUL may be the one bt_key adds.
    if (key[static_cast<size_t>(len) - 1] != 0 || number > DB_INDEX_MAX) return fail(DB_ERR_NO_INDEX_FILE);
    const char* p = reinterpret_cast<const char*>(key.data()) + 1;
    const char* end = reinterpret_cast<const char*>(key.data()) + len;
    auto h = std::make_unique<DbIndex>();
    h->name = p;
    if (h->name.empty()) return fail(DB_ERR_NO_INDEX_FILE);
    p += h->name.size() + 1;
    h->number = static_cast<uint8_t>(number);
    h->db = db;
    for (const auto& other : db->indexes)
      if (other->number == h->number || equal_nocase(other->name.c_str(), h->name.c_str()))
        return fail(DB_ERR_NO_INDEX_FILE);
    if (number == 0) {
      if (p != end) return fail(DB_ERR_NO_INDEX_FILE);
      for (int i = 0; i < db->rf.field_count; ++i) h->key_fields.push_back(i);
      have_physical = true;
    } else {
      for (; p < end; p += std::strlen(p) + 1) {
        int f = find_field(db, p);
        if (f < 0) return fail(DB_ERR_NO_INDEX_FILE);
        h->key_fields.push_back(f);
      }
      h->cursor = bt_open(db->index_path, nullptr);
      if (!h->cursor) return fail(DB_ERR_INDEX_FILE);
    }
    db->indexes.push_back(std::move(h));
  }
  if (!have_physical) db->indexes.insert(db->indexes.begin(), physical_handle(db));
  return 1;
}

void unlist(Database* db) {
  auto& open = engine().open;
  for (size_t i = 0; i < open.size(); ++i)
    if (open[i] == db) {
      open.erase(open.begin() + static_cast<long>(i));
      return;
    }
}

int start_implicitly() {
  if (engine().started) return 1;
  return db_init(5, 512);
}

void shutdown_at_exit() { db_shutdown(); }

int physical_first(Database* db, DbIndex* ix) {
  uint32_t addr = record_first(&db->rf);
  if (addr == 0) {
    ix->physical = 0;
    ix->state = -3;
    if (db->rf.error) return fail(DB_ERR_RECORD_IO);
    return ok(-3);
  }
  ix->physical = addr;
  ix->state = 1;
  return ok(1);
}

int named_first(DbIndex* ix) {
  uint32_t addr = 0;
  uint8_t k = ix->number;
  int r = bt_find(ix->cursor, &k, 1, &addr);
  if (r == -1) return fail(DB_ERR_INDEX_FILE);
  int s = settle(ix, r, -3);
  return s == -1 ? -1 : ok(s);
}

// Positions after the index's last entry and steps back.
int named_last(DbIndex* ix) {
  uint32_t addr = 0;
  uint8_t k = above_index(ix->number);
  int r = bt_find(ix->cursor, &k, 1, &addr);
  if (r == -1) return fail(DB_ERR_INDEX_FILE);
  r = bt_prev(ix->cursor, &addr);
  if (r == -1) return fail(DB_ERR_INDEX_FILE);
  int s = settle(ix, r, -2);
  return s == -1 ? -1 : ok(s);
}

// Moves the handle to the first entry at or after the key. Returns -1 on an error
// (set), 2 when the handle stands on an entry of this key, 3 otherwise (another
// key, past the index's entries, or past the end).
int seek_key(DbIndex* ix, const uint8_t* key, int len, uint32_t* addr) {
  uint8_t first = 0;
  int r = bt_find_first_byte(ix->cursor, key, len, addr, &first);
  if (r == -1) return fail(DB_ERR_INDEX_FILE);
  if (r == -3) {
    ix->state = -3;
    return 3;
  }
  // As settle: the first key byte says whether the handle is still in its index.
  ix->state = first == ix->number ? 1 : -3;
  return r == 2 && ix->state == 1 ? 2 : 3;
}

}  // namespace

// ---- Paths ----

int db_paths(const char* base, char* record_path, size_t record_size, char* index_path, size_t index_size) {
  std::string rec, idx;
  if (canonical(base, &rec, &idx) < 0 || rec.size() >= record_size || idx.size() >= index_size)
    return fail(DB_ERR_BAD_PATH);
  std::memcpy(record_path, rec.c_str(), rec.size() + 1);
  std::memcpy(index_path, idx.c_str(), idx.size() + 1);
  return ok(1);
}

// ---- Start and end ----

int db_init(int buffer_count, int buffer_size) {
  Engine& e = engine();
  if (e.started) return fail(DB_ERR_STARTED);
  // A cache that exists already (bare index files opened first) is used as it is.
  if (bt_init(buffer_count, buffer_size) < 0 && bt_error_class != BT_ERR_CACHE) return fail(DB_ERR_INDEX_FILE);
  size_t size = static_cast<size_t>(bt_buffer_size());
  e.key.reset(new (std::nothrow) uint8_t[size]);
  e.new_key.reset(new (std::nothrow) uint8_t[size]);
  if (!e.key || !e.new_key) {
    e.key.reset();
    e.new_key.reset();
    bt_shutdown();
    return fail(DB_ERR_MEMORY);
  }
  e.key_size = size;
  e.started = true;
  if (!e.exit_registered) {
    // Every static the shutdown touches exists before the handler is registered,
    // so it runs before their destructors.
    (void)dos_get_drive();
    e.exit_registered = std::atexit(shutdown_at_exit) == 0;
  }
  return ok(1);
}

int db_shutdown() {
  Engine& e = engine();
  int result = 1, code = 0;
  while (!e.open.empty()) {
    if (db_close(e.open.back()) < 0 && result > 0) {
      result = -1;
      code = db_error;
    }
  }
  if (e.started && bt_shutdown() < 0 && result > 0) {
    result = -1;
    code = DB_ERR_INDEX_FILE;
  }
  e.key.reset();
  e.new_key.reset();
  e.key_size = 0;
  e.started = false;
  db_error = result > 0 ? 0 : code;
  return result;
}

bool db_started() { return engine().started; }

// ---- Databases ----

Database* db_create(const char* base, int page_size, const char* const* field_names) {
  std::string rec, idx;
  if (canonical(base, &rec, &idx) < 0) return fail_null<Database>(DB_ERR_BAD_PATH);
  if (start_implicitly() < 0) return nullptr;
  for (const Database* d : engine().open)
    if (rec == d->record_path) return fail_null<Database>(DB_ERR_ALREADY_OPEN);
  int error = 0;
  if (!field_names || record_create(rec.c_str(), field_names, &error) < 0)
    return fail_null<Database>(error ? error : DB_ERR_RECORD_IO);

  BtCursor* cur = bt_create(idx.c_str(), nullptr, page_size);
  int code = 0;
  if (!cur) {
    code = bt_error_class == BT_ERR_PAGE_SIZE ? DB_ERR_PAGE_SIZE
           : bt_error_class == BT_ERR_MEMORY  ? DB_ERR_MEMORY
                                              : DB_ERR_INDEX_FILE;
  } else {
    uint8_t key[sizeof kPhysicalIndex + 1] = {0};
    std::memcpy(key + 1, kPhysicalIndex, sizeof kPhysicalIndex);
    if (bt_insert(cur, key, static_cast<int>(sizeof key), 0, false) < 0)
      code = bt_error_class == BT_ERR_MEMORY ? DB_ERR_MEMORY : DB_ERR_INDEX_FILE;
    if (bt_close(cur) < 0 && code == 0) code = DB_ERR_INDEX_FILE;
  }
  if (code) {
    dos_delete(idx.c_str());
    dos_delete(rec.c_str());
    return fail_null<Database>(code);
  }
  return db_open(base);
}

Database* db_open(const char* base) {
  std::string rec, idx;
  if (canonical(base, &rec, &idx) < 0) return fail_null<Database>(DB_ERR_BAD_PATH);
  if (start_implicitly() < 0) return nullptr;
  for (const Database* d : engine().open)
    if (rec == d->record_path) return fail_null<Database>(DB_ERR_ALREADY_OPEN);

  std::unique_ptr<Database> db(new (std::nothrow) Database);
  if (!db) return fail_null<Database>(DB_ERR_MEMORY);
  std::memcpy(db->record_path, rec.c_str(), rec.size() + 1);
  std::memcpy(db->index_path, idx.c_str(), idx.size() + 1);
  if (record_open(&db->rf, db->record_path) < 0) return fail_null<Database>(db->rf.error);

  db->catalog = bt_open(db->index_path, nullptr);
  db->free_space = db->catalog ? bt_open(db->index_path, bt_compare_bytes) : nullptr;
  if (!db->catalog || !db->free_space || read_catalog(db.get()) < 0) {
    drop_index_side(db.get());
    db->indexes.push_back(physical_handle(db.get()));
  } else {
    db->rf.free_space = db->free_space;
  }
  engine().open.push_back(db.get());
  db_error = 0;
  return db.release();
}

int db_close(Database* db) {
  if (!db_is_open(db)) return fail(DB_ERR_NOT_OPEN);
  int code = 0;
  if (db->catalog && bt_flush(db->catalog) < 0) code = DB_ERR_INDEX_FILE;
  if (!code && settle_marker(db) < 0) code = DB_ERR_INDEX_FILE;
  release_marker(db);
  for (auto& h : db->indexes)
    if (h->cursor && bt_close(h->cursor) < 0 && !code) code = DB_ERR_INDEX_FILE;
  db->indexes.clear();
  if (db->catalog && bt_close(db->catalog) < 0 && !code) code = DB_ERR_INDEX_FILE;
  if (db->free_space && bt_close(db->free_space) < 0 && !code) code = DB_ERR_INDEX_FILE;
  db->catalog = db->free_space = nullptr;
  db->rf.free_space = nullptr;
  if (record_close(&db->rf) < 0 && !code) code = DB_ERR_RECORD_IO;
  unlist(db);
  delete db;
  return code ? fail(code) : ok(1);
}

int db_flush(Database* db) {
  if (!db_is_open(db)) return fail(DB_ERR_NOT_OPEN);
  // Other programs may run after a flush: the record file gets every append, and
  // what the engine knows of it is read again afterwards.
  if (record_forget(&db->rf) < 0) return fail(DB_ERR_RECORD_IO);
  if (db->catalog && bt_flush(db->catalog) < 0) return fail(DB_ERR_INDEX_FILE);
  if (settle_marker(db) < 0) return fail(DB_ERR_INDEX_FILE);
  return ok(1);
}

int db_set_marker(Database* db, const char* path) {
  if (!db_is_open(db)) return fail(DB_ERR_NOT_OPEN);
  db->marker = path ? path : "";
  unsigned attr = 0;
  // A marker already there says the files were left half changed: it stays.
  db->marked = db->damaged = !db->marker.empty() && dos_get_attr(db->marker.c_str(), &attr) == DOS_OK;
  return ok(1);
}

int db_batch(Database* db, bool on) {
  if (!db_is_open(db)) return fail(DB_ERR_NOT_OPEN);
  if (record_batch(&db->rf, on) < 0) {
    change_failed(db);
    return fail(db->rf.error);
  }
  return ok(1);
}

bool db_has_index_file(const Database* db) { return db_is_open(db) && db->catalog; }
const char* db_record_path(const Database* db) { return db_is_open(db) ? db->record_path : ""; }
const char* db_index_path(const Database* db) { return db_is_open(db) ? db->index_path : ""; }

// ---- Indexes ----

int db_create_index(Database* db, const char* name, const char* const* key_fields) {
  if (!db_is_open(db)) return fail(DB_ERR_NOT_OPEN);
  if (!db->catalog) return fail(DB_ERR_NO_INDEX_FILE);
  if (!name || !*name) return fail(DB_ERR_NO_SUCH_INDEX);
  for (const auto& h : db->indexes)
    if (equal_nocase(h->name.c_str(), name)) return fail(DB_ERR_INDEX_EXISTS);
  auto h = std::make_unique<DbIndex>();
  h->name = name;
  h->db = db;
  size_t key_len = 1 + std::strlen(name) + 1;
  for (size_t i = 0; key_fields && key_fields[i]; ++i) {
    int f = find_field(db, key_fields[i]);
    if (f < 0) return fail(DB_ERR_NOT_A_FIELD);
    h->key_fields.push_back(f);
    key_len += std::strlen(key_fields[i]) + 1;
  }
  Engine& e = engine();
  if (key_len > e.key_size) return fail(DB_ERR_KEY_LENGTH);
  int number = 0;
  for (int n = 1; n <= DB_INDEX_MAX && number == 0; ++n) {
    bool used = false;
    for (const auto& other : db->indexes) used = used || other->number == n;
    if (!used) number = n;
  }
  if (number == 0) return fail(DB_ERR_NO_NUMBER);
  h->number = static_cast<uint8_t>(number);

  uint8_t* key = e.key.get();
  size_t n = 0;
  key[n++] = 0;
  std::memcpy(key + n, name, std::strlen(name) + 1);
  n += std::strlen(name) + 1;
  for (size_t i = 0; key_fields && key_fields[i]; ++i) {
    std::memcpy(key + n, key_fields[i], std::strlen(key_fields[i]) + 1);
    n += std::strlen(key_fields[i]) + 1;
  }
  if (begin_change(db) < 0) return -1;
  if (bt_insert(db->catalog, key, static_cast<int>(n), static_cast<uint32_t>(number), false) < 0) {
    change_failed(db);
    return fail(DB_ERR_INDEX_FILE);
  }
  h->cursor = bt_open(db->index_path, nullptr);
  if (!h->cursor) {
    change_failed(db);
    return fail(DB_ERR_INDEX_FILE);
  }
  DbIndex* ix = h.get();
  db->indexes.push_back(std::move(h));

  // Fill it from the records in file order; failures are remembered.
  int code = 0;
  for (uint32_t addr = record_first(&db->rf); addr != 0; addr = record_next(&db->rf, addr)) {
    RecordCopy copy;
    if (read_copy(db, addr, &copy) < 0) {
      if (!code) code = db_error;
      continue;
    }
    int len = record_key(db, ix, copy.fields.get(), key);
    if (len < 0) {
      if (!code) code = DB_ERR_KEY_LENGTH;
      continue;
    }
    if (bt_insert(ix->cursor, key, len, addr, true) < 0 && !code) code = DB_ERR_INDEX_FILE;
  }
  if (db->rf.error && !code) code = DB_ERR_RECORD_IO;
  if (code) change_failed(db);
  if (named_first(ix) == -1 && !code) code = db_error;
  return code ? fail(code) : ok(1);
}

DbIndex* db_index(Database* db, const char* name) {
  if (!db_is_open(db)) return fail_null<DbIndex>(DB_ERR_NOT_OPEN);
  for (const auto& h : db->indexes)
    if (equal_nocase(h->name.c_str(), name)) {
      db_error = 0;
      return h.get();
    }
  return fail_null<DbIndex>(db->catalog ? DB_ERR_NO_SUCH_INDEX : DB_ERR_NO_INDEX_FILE);
}

const char* const* db_index_names(Database* db) {
  if (!db_is_open(db)) return fail_null<const char* const>(DB_ERR_NOT_OPEN);
  auto& v = engine().index_names;
  v.clear();
  for (const auto& h : db->indexes) v.push_back(h->name.c_str());
  v.push_back(nullptr);
  db_error = 0;
  return v.data();
}

const char* const* db_field_names(Database* db) {
  if (!db_is_open(db)) return fail_null<const char* const>(DB_ERR_NOT_OPEN);
  auto& v = engine().field_names;
  v.assign(db->rf.fields.get(), db->rf.fields.get() + db->rf.field_count);
  v.push_back(nullptr);
  db_error = 0;
  return v.data();
}

const char* const* db_key_fields(Database* db, DbIndex* ix) {
  if (check(db, ix) < 0) return nullptr;
  auto& v = engine().key_fields;
  v.clear();
  for (int f : ix->key_fields) v.push_back(db->rf.fields[f]);
  v.push_back(nullptr);
  db_error = 0;
  return v.data();
}

const char* db_index_name(Database* db, DbIndex* ix) {
  if (check(db, ix) < 0) return nullptr;
  db_error = 0;
  return ix->name.c_str();
}

int db_index_number(Database* db, DbIndex* ix) { return check(db, ix) < 0 ? -1 : ok(ix->number); }
int db_state(Database* db, DbIndex* ix) { return check(db, ix) < 0 ? -1 : ok(ix->state); }

int db_record_address(Database* db, DbIndex* ix, uint32_t* address) {
  if (check(db, ix) < 0) return -1;
  if (ix->state != 1) return ok(ix->state);
  return current_address(db, ix, address) < 0 ? -1 : ok(1);
}

// ---- Positioning ----

int db_find(Database* db, DbIndex* ix, const char* const* key_values) {
  if (check_named(db, ix) < 0) return -1;
  uint8_t* key = engine().key.get();
  int len = build_key(ix, key_values, false, 0, key, engine().key_size);
  if (len < 0) return -1;
  uint32_t addr = 0;
  int r = seek_key(ix, key, len, &addr);
  return r < 0 ? -1 : ok(r);
}

int db_find_record(Database* db, DbIndex* ix, const char* const* values) {
  if (check_named(db, ix) < 0) return -1;
  uint8_t* key = engine().key.get();
  int len = record_key(db, ix, values, key);
  if (len < 0) return -1;
  uint32_t addr = 0;
  int r = seek_key(ix, key, len, &addr);
  if (r != 2) return r < 0 ? -1 : ok(3);
  for (;;) {
    RecordCopy copy;
    if (read_copy(db, addr, &copy) < 0) return -1;
    const char* const* got = copy.fields.get();
    for (int f : ix->key_fields)
      if (!equal_nocase(got[f], values[f])) return ok(3);
    bool same = true;
    for (int f = 0; f < db->rf.field_count && same; ++f) same = equal_nocase(got[f], values[f]);
    if (same) return ok(2);
    r = bt_next(ix->cursor, &addr);
    if (r == -1) return fail(DB_ERR_INDEX_FILE);
    if (settle(ix, r, -3) == -1) return -1;
    if (ix->state != 1) return ok(3);
  }
}

int db_first(Database* db, DbIndex* ix) {
  if (check(db, ix) < 0) return -1;
  return ix->cursor ? named_first(ix) : physical_first(db, ix);
}

int db_last(Database* db, DbIndex* ix) {
  if (check_named(db, ix) < 0) return -1;
  return named_last(ix);
}

int db_next(Database* db, DbIndex* ix) {
  if (check(db, ix) < 0) return -1;
  if (ix->state == -2) return db_first(db, ix);
  if (ix->state == -3) return ok(-3);
  if (!ix->cursor) {
    uint32_t addr = record_next(&db->rf, ix->physical);
    if (addr == 0) {
      ix->physical = 0;
      ix->state = -3;
      return db->rf.error ? fail(DB_ERR_RECORD_IO) : ok(-3);
    }
    ix->physical = addr;
    return ok(1);
  }
  uint32_t addr = 0;
  int r = bt_next(ix->cursor, &addr);
  if (r == -1) return fail(DB_ERR_INDEX_FILE);
  int s = settle(ix, r, -3);
  return s == -1 ? -1 : ok(s);
}

int db_prev(Database* db, DbIndex* ix) {
  if (check_named(db, ix) < 0) return -1;
  if (ix->state == -2) return ok(-2);
  if (ix->state == -3) return named_last(ix);
  uint32_t addr = 0;
  int r = bt_prev(ix->cursor, &addr);
  if (r == -1) return fail(DB_ERR_INDEX_FILE);
  int s = settle(ix, r, -2);
  return s == -1 ? -1 : ok(s);
}

int db_save_position(Database* db, DbIndex* ix) {
  if (check_named(db, ix) < 0) return -1;
  return bt_save_position(ix->cursor) < 0 ? fail(DB_ERR_INDEX_FILE) : ok(1);
}

int db_restore_position(Database* db, DbIndex* ix) {
  if (check_named(db, ix) < 0) return -1;
  uint32_t addr = 0;
  int r = bt_restore_position(ix->cursor, &addr);
  if (r == -1) return fail(DB_ERR_INDEX_FILE);
  if (r == -2 || r == -3) {
    ix->state = r;
    return ok(r);
  }
  uint8_t b = 0;
  if (key_byte(ix->cursor, &b) < 0) return -1;
  ix->state = b < ix->number ? -2 : b > ix->number ? -3 : 1;
  return ok(ix->state);
}

// ---- Records ----

int db_record_length(Database* db, DbIndex* ix, int* length) {
  if (check(db, ix) < 0) return -1;
  *length = 0;
  if (ix->state != 1) return ok(ix->state);
  uint32_t addr = 0;
  if (current_address(db, ix, &addr) < 0) return -1;
  int16_t len = 0;
  if (record_length(&db->rf, addr, &len) < 0) return fail(DB_ERR_RECORD_IO);
  *length = len;
  return ok(1);
}

int db_read(Database* db, DbIndex* ix, const char** fields, char* buf, size_t buf_size) {
  if (check(db, ix) < 0) return -1;
  if (ix->state != 1) return ok(ix->state);
  uint32_t addr = 0;
  if (current_address(db, ix, &addr) < 0) return -1;
  if (!buf || buf_size < 1 || record_read(&db->rf, addr, buf, buf_size, fields) < 0)
    return fail(DB_ERR_RECORD_IO);
  return ok(1);
}

int db_add(Database* db, DbIndex* ix, const char* const* values) {
  if (!db_is_open(db)) return fail(DB_ERR_NOT_OPEN);
  if (ix && check(db, ix) < 0) return -1;
  if (begin_change(db) < 0) return -1;
  uint32_t addr = record_write_new(&db->rf, values);
  if (addr == 0) {
    change_failed(db);
    return fail(db->rf.error ? db->rf.error : DB_ERR_RECORD_IO);
  }
  uint8_t* key = engine().key.get();
  int code = 0;
  for (auto& h : db->indexes) {
    if (!h->cursor) continue;
    int len = record_key(db, h.get(), values, key);
    if (len < 0) {
      if (!code) code = DB_ERR_KEY_LENGTH;
      continue;
    }
    if (bt_insert(h->cursor, key, len, addr, true) < 0 && !code) code = DB_ERR_INDEX_FILE;
  }
  for (auto& h : db->indexes)
    if (h.get() != ix) resync(h.get(), false);
  if (ix) {
    if (!ix->cursor) {
      ix->physical = addr;
      ix->state = 1;
    } else {
      int len = record_key(db, ix, values, key);
      uint32_t at = addr;
      if (len < 0 || bt_find_exact(ix->cursor, key, len, &at) != 2) {
        if (!code) code = DB_ERR_INDEX_FILE;
      } else {
        ix->state = 1;
      }
    }
  }
  if (code) change_failed(db);
  return code ? fail(code) : ok(1);
}

int db_update(Database* db, DbIndex* ix, const char* const* values) {
  if (check(db, ix) < 0) return -1;
  if (ix->state != 1) return ok(ix->state);
  uint32_t addr = 0;
  if (current_address(db, ix, &addr) < 0) return -1;
  RecordCopy old;
  if (read_copy(db, addr, &old) < 0) return -1;
  if (begin_change(db) < 0) return -1;
  uint32_t moved = record_rewrite(&db->rf, addr, old.length, values);
  if (moved == 0) {
    change_failed(db);
    return fail(db->rf.error ? db->rf.error : DB_ERR_RECORD_IO);
  }

  Engine& e = engine();
  int code = 0;
  for (auto& h : db->indexes) {
    if (!h->cursor) {
      h->physical = moved;
      h->state = 1;
      continue;
    }
    int old_len = record_key(db, h.get(), old.fields.get(), e.key.get());
    int new_len = build_key(h.get(), values, true, db->rf.field_count, e.new_key.get(), e.key_size);
    if (old_len < 0 || new_len < 0) {
      if (!code) code = DB_ERR_KEY_LENGTH;
      continue;
    }
    if (bt_replace(h->cursor, e.key.get(), old_len, addr, e.new_key.get(), new_len, moved, true) < 0 && !code)
      code = DB_ERR_INDEX_FILE;
  }
  for (auto& h : db->indexes) resync(h.get(), true);
  if (code) change_failed(db);
  return code ? fail(code) : ok(1);
}

int db_delete(Database* db, DbIndex* ix) {
  if (check(db, ix) < 0) return -1;
  if (ix->state != 1) return fail(DB_ERR_NO_RECORD);
  uint32_t addr = 0;
  if (current_address(db, ix, &addr) < 0) return -1;
  RecordCopy old;
  if (read_copy(db, addr, &old) < 0) return -1;
  // "Physical Index" goes on to the record after the deleted one in file order,
  // wherever it stood (as an update puts it on the rewritten record); found while
  // the block is still live.
  uint32_t after = record_next(&db->rf, addr);
  if (after == 0 && db->rf.error) return fail(DB_ERR_RECORD_IO);
  if (begin_change(db) < 0) return -1;
  if (record_free(&db->rf, addr, static_cast<uint16_t>(old.length)) < 0) {
    change_failed(db);
    return fail(db->rf.error ? db->rf.error : DB_ERR_RECORD_IO);
  }

  uint8_t* key = engine().key.get();
  int code = 0;
  for (auto& h : db->indexes) {
    if (!h->cursor) continue;
    int len = record_key(db, h.get(), old.fields.get(), key);
    if (len < 0) {
      if (!code) code = DB_ERR_KEY_LENGTH;
      continue;
    }
    if (bt_delete(h->cursor, key, len, addr) < 0 && !code) code = DB_ERR_INDEX_FILE;
  }
  for (auto& h : db->indexes) {
    if (h->cursor) {
      resync(h.get(), true);
    } else {
      h->physical = after;
      h->state = after ? 1 : -3;
    }
  }
  if (code) change_failed(db);
  return code ? fail(code) : ok(1);
}
