// Packet archive types: header walks over real archives, packets made here with
// zip, arj and arc, damaged and foreign files; and the name closeness.
#include "lists/archive_type.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lists/closeness.h"
#include "tests/lists/list_capture.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

struct Result {
  int type;
  std::vector<std::string> status;
};

Result type_of(const std::string& bytes, const char* member = "NEWFILES.DAT") {
  Result r{};
  ArchiveHooks hooks{&r.status, [](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); },
                     nullptr};
  r.type = archive_type_of_buffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), member, &hooks);
  return r;
}

}  // namespace

TEST(ArchiveType, RealArchives) {
  struct Case {
    const char* file;
    const char* member;
    int type;
  };
  const Case cases[] = {
      {"archives/BOOTDISK.ZIP", "bootdisk.txt", ARCHIVE_ZIP},
      {"archives/BOOTDISK.ZIP", "NEWFILES.DAT", ARCHIVE_MISSING},
      {"archives/DEMO1.QWK", "NEWFILES.DAT", ARCHIVE_MISSING},  // a QWK packet without new-files list
      {"archives/DEMO1.QWK", "DOOR.ID", ARCHIVE_ZIP},
      {"archives/PP.ARC", "PPT3.TST", ARCHIVE_ARC},            // the last of seven members
      {"archives/PP.ARC", "NEWFILES.DAT", ARCHIVE_MISSING},
      {"archives/LADDER.ARK", "NEWFILES.DAT", ARCHIVE_MISSING},  // truncated
      {"archives/DISKINFO.LZH", "MB-DSK.INF", ARCHIVE_LZH},
      {"archives/DISKINFO.LZH", "NEWFILES.DAT", ARCHIVE_MISSING},
      {"archives/lh0.lzh", "gpl-2.gz", ARCHIVE_LZH},           // LHA 2.13, level 1
      {"archives/ZMP-SRC.LZH", "NEWFILES.DAT", ARCHIVE_MISSING},  // corrupt data area
      {"archives/t.arj", "t/t.txt", ARCHIVE_ARJ},               // ARJ32: a longer fixed header
      {"archives/t.arj", "NEWFILES.DAT", ARCHIVE_MISSING},
      {"pcboard/DIR5", "NEWFILES.DAT", ARCHIVE_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.member);
    Result r = type_of(read_fixture(c.file), c.member);
    EXPECT_EQ(r.type, c.type);
    EXPECT_TRUE(r.status.empty());
  }
}

TEST(ArchiveType, DamagedAndForeignBytes) {
  // A damaged LZH header checksum is reported and the walk goes on.
  std::string lzh = read_fixture("archives/DISKINFO.LZH");
  lzh[1] = static_cast<char>(lzh[1] + 1);
  Result r = type_of(lzh, "MB-DSK.INF");
  EXPECT_EQ(r.type, ARCHIVE_LZH);
  EXPECT_EQ(r.status, std::vector<std::string>{"check sum error"});

  // Every prefix of every archive ends its walk with a documented result.
  for (const char* f : {"archives/BOOTDISK.ZIP", "archives/PP.ARC", "archives/DISKINFO.LZH", "archives/t.arj"}) {
    std::string bytes = read_fixture(f);
    for (size_t n = 0; n < bytes.size(); n += 7) {
      int t = type_of(bytes.substr(0, n)).type;
      EXPECT_TRUE(t == ARCHIVE_UNKNOWN || t == ARCHIVE_MISSING) << f << " " << n;
    }
  }
  EXPECT_EQ(type_of("").type, ARCHIVE_UNKNOWN);
  EXPECT_EQ(type_of("PK\x03\x04").type, ARCHIVE_UNKNOWN);  // shorter than a header
  // Sizes that point far past the end stop the walk.
  std::string zip = read_fixture("archives/BOOTDISK.ZIP");
  zip[18] = zip[19] = zip[20] = zip[21] = '\xFF';
  EXPECT_EQ(type_of(zip).type, ARCHIVE_MISSING);
}

class Packets : public DosTree {
 protected:
  // Makes NEWFILES.DAT and another member in the host directory and packs them
  // with a real archiver.
  void pack(const std::string& command) {
    host_write("NEWFILES.DAT", "LIST.ZIP          100  01-02-93  a file\r\n");
    host_write("OTHER.TXT", "other\r\n");
    std::string cmd = "cd '" + root + "' && " + command + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << command;
  }
};

TEST_F(Packets, MadeByRealArchivers) {
  struct Case {
    const char* command;
    const char* packet;
    int type;
  };
  const Case cases[] = {
      {"zip -q NEW.QWK OTHER.TXT NEWFILES.DAT", "C:\\NEW.QWK", ARCHIVE_ZIP},
      {"zip -q NO.QWK OTHER.TXT", "C:\\NO.QWK", ARCHIVE_MISSING},
      {"arj a -y NEW.ARJ OTHER.TXT NEWFILES.DAT", "C:\\NEW.ARJ", ARCHIVE_ARJ},
      {"arj a -y NO.ARJ OTHER.TXT", "C:\\NO.ARJ", ARCHIVE_MISSING},
      {"arc a NEW.ARC OTHER.TXT NEWFILES.DAT", "C:\\NEW.ARC", ARCHIVE_ARC},
      {"true", "C:\\OTHER.TXT", ARCHIVE_UNKNOWN},
      {"true", "C:\\ABSENT.QWK", ARCHIVE_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    pack(c.command);
    EXPECT_EQ(archive_type_of(c.packet, nullptr), c.type);
  }
  EXPECT_STREQ(archive_unpacker(ARCHIVE_ARJ), "ARJ");
  EXPECT_EQ(archive_unpacker(ARCHIVE_MISSING), nullptr);
}

TEST_F(Packets, InterruptEndsTheWalk) {
  pack("zip -q NEW.QWK OTHER.TXT NEWFILES.DAT");
  ArchiveHooks hooks{nullptr, nullptr, [](void*) { return true; }};
  EXPECT_EQ(archive_type_of("C:\\NEW.QWK", &hooks), ARCHIVE_MISSING);
}

TEST(Closeness, PreselectsTheNearestSource) {
  const char* sources[] = {"UNKNOWN ", "OTHER", "MYBBS", nullptr, "MYBB"};
  EXPECT_EQ(closest_name("MYBBS", sources, 5), 2);
  EXPECT_EQ(closest_name("mybbs", sources, 5), 2);  // substrings compare ignoring case
  EXPECT_GT(closeness_of("MYBBS", "MYBBS"), closeness_of("MYBBS", "mybbs"));  // the exact-case bonus
  EXPECT_EQ(closeness_of("AB", "BA"), closeness_of("BA", "AB"));
  EXPECT_EQ(closeness_of("ABC", ""), -3);
  const char* ties[] = {"AAA", "AAA"};
  EXPECT_EQ(closest_name("AAA", ties, 2), 1);  // the later one on a tie
  EXPECT_EQ(closest_name("X", nullptr, 0), -1);
  std::string huge(5000, 'A');
  EXPECT_GT(closeness_of(huge, huge), 0);  // compared on a bounded prefix
}
