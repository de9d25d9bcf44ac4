// The archive header readers over real archives of the era, archives made here
// with zip, arj and arc, and LZH archives of levels 0 to 2 built by hand: every
// member list is checked against lsar's. Damaged headers (truncation at every
// length, sizes that run past the end or would seek backwards, header sizes below
// their own fields) end the list cleanly.
#include "catalog/archive_headers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tables/values.h"
#include "tests/catalog/archive_fixtures.h"

namespace {

using namespace archive_test;

struct Archive {
  std::string path;  // host path
  int code;          // extension code of its reader
  bool dates = true; // lsar's dates comparable (false: zero DOS dates)
};

class ArchiveReaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = make_temp_dir("arch");
    const std::string d = dir_;
    write_file(d + "/README.TXT", "read me\r\n");
    std::string game(3000, '\0');
    for (size_t i = 0; i < game.size(); ++i) game[i] = static_cast<char>(i * 7 + 3);
    write_file(d + "/GAME.EXE", game);
    ::mkdir((d + "/sub").c_str(), 0755);
    write_file(d + "/sub/NOTES.TXT", "notes\n");
    write_file(d + "/E", "");
    std::string cmd = "cd " + shell_word(d) + " && export TZ=UTC" +
                      " && touch -d '1993-05-17 10:20:30' README.TXT GAME.EXE sub/NOTES.TXT E sub" +
                      " && zip -q -r made.zip README.TXT GAME.EXE sub" +
                      " && arj a -y made.arj README.TXT GAME.EXE E >/dev/null" +
                      " && arc a made.arc README.TXT GAME.EXE E >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    const uint16_t date = dos_date(1991, 3, 9);
    write_file(d + "/lzh0.lzh", lzh_archive({lzh(0, "DSKINFO.MSG", "hello\r\n", date, 0x4A21),
                                             lzh(0, "SUBDIR\\HELLO.TXT", "world\r\n", date, 0)}));
    write_file(d + "/lzh1.lzh", lzh_archive({lzh(1, "GPL-2", "text", date, 0x1234),
                                             lzh(1, "HELLO.TXT", "hi", date, 0, 0, "SUBDIR\xffSUBDIR2\xff")}));
    write_file(d + "/lzh2.lzh", lzh_archive({lzh(2, "README.TXT", "level two", 0, 0, 745000000),
                                             lzh(2, "HELLO.TXT", "deeper", 0, 0, 1262304000, "SUB\xff")}));
    write_file(d + "/mixed.lzh", lzh_archive({lzh(2, "A.TXT", "a", 0, 0, 946684800),
                                              lzh(0, "B.TXT", "bb", date, 0),
                                              lzh(1, "C.TXT", "ccc", date, 0, 0, "X\xff")}));
    // ARJ 2 headers: a continued file (flags 08h, name at +38) and an empty last
    // member whose header and data with the end marker are under 51 bytes.
    write_file(d + "/hand.arj", arj_main_header() + arj_member("PART.DAT", "xyz", date, crc32("xyz"), 0x08) +
                                    arj_member("E", "", date, 0) + std::string("\x60\xEA\x00\x00", 4));
  }
  static void TearDownTestSuite() { remove_tree(dir_); }

  static std::vector<Archive> archives() {
    const std::string d = dir_;
    return {
        {fixture("archives/BOOTDISK.ZIP"), EXT_ZIP},     {fixture("archives/CPMREAD.ZIP"), EXT_ZIP},
        {fixture("archives/ZLL117.ZIP"), EXT_ZIP},       {fixture("archives/ZN3MSGS.ZIP"), EXT_ZIP},
        {fixture("archives/PP.ARC"), EXT_ARC},           {fixture("archives/QWKLAY13.ARC"), EXT_ARC},
        {fixture("archives/t.arj"), EXT_ARJ},            {fixture("archives/DISKINFO.LZH"), EXT_LZH},
        {fixture("archives/ZMP-SRC.LZH"), EXT_LZH, false},
        {fixture("archives/lha213-lh0.lzh"), EXT_LZH},   {fixture("archives/lha213-subdir.lzh"), EXT_LZH},
        {fixture("archives/lharc113-lh0.lzh"), EXT_LZH}, {fixture("archives/lharc113-lh1.lzh"), EXT_LZH},
        {fixture("archives/lharc113-subdir.lzh"), EXT_LZH},
        {d + "/made.zip", EXT_ZIP},                      {d + "/made.arj", EXT_ARJ},
        {d + "/made.arc", EXT_ARC},                      {d + "/hand.arj", EXT_ARJ},
        {d + "/lzh0.lzh", EXT_LZH},                      {d + "/lzh1.lzh", EXT_LZH},
        {d + "/lzh2.lzh", EXT_LZH},                      {d + "/mixed.lzh", EXT_LZH},
    };
  }

  static std::string dir_;
};

std::string ArchiveReaders::dir_;

// lsar's name in the form the headers hold it: '/' as stored by ZIP and ARJ, '\'
// kept by LZH level 0, a directory without its trailing '/', and no directory for
// LZH levels 1 and 2, whose directory extended header is not read.
bool same_name(const std::string& ours, const Listed& judge) {
  std::string n = ours;
  for (char& c : n)
    if (c == '\\') c = '/';
  if (n.size() > 1 && n.back() == '/') n.pop_back();
  std::string expected = judge.name;
  if (judge.lzh_level >= 1) {
    size_t slash = expected.rfind('/');
    if (slash != std::string::npos) expected = expected.substr(slash + 1);
  }
  return n == expected;
}

TEST_F(ArchiveReaders, MemberListsMatchLsar) {
  for (const Archive& a : archives()) {
    SCOPED_TRACE(a.path);
    std::vector<Listed> judge = lsar_list(a.path);
    ASSERT_FALSE(judge.empty()) << "lsar lists nothing";
    Collected got = read_bytes(a.code, read_file(a.path));
    EXPECT_TRUE(got.status.empty()) << got.status.front();
    ASSERT_EQ(got.members.size(), judge.size());
    for (size_t i = 0; i < judge.size(); ++i) {
      const ArchiveMember& m = got.members[i];
      const Listed& j = judge[i];
      SCOPED_TRACE(j.name);
      EXPECT_TRUE(same_name(m.name, j)) << m.name;
      EXPECT_EQ(m.size, j.size);
      uint32_t crc = j.crc;
      // ARC's CRC-16 is widened with its sign, LZH's with zeros.
      if (j.crc_bits == 16 && a.code == EXT_ARC && (crc & 0x8000)) crc |= 0xFFFF0000u;
      EXPECT_EQ(m.crc, crc);
      if (a.dates) {
        EXPECT_EQ(m.year + 1980, j.year);
        EXPECT_EQ(m.month, j.month);
        EXPECT_EQ(m.day, j.day);
      }
    }
  }
}

// What the readers make of the headers that lsar cannot judge for them: names
// cut at their caps, the LZH level 2 name and date, ARJ's name after a longer
// first header.
TEST_F(ArchiveReaders, FieldsOfHandBuiltHeaders) {
  Collected two = read_bytes(EXT_LZH, read_file(dir_ + "/lzh2.lzh"));
  ASSERT_EQ(two.members.size(), 2u);
  EXPECT_STREQ(two.members[0].name, "README.TXT");
  // 745000000 s after 1970 is 1993-08-10 (UTC).
  EXPECT_EQ(two.members[0].year + 1980, 1993);
  EXPECT_EQ(two.members[0].month, 8);
  EXPECT_EQ(two.members[0].day, 10);
  EXPECT_EQ(two.members[0].crc, crc16("level two"));
  EXPECT_STREQ(two.members[1].name, "HELLO.TXT");

  Collected arj = read_bytes(EXT_ARJ, read_file(dir_ + "/hand.arj"));
  ASSERT_EQ(arj.members.size(), 2u);
  EXPECT_STREQ(arj.members[0].name, "PART.DAT");
  EXPECT_STREQ(arj.members[1].name, "E");
  Collected arj32 = read_bytes(EXT_ARJ, read_file(fixture("archives/t.arj")));
  ASSERT_EQ(arj32.members.size(), 1u);
  EXPECT_STREQ(arj32.members[0].name, "t/t.txt");

  // A ZIP name longer than the cap is cut; the next header is still found.
  std::string zip;
  for (const std::string& name : {std::string(200, 'A'), std::string("B.TXT")}) {
    std::string h = "PK\x03\x04";
    h.append(22, '\0');
    set32(&h, 14, 0xDEADBEEF);
    h.append(4, '\0');
    set16(&h, 26, static_cast<uint16_t>(name.size()));
    zip += h + name;
  }
  Collected z = read_bytes(EXT_ZIP, zip);
  ASSERT_EQ(z.members.size(), 2u);
  EXPECT_EQ(std::string(z.members[0].name), std::string(MEMBER_NAME_SIZE - 1, 'A'));
  EXPECT_STREQ(z.members[1].name, "B.TXT");
  EXPECT_EQ(z.members[1].crc, 0xDEADBEEFu);
}

// Every prefix of every archive gives a prefix of its full list (no member of a
// cut-off header, nothing read past the end), and longer prefixes never fewer.
TEST_F(ArchiveReaders, TruncatedArchivesGivePrefixesOfTheList) {
  for (const Archive& a : archives()) {
    SCOPED_TRACE(a.path);
    const std::string bytes = read_file(a.path);
    Collected full = read_bytes(a.code, bytes);
    size_t last = 0;
    for (size_t len = 0; len <= bytes.size(); len += len < 4096 ? 1 : 61) {
      Collected part = read_bytes(a.code, bytes.substr(0, len));
      ASSERT_LE(part.members.size(), full.members.size()) << len;
      ASSERT_GE(part.members.size(), last) << len;
      last = part.members.size();
      for (size_t i = 0; i < part.members.size(); ++i)
        ASSERT_STREQ(part.members[i].name, full.members[i].name) << len;
    }
    EXPECT_EQ(read_bytes(a.code, bytes).members.size(), full.members.size());
  }
}

// Hand-made damage: each case gives exactly the members named.
TEST_F(ArchiveReaders, DamagedHeadersEndTheListCleanly) {
  auto zip_header = [](const std::string& name, uint32_t packed) {
    std::string h = "PK\x03\x04";
    h.append(26, '\0');
    set32(&h, 18, packed);
    set16(&h, 26, static_cast<uint16_t>(name.size()));
    return h + name;
  };
  auto arc_header = [](const std::string& name, uint32_t packed, uint8_t method = 2) {
    std::string h = "\x1A";
    h += static_cast<char>(method);
    std::string n = name;
    n.resize(13, '\0');
    h += n;
    put32(&h, packed);
    put16(&h, dos_date(1990, 1, 2));
    put16(&h, 0);
    put16(&h, 0x1234);
    put32(&h, packed);
    return h + std::string(packed < 64 ? packed : 0, 'x');
  };
  const uint16_t date = dos_date(1991, 3, 9);
  const std::string lzh_ok = lzh_member(lzh(0, "OK.TXT", "fine", date, 0));
  // The member with one byte changed; the checksum made right again unless it is
  // the byte changed.
  auto lzh_with = [&](size_t at, uint8_t value) {
    std::string m = lzh_ok;
    m[at] = static_cast<char>(value);
    if (at != 1) {
      unsigned sum = 0;
      for (size_t i = 2; i < 2u + static_cast<unsigned char>(m[0]) && i < m.size(); ++i)
        sum += static_cast<unsigned char>(m[i]);
      m[1] = static_cast<char>(sum & 0xFF);
    }
    return m;
  };
  std::string lzh2 = lzh_member(lzh(2, "TWO.TXT", "2", 0, 0, 946684800));
  auto lzh2_ext_size = [&](uint16_t size) {
    std::string m = lzh2;
    set16(&m, 24, size);
    return m;
  };
  std::string arj_ok = arj_member("OK.DAT", "", date, 0);
  auto arj_with = [&](size_t at, uint8_t value) {
    std::string m = arj_main_header() + arj_ok;
    m[arj_main_header().size() + at] = static_cast<char>(value);
    return m;
  };
  std::string arj_no_nul = arj_main_header() + arj_ok;
  arj_no_nul.resize(arj_no_nul.size() - 8);  // drop the two NULs, header CRC and extension size
  arj_no_nul += std::string(6, '\0');
  set16(&arj_no_nul, arj_main_header().size() + 2, static_cast<uint16_t>(30 + 6));  // basic ends at "OK.DAT"
  std::string arj_far_main = arj_main_header() + arj_ok;
  set16(&arj_far_main, 2, 0xFFF0);

  struct Case {
    const char* what;
    int code;
    std::string bytes;
    std::vector<std::string> names;
    std::vector<std::string> status = {};
  };
  const Case cases[] = {
      // With 32-bit positions this size would seek back onto the header itself.
      {"zip size wrapping to its own header", EXT_ZIP,
       zip_header("A", 0xFFFFFFFFu - 30u) + zip_header("B", 0), {"A"}},
      {"zip name past the end", EXT_ZIP,
       zip_header("", 0).substr(0, 26) + std::string("\xFF\xFF\0\0", 4) + "short", {}},
      {"zip central directory ends the list", EXT_ZIP,
       zip_header("A", 0) + "PK\x01\x02" + std::string(60, '\0'), {"A"}},
      {"arc data past the end", EXT_ARC, arc_header("BIG.DAT", 0x7FFFFFFF), {}},
      {"LADDER.ARK: its one member claims more data than the file holds", EXT_ARC,
       read_file(fixture("archives/LADDER.ARK")), {}},
      {"arc junk after the end marker", EXT_ARC,
       arc_header("A.TXT", 3) + "\x1A" + std::string(1, '\0') + arc_header("JUNK", 1).substr(2), {"A.TXT"}},
      {"arc empty member", EXT_ARC, arc_header("EMPTY", 0) + arc_header("B.TXT", 2) + std::string("\x1A\0", 2),
       {"EMPTY", "B.TXT"}},
      {"arc name without its NUL", EXT_ARC, arc_header("ABCDEFGHIJKLMNOP", 1), {"ABCDEFGHIJKLM"}},
      {"lzh header size below its fields", EXT_LZH, lzh_with(0, 19) + lzh_ok, {}},
      {"lzh CRC left out of the header size", EXT_LZH, lzh_with(0, static_cast<uint8_t>(lzh_ok[0] - 2)), {"OK.TXT"}},
      {"lzh header size reading backwards", EXT_LZH, lzh_with(0, 3) + lzh_ok, {}},
      {"lzh name past the header", EXT_LZH, lzh_with(21, 200), {}},
      {"lzh bad checksum", EXT_LZH, lzh_with(1, static_cast<uint8_t>(lzh_ok[1] + 1)) + lzh_ok,
       {"OK.TXT", "OK.TXT"}, {"check sum error"}},
      {"lzh level 3", EXT_LZH, lzh_with(20, 3), {}},
      {"lzh data past the end", EXT_LZH, lzh_ok.substr(0, lzh_ok.size() - 1), {}},
      {"lzh2 extended header of 1 byte", EXT_LZH, lzh2_ext_size(1) + lzh2, {}},
      {"lzh2 extended header of 2 bytes", EXT_LZH, lzh2_ext_size(2) + lzh2, {}},
      {"lzh2 extended header past the header", EXT_LZH, lzh2_ext_size(500) + lzh2, {}},
      {"lzh2 without a name header", EXT_LZH, lzh2_ext_size(0) + lzh2, {"", "TWO.TXT"}},
      {"lzh2 header size below its fields", EXT_LZH, [&] { std::string m = lzh2; set16(&m, 0, 25); return m; }(), {}},
      {"arj basic size past the cap", EXT_ARJ, arj_with(3, 0xFF) + std::string(70000, '\0'), {}},
      {"arj first header too short", EXT_ARJ, arj_with(4, 20), {}},
      {"arj first header past the basic header", EXT_ARJ, arj_with(4, 200), {}},
      {"arj name without its NUL", EXT_ARJ, arj_no_nul, {"OK.DAT"}},
      {"arj main header pointing past the end", EXT_ARJ, arj_far_main, {}},
      {"arj wrong id", EXT_ARJ, arj_with(1, 0xEB), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Collected got = read_bytes(c.code, c.bytes);
    std::vector<std::string> names;
    for (const ArchiveMember& m : got.members) names.push_back(m.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(got.status, c.status);
  }
}

TEST_F(ArchiveReaders, StopTestAndSinkEndTheWalk) {
  for (const Archive& a : archives()) {
    const std::string bytes = read_file(a.path);
    if (read_bytes(a.code, bytes).members.size() < 2) continue;
    SCOPED_TRACE(a.path);
    EXPECT_EQ(read_bytes(a.code, bytes, 0).members.size(), 1u);      // the sink answers -1
    EXPECT_EQ(read_bytes(a.code, bytes, -1, 1).members.size(), 1u);  // a critical error
    EXPECT_EQ(read_bytes(a.code, bytes, -1, 0).members.size(), 0u);
  }
  Collected none;
  BufferBytes holder{nullptr, 0};
  EXPECT_EQ(read_archive_members(EXT_GIF, buffer_source(&holder), collecting_sink(&none)), -1);
}

// The CRC-16 of ARC and PAK is widened with its sign, LZH's with zeros.
TEST_F(ArchiveReaders, Crc16Widening) {
  std::string arc = "\x1A\x02";
  arc += std::string("X.TXT").append(8, '\0');
  put32(&arc, 1);
  put32(&arc, 0);
  put16(&arc, 0x9ABC);
  put32(&arc, 1);
  arc += "x";
  for (int code : {EXT_ARC, EXT_PAK}) {
    Collected c = read_bytes(code, arc);
    ASSERT_EQ(c.members.size(), 1u);
    EXPECT_EQ(c.members[0].crc, 0xFFFF9ABCu);
  }
  std::string bytes = lzh_member(lzh(0, "X.TXT", "x", 0, 0));
  set16(&bytes, 22 + 5, 0x9ABC);
  unsigned sum = 0;
  for (size_t i = 2; i < 2u + static_cast<unsigned char>(bytes[0]); ++i) sum += static_cast<unsigned char>(bytes[i]);
  bytes[1] = static_cast<char>(sum & 0xFF);
  Collected l = read_bytes(EXT_LZH, bytes);
  ASSERT_EQ(l.members.size(), 1u);
  EXPECT_EQ(l.members[0].crc, 0x9ABCu);
  EXPECT_TRUE(l.status.empty());
}

}  // namespace
