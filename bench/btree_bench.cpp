// Index file benchmark: inserts N keys of 8 to 12 characters (about one in ten a
// repeat of an earlier key, duplicates allowed) in random or ascending order,
// finds each, walks all entries in order and deletes half, with the program's
// pool (4 + 20 buffers of 2048 bytes) and with larger pools. The same workload
// runs against SQLite in the same process (one table with an index on the key,
// all in one transaction, page size 2048 and a page cache of the same number of
// pages) as the reference. Prints both times, their ratio and the file sizes.
//
// Usage: btree_bench [--sizes 100000,1000000] [--pools 24,1024,16384] [--seed N]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/btree.h"
#include "engine/btree_check.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Item {
  std::string key;
  uint32_t rec;
};

struct Times {
  double insert = 0, find = 0, walk = 0, erase = 0;
  uint64_t bytes = 0;
  uint32_t pages = 0;
  long walked = 0;
};

std::vector<Item> make_items(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<Item> items;
  items.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Item it;
    it.rec = static_cast<uint32_t>(i + 1);
    if (i > 0 && rng() % 10 == 0) {
      it.key = items[rng() % i].key;
    } else {
      size_t len = 8 + rng() % 5;
      for (size_t j = 0; j < len; ++j) it.key.push_back(alphabet[rng() % 36]);
    }
    items.push_back(std::move(it));
  }
  return items;
}

std::vector<int> parse_list(const char* s) {
  std::vector<int> out;
  while (s && *s) {
    out.push_back(std::atoi(s));
    s = std::strchr(s, ',');
    if (s) ++s;
  }
  return out;
}

Times run_btree(const std::vector<Item>& order, const std::vector<Item>& probes, int buffers,
                const std::string& host_dir) {
  Times t;
  bt_init(4, 2048);
  bt_add_buffers(buffers - 4);
  BtCursor* c = bt_create("BENCH.IDX", nullptr, 2048);
  if (!c) {
    std::fprintf(stderr, "bt_create failed: class %u\n", bt_error_class);
    std::exit(1);
  }
  auto t0 = Clock::now();
  for (const Item& it : order)
    if (bt_insert(c, it.key.data(), static_cast<int>(it.key.size()), it.rec, true) != 1) {
      std::fprintf(stderr, "insert failed: class %u step %u\n", bt_error_class, bt_error_step);
      std::exit(1);
    }
  bt_flush(c);
  t.insert = seconds_since(t0);
  t0 = Clock::now();
  uint32_t rec = 0;
  for (const Item& it : probes)
    if (bt_find(c, it.key.data(), static_cast<int>(it.key.size()), &rec) != 2) {
      std::fprintf(stderr, "find failed\n");
      std::exit(1);
    }
  t.find = seconds_since(t0);
  t0 = Clock::now();
  for (int r = bt_first(c, &rec); r == 1; r = bt_next(c, &rec)) t.walked++;
  t.walk = seconds_since(t0);
  BtCheckStats st;
  bt_check(c, nullptr, nullptr, 0, &st);
  t.pages = st.highest;
  t.bytes = std::filesystem::file_size(host_dir + "/BENCH.IDX");
  t0 = Clock::now();
  for (size_t i = 0; i < probes.size(); i += 2)
    if (bt_delete(c, probes[i].key.data(), static_cast<int>(probes[i].key.size()), probes[i].rec) != 1) {
      std::fprintf(stderr, "delete failed: class %u step %u\n", bt_error_class, bt_error_step);
      std::exit(1);
    }
  bt_flush(c);
  t.erase = seconds_since(t0);
  if (bt_check(c, nullptr, nullptr, 0, &st) != 0) {
    std::fprintf(stderr, "structure check failed after the run\n");
    std::exit(1);
  }
  bt_close(c);
  bt_shutdown();
  return t;
}

void sql(sqlite3* db, const char* text) {
  char* err = nullptr;
  if (sqlite3_exec(db, text, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", text, err ? err : "?");
    std::exit(1);
  }
}

Times run_sqlite(const std::vector<Item>& order, const std::vector<Item>& probes, int buffers,
                 const std::string& host_dir) {
  Times t;
  std::string path = host_dir + "/bench.sqlite";
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(1);
  sql(db, "PRAGMA page_size=2048");
  std::string cache = "PRAGMA cache_size=" + std::to_string(buffers);
  sql(db, cache.c_str());
  sql(db, "PRAGMA synchronous=OFF");
  sql(db, "PRAGMA journal_mode=MEMORY");
  sql(db, "CREATE TABLE t(k TEXT, r INTEGER)");
  sql(db, "CREATE INDEX t_k ON t(k COLLATE NOCASE, r)");
  sqlite3_stmt *ins, *find, *walk, *del;
  sqlite3_prepare_v2(db, "INSERT INTO t(k, r) VALUES(?, ?)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, "SELECT r FROM t WHERE k = ? COLLATE NOCASE ORDER BY k COLLATE NOCASE, r LIMIT 1",
                     -1, &find, nullptr);
  sqlite3_prepare_v2(db, "SELECT k, r FROM t ORDER BY k COLLATE NOCASE, r", -1, &walk, nullptr);
  sqlite3_prepare_v2(db, "DELETE FROM t WHERE k = ? COLLATE NOCASE AND r = ?", -1, &del, nullptr);
  sql(db, "BEGIN");
  auto t0 = Clock::now();
  for (const Item& it : order) {
    sqlite3_bind_text(ins, 1, it.key.data(), static_cast<int>(it.key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(ins, 2, it.rec);
    if (sqlite3_step(ins) != SQLITE_DONE) std::exit(1);
    sqlite3_reset(ins);
  }
  t.insert = seconds_since(t0);
  t0 = Clock::now();
  for (const Item& it : probes) {
    sqlite3_bind_text(find, 1, it.key.data(), static_cast<int>(it.key.size()), SQLITE_STATIC);
    if (sqlite3_step(find) != SQLITE_ROW) std::exit(1);
    sqlite3_reset(find);
  }
  t.find = seconds_since(t0);
  t0 = Clock::now();
  while (sqlite3_step(walk) == SQLITE_ROW) t.walked++;
  sqlite3_reset(walk);
  t.walk = seconds_since(t0);
  sql(db, "COMMIT");
  t.bytes = std::filesystem::file_size(path);
  t.pages = static_cast<uint32_t>(t.bytes / 2048);
  sql(db, "BEGIN");
  t0 = Clock::now();
  for (size_t i = 0; i < probes.size(); i += 2) {
    sqlite3_bind_text(del, 1, probes[i].key.data(), static_cast<int>(probes[i].key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(del, 2, probes[i].rec);
    if (sqlite3_step(del) != SQLITE_DONE) std::exit(1);
    sqlite3_reset(del);
  }
  sql(db, "COMMIT");
  t.erase = seconds_since(t0);
  sqlite3_finalize(ins);
  sqlite3_finalize(find);
  sqlite3_finalize(walk);
  sqlite3_finalize(del);
  sqlite3_close(db);
  std::filesystem::remove(path);
  return t;
}

void print_row(const char* what, double ours, double theirs) {
  std::printf("  %-8s %10.3f s %10.3f s %8.2f\n", what, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {100000, 1000000};
  std::vector<int> pools = {24, 1024, 16384};
  uint64_t seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--sizes")) sizes = parse_list(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--pools")) pools = parse_list(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seed")) seed = std::strtoull(argv[i + 1], nullptr, 0);
  }
  char tmpl[] = "/tmp/quarn-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  DriveTable table;
  drives_default(dir, &table);
  dos_install_drives(table);
  std::printf("index file benchmark (seed %llu); times: ours, SQLite, ratio ours/SQLite\n",
              static_cast<unsigned long long>(seed));
  for (int n : sizes) {
    std::vector<Item> items = make_items(static_cast<size_t>(n), seed);
    std::vector<Item> ascending = items;
    std::stable_sort(ascending.begin(), ascending.end(), [](const Item& a, const Item& b) {
      return a.key != b.key ? a.key < b.key : a.rec < b.rec;
    });
    std::vector<Item> probes = items;
    std::shuffle(probes.begin(), probes.end(), std::mt19937_64(seed + 1));
    for (int order = 0; order < 2; ++order) {
      for (int buffers : pools) {
        const auto& ins = order == 0 ? items : ascending;
        Times a = run_btree(ins, probes, buffers, dir);
        Times b = run_sqlite(ins, probes, buffers, dir);
        std::printf("\n%d keys, %s order, %d buffers of 2048 bytes\n", n, order == 0 ? "random" : "ascending",
                    buffers);
        print_row("insert", a.insert, b.insert);
        print_row("find", a.find, b.find);
        print_row("walk", a.walk, b.walk);
        print_row("delete", a.erase, b.erase);
        print_row("total", a.insert + a.find + a.walk + a.erase, b.insert + b.find + b.walk + b.erase);
        std::printf("  file: ours %llu bytes (%u pages, %.4f pages per entry, %.1f entries per page)\n",
                    static_cast<unsigned long long>(a.bytes), a.pages, static_cast<double>(a.pages) / n,
                    static_cast<double>(n) / a.pages);
        std::printf("        SQLite %llu bytes (%u pages, %.4f pages per entry)\n",
                    static_cast<unsigned long long>(b.bytes), b.pages, static_cast<double>(b.pages) / n);
        if (a.walked != n || b.walked != n) std::printf("  WARNING: walked %ld / %ld entries\n", a.walked, b.walked);
      }
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
