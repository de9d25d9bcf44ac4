// The built help file QUARN.HLP: it opens through the program's reader, holds a
// text for every help category the menus, forms and screens set, every cross
// reference names a category of the file, every topic can be reached from the
// contents, and every page fits the help window.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/kit/help_file.h"

namespace {

// The help categories the program sets, with where it sets them.
struct UsedCategory {
  int number;
  const char* where;
};

const UsedCategory kUsed[] = {
    {1, "File menu"},
    {2, "Search menu"},
    {3, "Catalog menu"},
    {4, "Tags menu"},
    {5, "Describe menu"},
    {6, "Quit item, \"Exit Quarn now?\", \"Quit Quarn?\""},
    {10, "Import Directory File"},
    {11, "Unarc/Import Newfiles"},
    {12, "Steal Descriptions"},
    {13, "Modify Import Options"},
    {14, "Create Record"},
    {15, "File Manager item"},
    {16, "Floppy Directory"},
    {17, "Quarn Shell"},
    {18, "DOS Shell"},
    {20, "Search Words"},
    {21, "Search Filename (browser)"},
    {22, "Output List"},
    {23, "Show All switch"},
    {24, "BBS/Source"},
    {31, "Catalog Disk"},
    {32, "Uncatalog Disk"},
    {33, "Label Disk"},
    {34, "Make Catalog Report sub-menu"},
    {35, "Fill Floppy"},
    {36, "View Catalog, Show Catalog Files, Show Archive Files"},
    {37, "Catalog Modify Options"},
    {40, "Delete Tagged Files"},
    {41, "Create Download File"},
    {42, "Remove All Tags"},
    {43, "Create Upload File"},
    {44, "Output Tags to Disk"},
    {45, "View Tags"},
    {46, "Edit Tags"},
    {47, "Load Tags"},
    {51, "Input File List"},
    {52, "4DOS Description"},
    {53, "Describe Floppy"},
    {54, "Cross Reference"},
    {55, "Describe Report Options"},
    {56, "Analyze Directory"},
    {74, "file name fields of Input File List and Describe Floppy"},
    {82, "file manager screen"},
    {83, "file manager command panel"},
    {113, "Filename Report"},
    {114, "Volume Report"},
    {115, "Duplicate Report"},
    {116, "New Version Report"},
    {117, "BBS Version Report"},
    {118, "Archive Report"},
    {119, "text viewer"},
    {120, "flag fields of the active-source form"},
    {127, "description editor"},
    {134, "Multi-Column Report"},
    {135, "catalogue Report Options"},
    {136, "Extension Report"},
    {137, "Date Report"},
    {138, "Pseudonym Catalog"},
};

constexpr int kContents = 200;
// The help window's text area at the default corners platform/kit/help.h documents
// (rows 3 to 21, columns 5 to 74, frame excluded).
constexpr int kWindowRows = 17;
constexpr int kWindowColumns = 68;

class HelpTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(std::string(QUARN_BIN_DIR) + "/QUARN.HLP", std::ios::binary);
    ASSERT_TRUE(in) << "QUARN.HLP was not built in " << QUARN_BIN_DIR;
    file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_EQ(help_read_index(file_.data(), file_.size(), &index_), HELP_OK);
    ASSERT_FALSE(index_.empty());
  }

  HelpText text(const HelpIndexEntry& e) {
    HelpText t;
    EXPECT_EQ(help_read_text(file_.data(), file_.size(), e.offset, &t), HELP_OK) << e.name;
    return t;
  }

  std::vector<uint8_t> file_;
  std::vector<HelpIndexEntry> index_;
};

TEST_F(HelpTexts, EveryCategoryTheProgramSetsHasText) {
  for (const UsedCategory& u : kUsed) {
    const HelpIndexEntry* e = help_find(index_, u.number, nullptr);
    ASSERT_NE(e, nullptr) << "no help category " << u.number << " (" << u.where << ")";
    HelpText t = text(*e);
    ASSERT_FALSE(t.pages.empty());
    size_t text_lines = 0;
    for (const HelpPage& p : t.pages) {
      for (const std::string& line : p.lines) {
        text_lines += line.find_first_not_of(' ') != std::string::npos;
      }
    }
    // A heading and at least a few lines that say something.
    EXPECT_GE(text_lines, 4u) << u.number << " " << e->name << " is nearly empty";
  }
  EXPECT_NE(help_find(index_, kContents, nullptr), nullptr);
}

TEST_F(HelpTexts, CrossReferencesResolveAndReachEveryTopicFromContents) {
  // Walk the cross references from the contents; every one must name a category,
  // and every category must be reached.
  std::set<int> seen{kContents};
  std::vector<int> todo{kContents};
  while (!todo.empty()) {
    const HelpIndexEntry* e = help_find(index_, todo.back(), nullptr);
    todo.pop_back();
    ASSERT_NE(e, nullptr);
    HelpText t = text(*e);
    for (const HelpPage& p : t.pages) {
      for (const HelpXref& x : p.xrefs) {
        const HelpIndexEntry* target = help_find(index_, 0, x.name.c_str());
        ASSERT_NE(target, nullptr) << e->name << ": no category named \"" << x.name << "\"";
        if (seen.insert(target->number).second) todo.push_back(target->number);
      }
    }
  }
  for (const HelpIndexEntry& e : index_) {
    EXPECT_TRUE(seen.count(e.number)) << e.number << " " << e.name
                                      << " cannot be reached from the contents";
  }
}

TEST_F(HelpTexts, EveryPageFitsTheHelpWindow) {
  for (const HelpIndexEntry& e : index_) {
    HelpText t = text(e);
    for (size_t p = 0; p < t.pages.size(); ++p) {
      const HelpPage& page = t.pages[p];
      EXPECT_FALSE(page.lines.empty()) << e.name << " page " << p + 1 << " is empty";
      EXPECT_LE(page.lines.size(), static_cast<size_t>(kWindowRows))
          << e.name << " page " << p + 1;
      for (const std::string& line : page.lines) {
        EXPECT_LE(line.size(), static_cast<size_t>(kWindowColumns)) << e.name << ": " << line;
        for (unsigned char c : line) {
          EXPECT_TRUE(c >= 32 && c < 127) << e.name << ": control or non-ASCII byte in " << line;
        }
      }
    }
  }
}

}  // namespace
