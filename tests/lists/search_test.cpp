// The description search over a real file table in a home made by quarn-setup:
// the terms, the word rules and the acceptance rules through the whole scan of
// the record file, a comparison of the scan with a plain model (every record
// read through the engine, the rules applied) on real imported lists and on a
// randomized table, the result texts, and the results window's tags with the
// headless kit.
#include "lists/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/sources_form.h"
#include "engine/db.h"
#include "lists/import.h"
#include "lists/output_list.h"
#include "app/core/report_line.h"
#include "platform/dos/dos_stream.h"
#include "lists/search_results.h"
#include "platform/dos/machine.h"
#include "platform/kit/screen.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tags/tag_set.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace {

std::vector<uint32_t> g_found;
std::vector<std::string> g_names;

int collect(const FoundEntry& e) {
  g_found.push_back(e.address);
  g_names.push_back(e.filename);
  return 0;
}

class Search : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override {
    clear_tags();
    tables_close();
    app_test::drop_home();
  }

  void start(const std::vector<std::pair<std::string, std::string>>& settings) {
    auto all = settings;
    all.push_back({"completion_sound", "0"});
    app_test::make_home(all);
    import_forget_words();
    build_source_table(setup_record.source_names);
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                    setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
    app_test::start_keys("");
    status_row = static_cast<uint8_t>(scr_rows() - 1);
    list_bottom_row = static_cast<uint8_t>(scr_rows() - 7);
    active_sources = 0;
    show_mode = SHOW_ALL;
    run_mode = RUN_INTERACTIVE;
    clear_tags();
    terms("", "", "", "");
  }

  uint32_t put(const std::string& name, const std::string& desc, uint16_t set = 0x0001, int ext = EXT_ZIP) {
    char stamp[PACKED_STAMP_SIZE], packed[PACKED_SOURCE_SET_SIZE];
    FileStamp st{1, static_cast<uint8_t>(ext), 1, 13, 0, 1000};
    stamp_pack(st, stamp, sizeof stamp);
    pack_source_set(set, packed, sizeof packed);
    const char* v[4] = {desc.c_str(), name.c_str(), stamp, packed};
    EXPECT_EQ(db_add(file_db, ix_bbsfiles, v), 1);
    uint32_t at = 0;
    db_record_address(file_db, ix_bbsfiles, &at);
    return at;
  }

  void catalogue(const std::string& name, int ext) {
    char stamp[PACKED_STAMP_SIZE];
    FileStamp st{2, static_cast<uint8_t>(ext), 3, 14, 0, 2222};
    stamp_pack(st, stamp, sizeof stamp);
    const char* v[6] = {name.c_str(), "DISK 001   \\", stamp, "", "", " "};
    ASSERT_EQ(db_add(catalog_db, nullptr, v), 1);
  }

  void terms(const char* primary, const char* q1, const char* q2, const char* ex) {
    std::snprintf(search_fields.primary, sizeof search_fields.primary, "%s", primary);
    std::snprintf(search_fields.qualifier1, sizeof search_fields.qualifier1, "%s", q1);
    std::snprintf(search_fields.qualifier2, sizeof search_fields.qualifier2, "%s", q2);
    std::snprintf(search_fields.exception1, sizeof search_fields.exception1, "%s", ex);
    make_terms();
  }

  // The names the scan accepts, in the order it reports them.
  std::vector<std::string> found(const char* primary, const char* q1 = "", const char* q2 = "",
                                 const char* ex = "") {
    terms(primary, q1, q2, ex);
    g_found.clear();
    g_names.clear();
    scan_file_table(collect, true);
    return g_names;
  }

  // The plain model: every record in file order through the engine, the word
  // rule over its description and name, then the acceptance rules.
  std::vector<uint32_t> model() {
    std::vector<uint32_t> out;
    SkipTable t;
    if (build_skip_table(search_terms.primary, &t) == 0) return out;
    DbIndex* phys = db_index(file_db, kPhysicalIndex);
    for (int r = db_first(file_db, phys); r == 1; r = db_next(file_db, phys)) {
      int length = 0;
      db_record_length(file_db, phys, &length);
      std::vector<char> buf(static_cast<size_t>(length) + 1);
      const char* f[5] = {};
      EXPECT_EQ(db_read(file_db, phys, f, buf.data(), buf.size()), 1);
      const char* desc = f[0] ? f[0] : "";
      const char* name = f[1] ? f[1] : "";
      if (desc[0] == 7) continue;
      bool hit = false;
      for (const char* text : {desc, name}) {
        const size_t len = std::strlen(text);
        for (size_t p = 0; p < len && !hit; ++p) hit = word_at(text, len, p, t);
      }
      uint16_t set = 0;
      unpack_source_set(f[3] ? f[3] : "", &set);
      if (!hit || !accept_entry(desc, name, 0, set, false)) continue;
      uint32_t at = 0;
      db_record_address(file_db, phys, &at);
      out.push_back(at);
    }
    return out;
  }

  std::vector<uint32_t> scanned() {
    g_found.clear();
    g_names.clear();
    scan_file_table(collect, true);
    return g_found;
  }

  std::string status() { return app_test::row(status_row).substr(std::min<size_t>(18, app_test::row(status_row).size())); }
};

using Names = std::vector<std::string>;

TEST_F(Search, TermsAreTheFieldsWithoutTrailingBlanksAndQuotes) {
  struct Case {
    const char* field;
    const char* term;
  };
  const Case cases[] = {{"modem              ", "modem"}, {"\"modem \"", "modem "}, {"\" modem\"  ", " modem"},
                        {"  fax", "  fax"},              {"a\"b\"c", "abc"},       {"", ""}};
  for (const Case& c : cases) {
    char term[SEARCH_TERM_SIZE];
    make_term(c.field, term, sizeof term);
    EXPECT_STREQ(term, c.term) << c.field;
  }
  EXPECT_FALSE(primary_long_enough("m                  "));
  EXPECT_FALSE(primary_long_enough("\" m \""));
  EXPECT_FALSE(primary_long_enough("\"\"\"\""));
  EXPECT_TRUE(primary_long_enough(" mo"));
}

TEST_F(Search, PrimaryWordIgnoresCaseAndAQuotedBlankEndsIt) {
  put("TERM1", "Fast MODEM program");
  put("TERM2", "Modem setup, for the Hayes");
  put("TERM3", "Drivers for modems");
  put("TERM4", "The modem, and more");
  put("TERM5", "Last word is modem");
  put("MODEM", "Name only");
  put("MODEMS", "Name only too");
  EXPECT_EQ(found("modem"), (Names{"TERM1", "TERM2", "TERM3", "TERM4", "TERM5", "MODEM", "MODEMS"}));
  EXPECT_EQ(found("\"modem \""), (Names{"TERM1", "TERM2", "TERM4", "TERM5", "MODEM"}));
  EXPECT_EQ(search_match_count(), 5);
  EXPECT_EQ(status(), "Matching Files   5 - Tagged Files   0");
}

TEST_F(Search, EntryWithTheWordTwiceIsListedOnce) {
  put("MODEM", "modem modem MODEM");
  put("OTHER", "no match");
  EXPECT_EQ(found("modem"), Names{"MODEM"});
}

TEST_F(Search, QualifiersExceptionAndSources) {
  put("AAA", "modem for the fax");
  put("BBB", "modem with a bbs program");
  put("CCC", "modem with fax and bbs");
  put("FAXDRV", "modem driver");
  put("EEE", "modem of source three", source_bit(3));
  // Qualifier One or Two, in the description or the name.
  EXPECT_EQ(found("modem", "fax", "bbs"), (Names{"AAA", "BBB", "CCC", "FAXDRV"}));
  EXPECT_EQ(found("modem", "fax"), (Names{"AAA", "CCC", "FAXDRV"}));
  // The exception wins over a qualifier that matched.
  EXPECT_EQ(found("modem", "fax", "", "bbs"), (Names{"AAA", "FAXDRV"}));
  // Qualifier Two alone is not used.
  EXPECT_EQ(found("modem", "", "fax"), (Names{"AAA", "BBB", "CCC", "FAXDRV", "EEE"}));
  // Only the active sources.
  active_sources = source_bit(3);
  EXPECT_EQ(found("modem"), Names{"EEE"});
  active_sources = source_bit(2);
  EXPECT_TRUE(found("modem").empty());
  EXPECT_EQ(status(), "Text string was not found");
  active_sources = 0;
  EXPECT_EQ(found("modem").size(), 5u);
}

TEST_F(Search, CatalogueFilterLooksUpNameAndExtension) {
  catalogue("GAME", EXT_ZIP);
  catalogue("TOOL", EXT_ARJ);
  terms("xx", "", "", "");
  show_mode = SHOW_CATALOGUED;
  EXPECT_TRUE(accept_entry("d", "GAME", EXT_ZIP, 1, true));
  EXPECT_FALSE(accept_entry("d", "TOOL", EXT_ZIP, 1, true));  // TOOL.ZIP is not TOOL.ARJ
  EXPECT_FALSE(accept_entry("d", "NONE", EXT_ZIP, 1, true));
  EXPECT_TRUE(accept_entry("d", "NONE", EXT_ZIP, 1, false));  // the output list's rules
  show_mode = SHOW_UNCATALOGUED;
  EXPECT_FALSE(accept_entry("d", "GAME", EXT_ZIP, 1, true));
  EXPECT_TRUE(accept_entry("d", "TOOL", EXT_ZIP, 1, true));
  CatalogueEntry cat{};
  FileStamp st{};
  ASSERT_TRUE(catalogue_holds("tool", EXT_ARJ, &cat, &st));
  EXPECT_STREQ(cat.volume, "DISK 001   \\");
  EXPECT_EQ(st.size, 2222u);
}

TEST_F(Search, ScanMatchesTheModelOnImportedLists) {
  // The shared data lies beside the source tree (lists missing there are left out).
  const std::string data = std::string(QUARN_SOURCE_DIR) + "/../shared/data/filelists/";
  const std::string fixtures = std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/lists/pcboard/";
  const struct {
    std::string path;
    int source;
  } lists[] = {{fixtures + "DIR5", 1},
               {fixtures + "DIR10", 2},
               {data + "walnut-creek-cpm-cd-1994/per-directory/beehive-compress/00-INDEX.TXT", 3},
               {data + "beehive-bbs-sydney-1994/BEENEW.LST", 1}};
  int n = 0;
  for (const auto& l : lists) {
    if (!file_exists(l.path)) continue;
    const std::string name = "L" + std::to_string(n++) + ".LST";
    write_file(app_test::home() + "/lists/" + name, read_file(l.path));
    ASSERT_EQ(import_file_list(l.source, "Filespec", "C:\\LISTS", name.c_str()), IMPORT_FINISHED);
  }
  ASSERT_GT(tables_record_count(file_db), 30);

  // Every word of every description, as it is, cut to three letters and with a
  // quoted trailing blank; some with a qualifier and an exception.
  std::set<std::string> words;
  DbIndex* phys = db_index(file_db, kPhysicalIndex);
  for (int r = db_first(file_db, phys); r == 1; r = db_next(file_db, phys)) {
    char buf[4096];
    const char* f[5] = {};
    db_read(file_db, phys, f, buf, sizeof buf);
    std::string d = f[0] ? f[0] : "";
    for (size_t p = 0; p < d.size();) {
      size_t e = d.find(' ', p);
      if (e == std::string::npos) e = d.size();
      std::string w = d.substr(p, std::min<size_t>(e - p, SEARCH_WORD_MAX - 3));
      w.erase(std::remove(w.begin(), w.end(), '"'), w.end());
      if (w.size() >= 2) {
        words.insert(w);
        words.insert(w.substr(0, 3));
        words.insert("\"" + w + " \"");
      }
      p = e + 1;
    }
  }
  ASSERT_GT(words.size(), 100u);
  int checked = 0, with_hits = 0;
  for (const std::string& w : words) {
    terms(w.c_str(), checked % 7 == 0 ? "file" : "", checked % 11 == 0 ? "cp/m" : "", checked % 5 == 0 ? "the" : "");
    active_sources = checked % 13 == 0 ? source_bit(2) : 0;
    const std::vector<uint32_t> expected = model();
    ASSERT_EQ(scanned(), expected) << "primary '" << search_terms.primary << "'";
    with_hits += !expected.empty();
    ++checked;
  }
  EXPECT_GT(with_hits, checked / 2);
}

TEST_F(Search, ScanMatchesTheModelOnARandomTable) {
  for (bool ems : {true, false}) {
    tables_close();
    app_test::drop_home();
    start({{"use_ems", ems ? "1" : "0"}});
    ASSERT_EQ(ems_in_use, ems);
    unsigned seed = 1993;
    if (const char* s = std::getenv("QUARN_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    std::printf("search model seed %u (QUARN_SEED=%u repeats it)\n", seed, seed);
    std::mt19937 rng(seed);
    const char* kWords[] = {"modem", "Modem", "MODEMS", "fax", "bbs", "game", "the", "a", "utility", "zip", "modem,",
                            "fax.", "mo", "dem", "terminal", "program", "GAMES", "x"};
    auto text = [&](int n) {
      std::string s;
      for (int i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
      }
      return s;
    };
    std::vector<std::string> names;
    for (int i = 0; i < 2600; ++i) {
      char name[13];
      std::snprintf(name, sizeof name, "%c%c%05d", 'A' + static_cast<int>(rng() % 26),
                    "MFG"[rng() % 3], i);
      names.push_back(name);
      put(name, text(1 + static_cast<int>(rng() % 14)), static_cast<uint16_t>(1u << (rng() % 16)),
          static_cast<int>(rng() % 15));
    }
    // Free blocks, moved records and a record left with the byte 7.
    for (int i = 0; i < 300; ++i) {
      const char* key[2] = {names[rng() % names.size()].c_str(), nullptr};
      if (db_find(file_db, ix_bbsfiles, key) != 2) continue;
      if (i % 3 == 0) {
        db_delete(file_db, ix_bbsfiles);
      } else {
        char buf[512];
        const char* f[5] = {};
        db_read(file_db, ix_bbsfiles, f, buf, sizeof buf);
        std::string desc = i % 50 == 1 ? std::string(std::strlen(f[0]), '\x07') : text(1 + static_cast<int>(rng() % 30));
        std::string n1 = f[1], s2 = f[2], s3 = f[3];
        const char* v[4] = {desc.c_str(), n1.c_str(), s2.c_str(), s3.c_str()};
        db_update(file_db, ix_bbsfiles, v);
      }
    }
    ASSERT_GT(tables_record_count(file_db), 2000);
    const struct {
      const char *p, *q1, *q2, *ex;
      uint16_t sources;
    } cases[] = {{"modem", "", "", "", 0},        {"\"modem \"", "", "", "", 0},  {"mo", "fax", "", "", 0},
                 {"game", "fax", "bbs", "the", 0}, {"\"dem \"", "", "zip", "", 0}, {"modem", "", "", "", 0x0101},
                 {"M0", "", "", "", 0},            {"\" a \"", "", "", "x", 0},    {"terminal program", "", "", "", 0}};
    for (const auto& c : cases) {
      terms(c.p, c.q1, c.q2, c.ex);
      active_sources = c.sources;
      const std::vector<uint32_t> expected = model();
      EXPECT_EQ(scanned(), expected) << "seed " << seed << " primary '" << c.p << "' ems " << ems;
    }
    active_sources = 0;
  }
}

TEST_F(Search, ResultTextHighlightsWrapsAndCuts) {
  terms("modem", "fax", "", "");
  const uint8_t N = 0x1F, H = 0x1E;
  ResultText t;
  format_result("TERM.ZIP", "the  modem  and FAX", 80, N, H, &t);
  const std::string got(t.bytes, static_cast<size_t>(t.length));
  const std::string esc = "\033A";
  EXPECT_EQ(got, esc + char(H) + "TERM.ZIP     " + esc + char(N) + "The " + esc + char(H) + "modem" + esc + char(N) +
                     " and " + esc + char(H) + "FAX");
  EXPECT_EQ(t.lines, 1);

  // Words are wrapped below width - 3 with 13 blanks of indent.
  std::string desc;
  for (int i = 0; i < 30; ++i) desc += "word ";
  format_result("LONG", desc.c_str(), 80, N, H, &t);
  std::string plain;
  for (int i = 0; i < t.length; ++i) {
    if (t.bytes[i] == '\033') {
      i += 2;
      continue;
    }
    plain += t.bytes[i];
  }
  size_t line_start = 0;
  int lines = 1;
  for (size_t i = 0; i <= plain.size(); ++i) {
    if (i == plain.size() || plain[i] == '\n') {
      EXPECT_LT(i - line_start, 77u);
      if (lines > 1) {
        EXPECT_EQ(plain.substr(line_start, 13), std::string(13, ' '));
      }
      line_start = i + 1;
      ++lines;
    }
  }
  EXPECT_EQ(t.lines, lines - 1);
  EXPECT_EQ(t.lines, 3);

  // Cut at 512 bytes; a word of 67 characters stays on its line.
  std::string huge;
  for (int i = 0; i < 200; ++i) huge += "modem ";
  format_result("BIG", huge.c_str(), 80, N, H, &t);
  EXPECT_LE(t.length, RESULT_TEXT_MAX);
  int lit = 0;
  for (int i = 0; i + 2 < t.length; ++i)
    if (t.bytes[i] == '\033' && static_cast<uint8_t>(t.bytes[i + 2]) == H) ++lit;
  EXPECT_EQ(lit, 21);  // the name and 20 occurrences
  format_result("W", ("ab " + std::string(70, 'w')).c_str(), 80, N, H, &t);
  EXPECT_EQ(t.lines, 1);
}

// ---- The results window (headless kit, keys from a script) ----

TEST_F(Search, CtrlTTagsUpToTheLimitThenOnlyTheErrorSignal) {
  for (int i = 0; i < 320; ++i) put("T" + std::to_string(1000 + i), "tagme please");
  put("ZLAST", "tagme as well");
  // F9 is read (and dropped) by the scan before its first block. Ctrl-T tags the
  // first page and every result as it comes; PgDn moves through the pages.
  std::string keys = "\"tagme\" Ctrl-Enter F9 Ctrl-T";
  for (int i = 0; i < 40; ++i) keys += " PgDn";
  keys += " Esc";
  machine_clear_tone_log();
  app_test::start_keys(keys);
  search_by_words();
  EXPECT_EQ(tag_count, TAG_LIMIT);
  MachineTone tones[16];
  size_t n = machine_tone_log(tones, 16);
  ASSERT_EQ(n, 2u);  // once, when the set became full
  EXPECT_EQ(tones[0].divisor, 1208);
  EXPECT_EQ(tones[1].divisor, 1611);
  EXPECT_EQ(status(), "Matching Files 321 - Tagged Files 300");

  // With the set full: T, Enter, Ctrl-T and Alt-T on untagged entries only sound
  // the two tones; U still untags.
  machine_clear_tone_log();
  app_test::start_keys("\"zlast\" Ctrl-Enter F9 T Enter Ctrl-T Alt-T U Esc");
  search_by_words();
  EXPECT_EQ(machine_tone_log(tones, 16), 8u);
  EXPECT_EQ(tag_count, TAG_LIMIT);
  app_test::start_keys("\"t1000\" Ctrl-Enter F9 U Esc");
  search_by_words();
  EXPECT_EQ(tag_count, TAG_LIMIT - 1);
}

TEST_F(Search, ShortPrimaryWordKeepsTheFormOpen) {
  put("A", "some text");
  machine_clear_tone_log();
  app_test::WaitLog log;
  app_test::start_keys("\"x\" Enter Esc");
  log.install();
  search_by_words();
  EXPECT_TRUE(log.saw("Primary Word too Short"));
  MachineTone tones[4];
  EXPECT_EQ(machine_tone_log(tones, 4), 2u);
  EXPECT_FALSE(file_exists(app_test::home() + "/data/QuScreen.tmp"));
}

// ---- Output lists ----

TEST_F(Search, OutputFileCheckRefusesPathsAndAsksBeforeAppending) {
  struct Case {
    const char* text;
    int outcome;
  };
  const Case refused[] = {{"A:X.LST", OUTPUT_REFUSED}, {"\\WORK\\X.LST", OUTPUT_REFUSED}, {"    ", OUTPUT_REFUSED}};
  for (const Case& c : refused) {
    DosStream* f = nullptr;
    EXPECT_EQ(open_output_file(c.text, &f), c.outcome) << c.text;
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(status(), "Invalid Filename") << c.text;
  }
  DosStream* f = nullptr;
  ASSERT_EQ(open_output_file(" OUT.LST ", &f), OUTPUT_OPENED);
  dos_stream_puts("first\n", f);
  dos_stream_close(f);
  app_test::start_keys("N");
  EXPECT_EQ(open_output_file("OUT.LST", &f), OUTPUT_REFUSED);
  app_test::start_keys("Y");
  ASSERT_EQ(open_output_file("out.lst", &f), OUTPUT_OPENED);
  dos_stream_puts("second\n", f);
  dos_stream_close(f);
  EXPECT_EQ(read_file(app_test::home() + "/work/OUT.LST"), "first\r\nsecond\r\n");
}

TEST_F(Search, OutputListWritesTheMatchesInStoredOrder) {
  put("ZMODEM", "modem protocol");
  put("ALPHA", "no match here");
  put("TERM", "terminal for a modem", source_bit(2));
  put("BETA", "Hayes modem setup");
  catalogue("TERM", EXT_ZIP);
  show_mode = SHOW_CATALOGUED;  // does not narrow an output list
  std::snprintf(setup_record.output_list_name, sizeof setup_record.output_list_name, "HITS.LST");
  info_output_list[0] = 'N';
  app_test::start_keys("Enter \"modem\" Ctrl-Enter F9");
  output_list();
  EXPECT_EQ(status(), "Matching Files   3 - Tagged Files   0");
  EXPECT_EQ(read_file(app_test::home() + "/work/HITS.LST"),
            "ZMODEM.ZIP       1000  01-01-93  Modem protocol\r\n"
            "TERM.ZIP         1000  01-01-93  Terminal for a modem\r\n"
            "BETA.ZIP         1000  01-01-93  Hayes modem setup\r\n");
  // With the catalogue information: the copy on disk gives size, date and volume.
  info_output_list[0] = 'Y';
  app_test::start_keys("\"T.LST\" Enter \"terminal\" Ctrl-Enter F9");
  output_list();
  EXPECT_EQ(read_file(app_test::home() + "/work/T.LST"),
            "TERM.ZIP         2222  03-02-94  Quarn Source: SHAREBBS \r\n" + std::string(33, ' ') +
                "Cataloged   : DISK 001   \\\r\n" + std::string(33, ' ') + "Terminal for a modem\r\n");
  // Esc in the search form writes nothing; the file exists, empty.
  app_test::start_keys("\"E.LST\" Enter Esc");
  output_list();
  EXPECT_EQ(read_file(app_test::home() + "/work/E.LST"), "");
}

TEST_F(Search, OutputTagsWritesTheTagSetSortedByName) {
  put("ZETA", "last one");
  put("ALPHA", "first one");
  put("MID", "middle one");
  for (const char* n : {"ZETA.ZIP", "MISSING", "ALPHA", "MID.ZIP"}) {
    char name[TAG_SLOT_SIZE];
    std::snprintf(name, sizeof name, "%s", n);
    add_tag(name, sizeof name);
  }
  info_tag_output[0] = 'N';
  std::snprintf(setup_record.output_list_name, sizeof setup_record.output_list_name, "TAGS.LST");
  app_test::start_keys("Enter");
  output_tags();
  EXPECT_EQ(status(), "Output file created");
  EXPECT_EQ(read_file(app_test::home() + "/work/TAGS.LST"),
            "ALPHA.ZIP        1000  01-01-93  First one\r\n"
            "MID.ZIP          1000  01-01-93  Middle one\r\n"
            "ZETA.ZIP         1000  01-01-93  Last one\r\n");
  EXPECT_EQ(tag_name(0), std::string("ZETA"));  // the set itself keeps its order
}

}  // namespace
