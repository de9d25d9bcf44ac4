// The raw scan of the search over record files laid out in memory: the word
// rules of the skip-table search, records across block boundaries, free blocks,
// records being rewritten, damaged lengths, and a randomized comparison with a
// plain walk over the records (a fixed seed, printed; QUARN_SEED sets another).
#include "lists/record_scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A record file of the file table's four fields, built in memory.
struct File {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> records;  // addresses of the live records, in order

  File() {
    static const char kNames[] = "description\0filename\0Version 1.0 ID\0bbs";
    bytes = {40, 0, 4, 0};
    bytes.insert(bytes.end(), kNames, kNames + 40);
  }
  void length(int16_t l) {
    bytes.push_back(static_cast<uint8_t>(l & 0xFF));
    bytes.push_back(static_cast<uint8_t>((l >> 8) & 0xFF));
  }
  uint32_t add(const std::string& desc, const std::string& name, const std::string& stamp = "AB\x80\x03",
               int slack = 0) {
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    std::string data = desc + '\0' + name + '\0' + stamp + '\0' + "\x01\x80\x01" + '\0' + std::string(slack, 's');
    length(static_cast<int16_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    records.push_back(at);
    return at;
  }
  void free_block(int n, char fill = 'm') {
    length(static_cast<int16_t>(-n));
    bytes.insert(bytes.end(), static_cast<size_t>(n), static_cast<uint8_t>(fill));
  }
};

struct Found {
  std::vector<uint32_t> addresses;
  std::vector<std::string> names;
  int stop_after = -1;
};

size_t read_at(void* context, uint32_t offset, uint8_t* buf, size_t count) {
  const auto* f = static_cast<const std::vector<uint8_t>*>(*static_cast<void**>(context));
  if (offset >= f->size()) return 0;
  size_t n = std::min(count, f->size() - offset);
  std::memcpy(buf, f->data() + offset, n);
  return n;
}

struct Context {
  const std::vector<uint8_t>* file;  // first, for read_at
  Found* found;
};

int on_record(void* context, const ScanRecord& rec) {
  Found* f = static_cast<Context*>(context)->found;
  f->addresses.push_back(rec.address);
  f->names.push_back(rec.filename);
  return f->stop_after >= 0 && static_cast<int>(f->addresses.size()) >= f->stop_after;
}

Found scan(const File& file, const char* word, int stop_after = -1) {
  SkipTable t;
  EXPECT_GT(build_skip_table(word, &t), 0) << word;
  Found found;
  found.stop_after = stop_after;
  Context ctx{&file.bytes, &found};
  std::vector<uint8_t> buffer(SCAN_BUFFER);
  scan_record_file(buffer.data(), 44, static_cast<uint32_t>(file.bytes.size()), t, read_at, nullptr, on_record,
                   &ctx);
  return found;
}

TEST(RecordScan, WordRules) {
  struct Case {
    const char* word;
    const char* desc;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"modem", "A MODEM program", "TERM", true},
      {"modem", "Modem", "TERM", true},
      {"modem", "Two modems", "TERM", true},
      {"modem", "mode m", "TERM", false},
      {"MoDeM", "a modem", "TERM", true},
      {"modem ", "modem, fast", "TERM", true},
      {"modem ", "the modem.", "TERM", true},
      {"modem ", "a modem", "TERM", true},  // the end of the description
      {"modem ", "modem!", "TERM", true},
      {"modem ", "modem-x", "TERM", true},
      {"modem ", "modem/fax", "TERM", true},
      {"modem ", "modem\" and modem'", "TERM", true},
      {"modem ", "modem?", "TERM", true},
      {"modem ", "modem fax", "TERM", true},
      {"modem ", "modems", "TERM", false},
      {"modem ", "modemx", "TERM", false},
      {"modem ", "nothing", "MODEM", true},  // the end of the file name
      {"modem ", "nothing", "MODEMS", false},
      {" modem", "amodem", "TERM", false},
      {" modem", "a modem", "TERM", true},
      {"ab", "none", "XAB", true},
      {"ab", "a", "b", false},  // not across the fields
      {"a b", "a", "b", false},
  };
  for (const Case& c : cases) {
    File f;
    f.add(c.desc, c.name);
    EXPECT_EQ(scan(f, c.word).addresses.size(), c.found ? 1u : 0u)
        << "'" << c.word << "' in '" << c.desc << "' / '" << c.name << "'";
  }
}

// Every hit of the fast search, in order, against the skip table alone and a
// plain window-by-window check, on random blocks over a small alphabet (cases,
// blanks, word ends, NULs, a CP437 letter), at every alignment and length.
TEST(RecordScan, FastSearchFindsTheSkipTableHits) {
  unsigned seed = 19941231;
  if (const char* e = std::getenv("QUARN_SEED")) seed = unsigned(std::strtoul(e, nullptr, 10));
  SCOPED_TRACE("seed " + std::to_string(seed) + " (QUARN_SEED gives it back)");
  std::mt19937 rng(seed);
  const uint8_t alphabet[] = {'a', 'A', 'b', 'B', ' ', ',', '.', '-', 0, 0xE9, 'z'};
  auto pick = [&] { return alphabet[rng() % sizeof alphabet]; };
  for (int round = 0; round < 3000; ++round) {
    std::string word;
    const size_t m = 2 + rng() % 6;
    for (size_t k = 0; k < m; ++k) {
      uint8_t c = pick();
      word.push_back(c == 0 ? 'a' : static_cast<char>(c));
    }
    if (rng() % 3 == 0) word.back() = ' ';
    SkipTable t;
    ASSERT_EQ(build_skip_table(word.c_str(), &t), static_cast<int>(m));
    std::vector<uint8_t> block(rng() % 200);
    for (uint8_t& b : block) b = pick();
    std::vector<long> fast, skip, plain;
    for (size_t from = 0; from <= block.size();) {
      const long h = find_word_fast(block.data() + from, block.size() - from, t);
      if (h < 0) break;
      fast.push_back(static_cast<long>(from) + h);
      from += static_cast<size_t>(h) + 1;
    }
    for (size_t from = 0; from <= block.size();) {
      const long h = find_word_horspool(block.data() + from, block.size() - from, t);
      if (h < 0) break;
      skip.push_back(static_cast<long>(from) + h);
      from += static_cast<size_t>(h) + 1;
    }
    for (size_t i = 0; i + m <= block.size(); ++i) {
      bool hit = t.skip[block[i + m - 1]] == 0;
      for (size_t k = 0; hit && k + 1 < m; ++k)
        hit = scan_lower(block[i + k]) == static_cast<uint8_t>(t.word[k]);
      if (hit) plain.push_back(static_cast<long>(i));
    }
    ASSERT_EQ(skip, plain) << "'" << word << "' round " << round;
    ASSERT_EQ(fast, plain) << "'" << word << "' round " << round;
  }
}

TEST(RecordScan, OnlyTheTextFieldsOfLiveRecordsCount) {
  File f;
  f.add("packed only", "X", "zqzq");         // the word in the stamp
  f.add("slack only", "Y", "AB", 2);          // "ss" in the slack
  f.free_block(40, 'q');                      // the word in a free block
  f.add(std::string(8, '\x07'), "ZQNAME");   // a record being rewritten
  const uint32_t kept = f.add("once zq and zq again", "ZQ");
  EXPECT_EQ(scan(f, "zq").addresses, std::vector<uint32_t>{kept});
  EXPECT_TRUE(scan(f, "ss").addresses.empty());
  // The callback ends the scan.
  File g;
  g.add("zq 1", "A");
  g.add("zq 2", "B");
  EXPECT_EQ(scan(g, "zq", 1).addresses.size(), 1u);
}

TEST(RecordScan, DamagedLengthsEndTheRecords) {
  File f;
  const uint32_t first = f.add("zq one", "A");
  f.length(0);
  f.add("zq after a zero length", "B");
  EXPECT_EQ(scan(f, "zq").addresses, std::vector<uint32_t>{first});

  File g;
  g.add("zq one", "A");
  g.length(INT16_MIN);
  g.add("zq hidden", "B");
  EXPECT_EQ(scan(g, "zq").addresses.size(), 1u);

  // A record cut by the end of the file is not decoded past it.
  File h;
  h.add("zq one", "A");
  h.length(500);
  const std::string cut = "zq cut short";
  h.bytes.insert(h.bytes.end(), cut.begin(), cut.end());
  EXPECT_EQ(scan(h, "zq").addresses.size(), 1u);
}

// Pads the file with records without the word until the next record would start
// at `offset` or after.
void pad_to(File* f, size_t offset) {
  while (f->bytes.size() + 300 < offset) f->add(std::string(150, 'x'), "PAD");
  // A record of 2 + n + 12 bytes ends right there (name "P", stamp and set).
  f->add(std::string(offset - f->bytes.size() - 14, 'y'), "P");
}

TEST(RecordScan, RecordAcrossTheBlockBoundaryIsFoundOnce) {
  const size_t boundary = 44 + SCAN_SEARCHED;
  for (int where : {-30, -3, 0, 3, 30, 400, 600}) {
    File f;
    pad_to(&f, boundary - 100);
    // The record starts 100 bytes before the boundary; the word stands at
    // boundary + where.
    const size_t start = f.bytes.size();
    const size_t word_at_desc = boundary + where - (start + 2);
    std::string desc(word_at_desc, 'z');
    desc += "ZQ" + std::string(800, 'z');
    const uint32_t across = f.add(desc, "ACROSS");
    const uint32_t after = f.add("zq after", "AFTER");
    const Found found = scan(f, "zq");
    EXPECT_EQ(found.addresses, (std::vector<uint32_t>{across, after})) << "word at boundary " << where;
  }
  // A long record (the largest the engine stores) whose start is in the block's
  // searched part and whose end is past the block.
  File g;
  pad_to(&g, boundary - 1000);
  const uint32_t big = g.add(std::string(32000, 'w') + " zq", "BIG");
  const uint32_t next = g.add("zq", "NEXT");
  EXPECT_EQ(scan(g, "zq").addresses, (std::vector<uint32_t>{big, next}));
}

// The plain walk: every record in order, its description and name tested at
// every position by the same word rule.
std::vector<uint32_t> model(const File& f, const SkipTable& t) {
  std::vector<uint32_t> out;
  size_t at = 44;
  while (at + 2 <= f.bytes.size()) {
    const int16_t l = static_cast<int16_t>(f.bytes[at] | (f.bytes[at + 1] << 8));
    if (l == 0 || l == INT16_MIN) break;
    const size_t n = static_cast<size_t>(l < 0 ? -l : l);
    if (at + 2 + n > f.bytes.size()) break;
    if (l > 0) {
      const char* desc = reinterpret_cast<const char*>(f.bytes.data() + at + 2);
      const char* name = desc + std::strlen(desc) + 1;
      bool hit = false;
      if (desc[0] != 7) {
        for (const char* text : {desc, name}) {
          const size_t len = std::strlen(text);
          for (size_t p = 0; p < len && !hit; ++p) hit = word_at(text, len, p, t);
        }
      }
      if (hit) out.push_back(static_cast<uint32_t>(at));
    }
    at += 2 + n;
  }
  return out;
}

TEST(RecordScan, MatchesThePlainWalkOnRandomFiles) {
  unsigned seed = 19940915;  // fixed, so every run checks the same files
  if (const char* s = std::getenv("QUARN_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  std::printf("record scan seed %u (QUARN_SEED=%u repeats it)\n", seed, seed);
  std::mt19937 rng(seed);
  const char kAlphabet[] = "abAB .,!-/zZ";
  auto text = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += kAlphabet[rng() % (sizeof kAlphabet - 1)];
    return s;
  };
  for (int round = 0; round < 12; ++round) {
    File f;
    const size_t target = 3 * SCAN_BLOCK + rng() % SCAN_BLOCK;
    while (f.bytes.size() < target) {
      const unsigned kind = rng() % 20;
      if (kind == 0) {
        f.free_block(1 + static_cast<int>(rng() % 300), 'a');
      } else if (kind == 1) {
        f.add(std::string(1 + rng() % 10, '\x07'), text(1 + rng() % 8));
      } else if (kind == 2) {
        f.add(text(5000 + rng() % 25000), text(8));
      } else {
        f.add(text(rng() % 120), text(1 + rng() % 12), text(4), static_cast<int>(rng() % 3));
      }
    }
    for (const char* word : {"ab", "ab ", "a b", "zab", " ab", "bab."}) {
      SkipTable t;
      ASSERT_GT(build_skip_table(word, &t), 0);
      EXPECT_EQ(scan(f, word).addresses, model(f, t)) << "seed " << seed << " round " << round << " word '" << word
                                                      << "'";
    }
  }
}

}  // namespace
