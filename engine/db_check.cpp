// Database checker and index rebuilder. See db_check.h for the rules checked.
#include "engine/db_check.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "engine/btree.h"
#include "engine/btree_check.h"
#include "engine/db.h"
#include "engine/free_space.h"
#include "engine/record.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"

namespace {

// Counts every finding but writes only the first max_lines of them, so the count stays complete
// when out is null or the report is cut short. Each written line is truncated to 511 characters by
// the buffer.
struct Reporter {
  std::string* out;
  int max_lines;
  int count = 0;
  void say(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    ++count;
    if (!out || count > max_lines) return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    *out += line;
    *out += '\n';
  }
};

void note(std::string* out, const char* text) {
  if (out) {
    *out += text;
    *out += '\n';
  }
}

// One block of the record area.
struct Block {
  uint32_t offset;
  int16_t length;
};

// Walks the record area's blocks. Returns the offset where the walk stopped
// cleanly (the end of the file) or, with *damage set, the offset of the damage
// and a description.
void walk_blocks(RecordFile* rf, std::vector<Block>* blocks, bool* damaged, uint32_t* damage_at,
                 std::string* why) {
  *damaged = false;
  uint32_t end = 0;
  if (record_file_length(rf, &end) < 0) {
    *damaged = true;
    *damage_at = 0;
    *why = "the file's length cannot be read";
    return;
  }
  // Each block is a two-byte length word followed by that many bytes: positive for a record,
  // negative for free space. A word of -30 at offset 100 puts the next block at 132. On damage the
  // blocks already collected stay in *blocks, and callers go on to use them.
  uint32_t pos = rf->first_record;
  if (pos > end) {
    *damaged = true;
    *damage_at = pos;
    *why = "the field names run past the end of the file";
    return;
  }
  char text[160];
  while (pos < end) {
    int16_t length = 0;
    if (end - pos < 2 || record_length(rf, pos, &length) < 0) {
      *damaged = true;
      *damage_at = pos;
      // torn_tail recognises the kind of damage by the wording of *why, so changing this text, the
      // zero-length text or the "runs past the end" text also changes what db_repair cuts off.
      std::snprintf(text, sizeof text, "a length word is cut off by the end of the file (%" PRIu32 ")", end);
      *why = text;
      return;
    }
    // Zero has to stop the walk, since otherwise a run of zero bytes would pass as a chain of
    // empty blocks, two bytes at a time.
    if (length == 0) {
      *damaged = true;
      *damage_at = pos;
      *why = "a zero length word";
      return;
    }
    // Widened to int before negating, because -32768 has no positive counterpart in int16_t; here
    // it becomes 32768.
    uint32_t size = static_cast<uint32_t>(length < 0 ? -static_cast<int>(length) : length);
    if (size + 2 > end - pos) {
      *damaged = true;
      *damage_at = pos;
      std::snprintf(text, sizeof text, "a block of %" PRIu32 " bytes runs past the end of the file (%" PRIu32 ")",
                    size, end);
      *why = text;
      return;
    }
    blocks->push_back({pos, length});
    pos += size + 2;
  }
}

// One named index. The number is also the first byte of the index's keys, and fields holds
// positions in the record's field list, in key order.
struct IndexInfo {
  int number;
  std::string name;
  std::vector<int> fields;
};

// Compares names without regard to ASCII case and returns the first match, or -1 when there is
// none.
int field_number(const RecordFile& rf, const std::string& name) {
  for (int i = 0; i < rf.field_count; ++i)
    if (ascii_iequal(rf.fields[i], name.c_str())) return i;
  return -1;
}

// Reads the catalogue at the start of the index file. Returns false with *why when
// an entry is not valid. Reads at most a bounded number of entries.
bool read_catalog(BtCursor* cur, const RecordFile& rf, std::vector<IndexInfo>* out, std::string* why,
                  bool* have_physical) {
  *have_physical = false;
  uint32_t number = 0;
  std::vector<uint8_t> key;
  char text[200];
  int guard = 0;
  // Catalogue keys begin with a zero byte and come first in the file, so the loop ends at the
  // first other key. A key is 00, the index name, NUL, then each field name with its NUL; the
  // entry's record address is the index number. A return of -3 means the end of the file, and an
  // empty file therefore gives true with no indexes.
  for (int r = bt_first(cur, &number); r != -3; r = bt_next(cur, &number)) {
    // The guard stops the loop after 200 entries, even if damaged links would lead it round in a
    // circle.
    if (r != 1 || ++guard > 200) {
      *why = "the catalogue cannot be read";
      return false;
    }
    int len = 0;
    if (bt_key_length(cur, &len) != 1 || len < 1) {
      *why = "a catalogue key cannot be read";
      return false;
    }
    key.assign(static_cast<size_t>(len) + 1, 0);
    bt_key(cur, key.data(), len + 1);
    if (key[0] != 0) break;
    const char* p = reinterpret_cast<const char*>(key.data()) + 1;
    const char* end = reinterpret_cast<const char*>(key.data()) + len;
    // The final NUL keeps the string reads below inside the key. A one-byte key passes that test
    // with its leading zero, so the length is tested too.
    if (key[static_cast<size_t>(len) - 1] != 0 || len < 2) {
      *why = "a catalogue entry is not a list of NUL-terminated names";
      return false;
    }
    IndexInfo info;
    info.number = static_cast<int>(number);
    info.name = p;
    p += info.name.size() + 1;
    // The range test uses the unsigned number, not the int copy, so a huge address is refused
    // instead of turning negative.
    if (info.name.empty() || number > DB_INDEX_MAX) {
      std::snprintf(text, sizeof text, "catalogue entry \"%s\" has index number %" PRIu32, info.name.c_str(), number);
      *why = text;
      return false;
    }
    for (const IndexInfo& other : *out)
      if (other.number == info.number || ascii_iequal(other.name.c_str(), info.name.c_str())) {
        std::snprintf(text, sizeof text, "catalogue entries \"%s\" and \"%s\" share a name or number %d",
                      other.name.c_str(), info.name.c_str(), info.number);
        *why = text;
        return false;
      }
    // Each step passes one name and its NUL; as the key ends in NUL, p lands exactly on end.
    for (; p < end; p += std::strlen(p) + 1) {
      int f = field_number(rf, p);
      if (f < 0) {
        std::snprintf(text, sizeof text, "index \"%s\" names the key field \"%s\", which is not a field",
                      info.name.c_str(), p);
        *why = text;
        return false;
      }
      info.fields.push_back(f);
    }
    // Number 0 is reserved for the kPhysicalIndex entry. It is checked but not added to *out, so
    // the loops that expect one entry per record and index never ask for it.
    if (info.number == 0) {
      if (!info.fields.empty() || info.name != kPhysicalIndex) {
        std::snprintf(text, sizeof text, "catalogue entry \"%s\" has number 0 but is not \"%s\" without fields",
                      info.name.c_str(), kPhysicalIndex);
        *why = text;
        return false;
      }
      *have_physical = true;
      continue;
    }
    if (info.fields.empty()) {
      std::snprintf(text, sizeof text, "index \"%s\" has no key fields", info.name.c_str());
      *why = text;
      return false;
    }
    out->push_back(std::move(info));
  }
  return true;
}

// Builds the key a record should have: the index number, then each field value with its NUL. Index
// 3 over "Smith" and "Ann" gives 03 "Smith" 00 "Ann" 00, 11 bytes. The key ends early at the first
// missing value. db_check and rebuild both use this function, so a change here alters what is
// written and what is expected together.
std::vector<uint8_t> key_of(const IndexInfo& ix, const RecordCopy& rec, uint16_t field_count) {
  std::vector<uint8_t> key{static_cast<uint8_t>(ix.number)};
  for (int f : ix.fields) {
    if (f >= field_count || !rec.fields[f]) break;
    const char* v = rec.fields[f];
    key.insert(key.end(), v, v + std::strlen(v) + 1);
  }
  return key;
}

// Makes a key readable for messages: the index number is skipped, inner NULs become "|" and the
// last NUL is dropped, so the key of "Smith" and "Ann" prints as Smith|Ann. Quotes are escaped
// because the messages put the key between quotes.
std::string printable(const std::vector<uint8_t>& key) {
  std::string s;
  char hex[8];
  for (size_t i = 1; i < key.size(); ++i) {
    uint8_t c = key[i];
    if (c == 0)
      s += i + 1 < key.size() ? "|" : "";
    else if (c >= 0x20 && c < 0x7F && c != '"')
      s += static_cast<char>(c);
    else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s;
}

struct RecordOpen {
  RecordFile rf;
  ~RecordOpen() {
    if (rf.handle >= 0) record_close(&rf);
  }
};

// Closes the cursor on every way out. Code that closes it by hand must set cur to null afterwards,
// as rebuild does, or it would be closed twice.
struct CursorOpen {
  BtCursor* cur = nullptr;
  ~CursorOpen() {
    if (cur) bt_close(cur);
  }
};

}  // namespace

// Returns the number of findings, 0 when there are none. The stages build on each other: records
// and free blocks are collected first, then the index file's structure and catalogue must hold
// before its entries are compared with them. A failure in an earlier stage of the index file ends
// the check there.
int db_check(const char* base, std::string* report, int max_lines) {
  Reporter rep{report, max_lines};
  char rec_path[DB_PATH_MAX + 1], idx_path[DB_PATH_MAX + 1];
  if (db_paths(base, rec_path, sizeof rec_path, idx_path, sizeof idx_path) < 0) {
    rep.say("%s: not a valid database path", base);
    return rep.count;
  }
  RecordOpen ro;
  if (record_open(&ro.rf, rec_path) < 0) {
    rep.say("record file %s: %s", rec_path,
            ro.rf.error == REC_ERR_OPEN ? "cannot be opened" : "its header of field names is damaged");
    return rep.count;
  }
  RecordFile& rf = ro.rf;

  // Rule 3: the record area.
  std::vector<Block> blocks;
  bool damaged = false;
  uint32_t damage_at = 0;
  std::string why;
  walk_blocks(&rf, &blocks, &damaged, &damage_at, &why);
  // Records past the damage are missing from live, so index entries that point at them are later
  // reported as pointing where no record starts.
  if (damaged) rep.say("record file, offset %" PRIu32 ": %s; the blocks after it are not checked", damage_at, why.c_str());
  // Keyed by offset and kept in order; the overlap test further down depends on that order to find
  // a record's neighbours.
  std::map<uint32_t, RecordCopy> live;
  std::map<uint32_t, uint16_t> free_blocks;
  for (const Block& b : blocks) {
    if (b.length < 0) {
      free_blocks[b.offset] = static_cast<uint16_t>(-static_cast<int>(b.length));
      continue;
    }
    RecordCopy copy;
    if (record_read_copy(&rf, b.offset, &copy) < 0) {
      rep.say("record file, offset %" PRIu32 ": the record cannot be read", b.offset);
      continue;
    }
    size_t size = 0, values = 0;
    // Adds up the values with their NULs until one is missing. The values "Ab" and "" need 3 + 1 =
    // 4 bytes, so a block of up to 6 bytes passes and one of 7 is reported.
    for (; values < rf.field_count && copy.fields[values]; ++values) size += std::strlen(copy.fields[values]) + 1;
    if (values < rf.field_count)
      rep.say("record file, offset %" PRIu32 ": the record holds %zu of its %u values", b.offset, values,
              static_cast<unsigned>(rf.field_count));
    else if (static_cast<size_t>(b.length) > size + 2)
      rep.say("record file, offset %" PRIu32 ": a block of %d bytes holds a record of %zu bytes (more than 2 slack)",
              b.offset, static_cast<int>(b.length), size);
    // Records with missing values are kept too, so their index entries are still compared, against
    // the shorter key that key_of gives.
    live.emplace(b.offset, std::move(copy));
  }

  // Rule 1: the index file's structure.
  CursorOpen co;
  co.cur = bt_open(idx_path, nullptr);
  if (!co.cur) {
    rep.say("index file %s: cannot be opened (%s)", idx_path,
            bt_error_class == BT_ERR_CHECK_WORD  ? "its header check word is wrong"
            : bt_error_class == BT_ERR_PAGE_SIZE ? "its page size is larger than the cache buffers"
                                                 : "missing or unreadable");
    return rep.count;
  }
  std::vector<char> text(16384, '\0');
  BtCheckStats stats;
  int structural = bt_check(co.cur, nullptr, text.data(), text.size(), &stats, 20);
  if (structural != 0) {
    // Splits the checker's text into single findings, so that each one counts and falls under
    // max_lines.
    size_t start = 0;
    std::string all(text.data());
    while (start < all.size()) {
      size_t nl = all.find('\n', start);
      if (nl == std::string::npos) nl = all.size();
      if (nl > start) rep.say("index file: %s", all.substr(start, nl - start).c_str());
      start = nl + 1;
    }
    // Findings beyond the 20 asked for are added to the count alone: with 25, the count grows by 5
    // more.
    if (structural > 20) rep.count += structural - 20;
    rep.say("index file: its entries are not checked against the records while its structure is damaged");
    return rep.count;
  }

  // Rule 2: the catalogue.
  std::vector<IndexInfo> indexes;
  bool have_physical = false;
  if (!read_catalog(co.cur, rf, &indexes, &why, &have_physical)) {
    rep.say("index file, catalogue: %s", why.c_str());
    return rep.count;
  }
  if (!have_physical) rep.say("index file, catalogue: no \"%s\" entry", kPhysicalIndex);

  // Rules 4-6: every entry of the file.
  std::set<std::pair<int, uint32_t>> seen;
  std::map<uint32_t, uint16_t> offset_entries;
  // A set of size and offset pairs, because several free blocks may have the same size.
  std::set<std::pair<uint16_t, uint32_t>> size_entries;
  std::vector<uint8_t> key;
  uint32_t addr = 0;
  uint64_t guard = 0;
  for (int r = bt_first(co.cur, &addr); r != -3; r = bt_next(co.cur, &addr)) {
    // The structure check has already counted the entries, so a walk that goes beyond that number
    // by more than one is stopped as not ending.
    if (r != 1 || ++guard > uint64_t{stats.entries} + 1) {
      rep.say("index file: the entries cannot be walked to the end");
      break;
    }
    int len = 0;
    bt_key_length(co.cur, &len);
    key.assign(static_cast<size_t>(len) + 1, 0);
    bt_key(co.cur, key.data(), len + 1);
    key.resize(static_cast<size_t>(len));
    if (len == 0) {
      rep.say("index file: an entry with an empty key (record address %" PRIu32 ")", addr);
      continue;
    }
    uint8_t family = key[0];
    if (family == 0) continue;
    if (family == FREE_OFFSET_PREFIX || family == FREE_SIZE_PREFIX) {
      bool is_offset = family == FREE_OFFSET_PREFIX;
      // An offset entry is the prefix and four bytes of offset, with the size in the address. A
      // size entry is the reverse: the prefix and two bytes of size, with the offset in the
      // address.
      if (len != (is_offset ? 5 : 3)) {
        rep.say("free-space register: a %s entry with a key of %d bytes", is_offset ? "offset" : "size", len);
        continue;
      }
      if (is_offset) {
        // The high byte comes first, so byte-by-byte comparison sorts offsets by value: 00 01 02
        // 03 is 66051.
        uint32_t off = (uint32_t{key[1]} << 24) | (uint32_t{key[2]} << 16) | (uint32_t{key[3]} << 8) | key[4];
        // Read as signed, so an address above 0x7FFFFFFF comes out negative and is refused before
        // the size is narrowed to 16 bits.
        auto size = static_cast<int32_t>(addr);
        if (size <= 0 || size > REC_MAX_BLOCK) {
          rep.say("free-space register: the offset entry of %" PRIu32 " gives the size %" PRId32, off, size);
          continue;
        }
        if (!offset_entries.emplace(off, static_cast<uint16_t>(size)).second)
          rep.say("free-space register: two offset entries for %" PRIu32, off);
      } else {
        size_entries.emplace(static_cast<uint16_t>((key[1] << 8) | key[2]), addr);
      }
      continue;
    }
    const IndexInfo* ix = nullptr;
    // The first key byte selects the index. read_catalog refuses repeated numbers, so at most one
    // matches.
    for (const IndexInfo& i : indexes)
      if (i.number == family) ix = &i;
    if (!ix) {
      rep.say("index file: an entry with first byte 0x%02X belongs to no index (record address %" PRIu32 ")",
              family, addr);
      continue;
    }
    auto it = live.find(addr);
    if (it == live.end()) {
      rep.say("index \"%s\": the entry \"%s\" points at offset %" PRIu32 ", where no record starts",
              ix->name.c_str(), printable(key).c_str(), addr);
      continue;
    }
    std::vector<uint8_t> want = key_of(*ix, it->second, rf.field_count);
    if (want != key)
      rep.say("index \"%s\": the entry of the record at %" PRIu32 " has the key \"%s\", its values give \"%s\"",
              ix->name.c_str(), addr, printable(key).c_str(), printable(want).c_str());
    // Recorded even when the key was wrong, so that one bad entry is not reported a second time as
    // missing.
    seen.emplace(ix->number, addr);
  }
  for (const auto& [off, rec] : live)
    for (const IndexInfo& ix : indexes)
      if (!seen.count({ix.number, off}))
        rep.say("index \"%s\": no entry for the record at %" PRIu32, ix.name.c_str(), off);

  // Rule 5: the register against the free blocks.
  auto overlaps = [&](uint32_t off, uint32_t size) -> long long {
    // Live records do not overlap each other, so only the nearest one on each side can matter: the
    // last that starts at or before off, and the first after it. A record at 100 with length 30
    // reaches up to 132, so an entry at 120 overlaps it and one at 132 does not. The sums are
    // 64-bit so they cannot wrap near the top of the offset range.
    auto it = live.upper_bound(off);
    if (it != live.begin()) {
      auto prev = std::prev(it);
      if (uint64_t{prev->first} + 2 + static_cast<uint32_t>(prev->second.length) > off) return prev->first;
    }
    if (it != live.end() && uint64_t{off} + 2 + size > it->first) return it->first;
    return -1;
  };
  // From the blocks to the register: each free block needs an offset entry with its exact size and
  // a size entry as well.
  for (const auto& [off, size] : free_blocks) {
    auto o = offset_entries.find(off);
    if (o == offset_entries.end())
      rep.say("free-space register: the free block at %" PRIu32 " (%u bytes) has no offset entry", off, size);
    else if (o->second != size)
      rep.say("free-space register: the offset entry of %" PRIu32 " gives %u bytes, the block has %u", off,
              o->second, size);
    if (!size_entries.count({size, off}))
      rep.say("free-space register: the free block at %" PRIu32 " (%u bytes) has no size entry", off, size);
  }
  for (const auto& [off, size] : offset_entries)
    if (!free_blocks.count(off)) {
      // Now from the register back to the blocks. An offset entry with a wrong size was already
      // reported above, so only those without any free block are left here. Blocks past damage in
      // the record area were never collected, so their entries show up here too.
      long long rec = overlaps(off, size);
      if (rec >= 0)
        rep.say("free-space register: the offset entry of %" PRIu32 " (%u bytes) overlaps the record at %lld", off,
                size, rec);
      else
        rep.say("free-space register: the offset entry of %" PRIu32 " (%u bytes) describes no free block", off, size);
    }
  for (const auto& [size, off] : size_entries) {
    auto f = free_blocks.find(off);
    // A size entry counts as matched only if the size agrees too; a stale size for an existing
    // free block goes on to the messages below.
    if (f != free_blocks.end() && f->second == size) continue;
    long long rec = overlaps(off, size);
    if (rec >= 0)
      rep.say("free-space register: the size entry %u at %" PRIu32 " overlaps the record at %lld", size, off, rec);
    else
      rep.say("free-space register: the size entry %u at %" PRIu32 " describes no free block", size, off);
  }
  return rep.count;
}

namespace {

// How a rebuild ended: made (the record area sound), made with the record area
// damaged, or not made because the new file could not be written (or not made
// for another reason).
enum Rebuilt { REBUILT, REBUILT_DAMAGED, NOT_WRITTEN, NOT_MADE };

// db_rebuild's work: a new file beside the old one that then replaces it, or
// with in_place the old file deleted first and the new one made at its path.
Rebuilt rebuild(const char* base, const std::vector<DbIndexDef>& fallback, bool given_first, int page_size,
                bool in_place, size_t* records_out, std::string* report) {
  *records_out = 0;
  char rec_path[DB_PATH_MAX + 1], idx_path[DB_PATH_MAX + 1];
  char line[300];
  if (db_paths(base, rec_path, sizeof rec_path, idx_path, sizeof idx_path) < 0) {
    note(report, "not a valid database path");
    return NOT_MADE;
  }
  RecordOpen ro;
  if (record_open(&ro.rf, rec_path) < 0) {
    std::snprintf(line, sizeof line, "record file %s cannot be read; nothing was changed", rec_path);
    note(report, line);
    return NOT_MADE;
  }
  RecordFile& rf = ro.rf;

  // Index definitions: the old catalogue when it reads cleanly, else the fallback.
  std::vector<IndexInfo> indexes;
  int old_page = 0;
  {
    int h = -1;
    // The page size is the file's first two bytes, low byte first: 00 02 is 512. It is read
    // directly, so it can be had even when bt_open refuses the file.
    if (dos_open(idx_path, DOS_READ, &h) == DOS_OK) {
      uint8_t b[2] = {0, 0};
      size_t done = 0;
      if (dos_read(h, b, 2, &done) == DOS_OK && done == 2) old_page = b[0] | (b[1] << 8);
      dos_close(h);
    }
    // This cursor lives only in the inner block, so the old index file is closed before it is
    // deleted or replaced.
    CursorOpen old;
    old.cur = bt_open(idx_path, nullptr);
    std::string why = "the definitions given are taken first";
    bool have_physical = false;
    // With given_first the fallback wins, unless it is empty; then the old catalogue is still
    // tried.
    if (!(given_first && !fallback.empty()) && old.cur && read_catalog(old.cur, rf, &indexes, &why, &have_physical)) {
      std::snprintf(line, sizeof line, "index definitions taken from the old catalogue (%zu named)", indexes.size());
      note(report, line);
    } else {
      // A catalogue that failed half way may have left its earlier entries in the list.
      indexes.clear();
      int number = 1;
      for (const DbIndexDef& d : fallback) {
        // The number advances for dropped definitions too, so it follows the place in the fallback
        // list: if the second of three is dropped, the others get 1 and 3.
        IndexInfo info{number++, d.name, {}};
        for (const std::string& k : d.keys) {
          int f = field_number(rf, k);
          if (f >= 0) info.fields.push_back(f);
        }
        // A definition naming an unknown field is dropped whole. number has already moved on by
        // one, hence the limit of DB_INDEX_MAX + 1, which still admits DB_INDEX_MAX itself.
        if (info.fields.size() == d.keys.size() && number <= DB_INDEX_MAX + 1) indexes.push_back(std::move(info));
      }
      std::snprintf(line, sizeof line, "old catalogue not used (%s); %zu index definitions of the known table used",
                    old.cur || given_first ? why.c_str() : "the file cannot be opened", indexes.size());
      note(report, line);
    }
  }
  // Zero asks for the old file's page size, if that is at least 37 and fits the cache buffers, and
  // otherwise for 512.
  if (page_size == 0) page_size = old_page >= 37 && old_page <= bt_buffer_size() ? old_page : 512;

  std::string tmp(rec_path);
  // Only the end of the record file's path changes, so the temporary file is in the same directory
  // and a rename is enough to put it in place.
  tmp.replace(tmp.size() - 3, 3, ".$IX");
  if (in_place) {
    // The old file goes first, so that the new one can take its room on a full disk.
    dos_delete(tmp.c_str());
    // Nothing of the old index is needed from here on: its definitions and page size were read
    // above.
    dos_delete(idx_path);
    tmp = idx_path;
  }
  CursorOpen fresh, bytes;
  fresh.cur = bt_create(tmp.c_str(), nullptr, page_size);
  // Two cursors share the new file: fresh inserts catalogue and record entries, while bytes, with
  // its byte comparison, is used for the free-space register.
  bytes.cur = fresh.cur ? bt_open(tmp.c_str(), bt_compare_bytes) : nullptr;
  if (!bytes.cur) {
    note(report, in_place ? "the new index file cannot be made" : "the new index file cannot be made; nothing was changed");
    if (fresh.cur) {
      bt_close(fresh.cur);
      fresh.cur = nullptr;
    }
    dos_delete(tmp.c_str());
    return NOT_WRITTEN;
  }
  // Any failed insert clears this flag and the whole new file is thrown away at the end; an
  // incomplete index is never put in place.
  bool ok = true;
  auto insert_catalog = [&](const std::string& name, const std::vector<int>& fields, int number) {
    // Writes the layout that read_catalog expects. The field names come from the record file's
    // header, whatever spelling the definitions used.
    std::vector<uint8_t> key{0};
    key.insert(key.end(), name.begin(), name.end());
    key.push_back(0);
    for (int f : fields) key.insert(key.end(), rf.fields[f], rf.fields[f] + std::strlen(rf.fields[f]) + 1);
    if (bt_insert(fresh.cur, key.data(), static_cast<int>(key.size()), static_cast<uint32_t>(number), false) < 0)
      ok = false;
  };
  insert_catalog(kPhysicalIndex, {}, 0);
  for (const IndexInfo& ix : indexes) insert_catalog(ix.name, ix.fields, ix.number);

  std::vector<Block> blocks;
  bool damaged = false;
  uint32_t damage_at = 0;
  std::string why;
  walk_blocks(&rf, &blocks, &damaged, &damage_at, &why);
  size_t records = 0, frees = 0;
  for (const Block& b : blocks) {
    if (b.length < 0) {
      FreeBlock fb;
      fb.offset = b.offset;
      fb.size = static_cast<uint16_t>(-static_cast<int>(b.length));
      // free_add stands before "&& ok" so that it still runs after an earlier failure.
      ok = free_add(bytes.cur, fb) >= 0 && ok;
      ++frees;
      continue;
    }
    RecordCopy copy;
    // An unreadable record makes the rebuild fail, as it would otherwise be silently absent from
    // the indexes.
    if (record_read_copy(&rf, b.offset, &copy) < 0) {
      ok = false;
      continue;
    }
    for (const IndexInfo& ix : indexes) {
      std::vector<uint8_t> key = key_of(ix, copy, rf.field_count);
      if (bt_insert(fresh.cur, key.data(), static_cast<int>(key.size()), b.offset, true) < 0) ok = false;
    }
    ++records;
  }
  bt_close(bytes.cur);
  bytes.cur = nullptr;
  // Closing can fail as well as inserting, so its result decides too. Both cursors must be closed
  // before the file is deleted or renamed.
  int closed = bt_close(fresh.cur);
  fresh.cur = nullptr;
  if (!ok || closed < 0) {
    note(report, in_place ? "writing the new index file failed"
                          : "writing the new index file failed; the old one is left as it was");
    dos_delete(tmp.c_str());
    return NOT_WRITTEN;
  }
  if (!in_place) {
    // The old file has to go first, because a DOS rename does not replace an existing file. If the
    // rename then fails, the finished file is kept under its temporary name, and NOT_MADE keeps
    // db_repair from starting the in-place attempt.
    dos_delete(idx_path);
    if (dos_rename(tmp.c_str(), idx_path) != DOS_OK) {
      std::snprintf(line, sizeof line, "the new index file is %s; it cannot be renamed to %s", tmp.c_str(),
                    idx_path);
      note(report, line);
      return NOT_MADE;
    }
  }
  *records_out = records;
  std::snprintf(line, sizeof line, "new index file %s: %zu records in %zu indexes, %zu free blocks", idx_path,
                records, indexes.size(), frees);
  note(report, line);
  if (damaged) {
    std::snprintf(line, sizeof line,
                  "record file, offset %" PRIu32 ": %s; the records from there on are not indexed", damage_at,
                  why.c_str());
    note(report, line);
    return REBUILT_DAMAGED;
  }
  return REBUILT;
}

// The end of the record area after damage_at holds nothing but a torn block:
// a length word cut off, a block running past the end, or zero bytes only.
bool torn_tail(RecordFile* rf, uint32_t damage_at, uint32_t end, const std::string& why) {
  // These strings come from walk_blocks. Its message about field names says "run past", not "runs
  // past", so that damage does not match and is never cut.
  if (why.rfind("a length word is cut off", 0) == 0 || why.find("runs past the end") != std::string::npos)
    return true;
  if (why != "a zero length word") return false;
  std::vector<uint8_t> bytes(4096);
  // Zero bytes count as a torn tail only if they reach the end of the file; one other byte, or a
  // failed read, means no cut. With 10000 bytes left the reads are 4096, 4096 and 1808.
  for (uint32_t at = damage_at; at < end;) {
    size_t n = std::min<size_t>(bytes.size(), end - at);
    if (record_read_bytes(rf, at, bytes.data(), n) < 0) return false;
    for (size_t i = 0; i < n; ++i)
      if (bytes[i] != 0) return false;
    at += static_cast<uint32_t>(n);
  }
  return true;
}

}  // namespace

// Prefers the old catalogue and takes the fallback only if that cannot be read. The result is -1
// also when a new index file was made but the record area is damaged, so -1 does not mean that
// nothing changed.
int db_rebuild(const char* base, const std::vector<DbIndexDef>& fallback, int page_size, std::string* report) {
  size_t records = 0;
  return rebuild(base, fallback, false, page_size, false, &records, report) == REBUILT ? 1 : -1;
}

// Cuts a torn tail off the record file first, so that the rebuild's own walk can reach the end,
// then rebuilds with the given definitions preferred. *out is filled as the steps succeed, so a
// cut is noted there even if the rebuild then fails and -1 is returned.
int db_repair(const char* base, const std::vector<DbIndexDef>& definitions, int page_size, DbRepairResult* out,
              std::string* report) {
  *out = DbRepairResult{};
  char rec_path[DB_PATH_MAX + 1], idx_path[DB_PATH_MAX + 1], line[300];
  if (db_paths(base, rec_path, sizeof rec_path, idx_path, sizeof idx_path) < 0) {
    note(report, "not a valid database path");
    return -1;
  }
  {
    RecordOpen ro;
    if (record_open(&ro.rf, rec_path) < 0) {
      std::snprintf(line, sizeof line, "record file %s cannot be read", rec_path);
      note(report, line);
      return -1;
    }
    std::vector<Block> blocks;
    bool damaged = false;
    uint32_t damage_at = 0, end = 0;
    std::string why;
    walk_blocks(&ro.rf, &blocks, &damaged, &damage_at, &why);
    // Only damage at the tail is cut. Damage with other data after it is left alone, and the
    // rebuild then ends as REBUILT_DAMAGED, which returns -1. The first_record test keeps the cut
    // from ever reaching into the field names.
    if (damaged && record_file_length(&ro.rf, &end) == 1 && damage_at >= ro.rf.first_record &&
        torn_tail(&ro.rf, damage_at, end, why)) {
      record_close(&ro.rf);
      int h = -1;
      size_t done = 0;
      // On DOS, writing zero bytes at a position sets the end of the file there, and that makes
      // the cut. A failed close also counts as not cut.
      bool cut = dos_open(rec_path, DOS_READWRITE, &h) == DOS_OK && dos_write_at(h, damage_at, "", 0, &done) == DOS_OK;
      if (h >= 0 && dos_close(h) != DOS_OK) cut = false;
      if (!cut) {
        std::snprintf(line, sizeof line, "record file, offset %" PRIu32 ": %s; it cannot be cut off", damage_at,
                      why.c_str());
        note(report, line);
        return -1;
      }
      out->cut = true;
      out->cut_at = damage_at;
      out->cut_bytes = end - damage_at;
      std::snprintf(line, sizeof line, "record file, offset %" PRIu32 ": %s; the %" PRIu32 " bytes from there were cut off",
                    damage_at, why.c_str(), end - damage_at);
      note(report, line);
    }
  }
  size_t records = 0;
  Rebuilt r = rebuild(base, definitions, true, page_size, false, &records, report);
  // Only a failed write is worth a second try, since deleting the old index frees disk space for
  // the new one. Up to here the old file was untouched; if the in-place attempt fails as well, no
  // index file remains.
  if (r == NOT_WRITTEN) {
    note(report, "building the new index file in the old one's place");
    r = rebuild(base, definitions, true, page_size, true, &records, report);
  }
  out->records = static_cast<long>(records);
  return r == REBUILT ? 1 : -1;
}
