// The description editor: its key table, layout, word wrap, pull-up and reflow
// on the buffer itself, then a few runs of the editor window headless in a home
// loaded from quarn.cfg.
#include "tools/editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/runstate.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "tests/app/app_harness.h"

namespace {

using Rows = std::vector<std::string>;

// A buffer holding these rows (missing rows blank), the cursor and the mode.
EditBuffer make(const Rows& rows, int row = 0, int col = 0, bool insert = true) {
  EditBuffer b;
  edit_fill(&b, "");
  for (size_t r = 0; r < rows.size() && r < EDIT_ROWS; ++r)
    std::memcpy(b.cells + r * EDIT_COLS, rows[r].data(), std::min<size_t>(rows[r].size(), EDIT_COLS));
  b.row = row;
  b.col = col;
  b.insert = insert;
  return b;
}

// The rows up to the last non-blank one, each without its trailing blanks.
Rows rows_of(const EditBuffer& b) {
  Rows out;
  for (int r = 0; r < EDIT_ROWS; ++r) {
    std::string s(b.cells + r * EDIT_COLS, EDIT_COLS);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(s);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::vector<int> typed(const char* text) {
  std::vector<int> keys;
  for (const char* p = text; *p; ++p) keys.push_back(kb_code_of_char(static_cast<uint8_t>(*p)));
  return keys;
}

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// 12 rows that each hold one short word, so that nothing pulls up.
Rows twelve() {
  Rows r;
  for (int i = 0; i < EDIT_ROWS; ++i) r.push_back(std::string("row") + static_cast<char>('a' + i));
  return r;
}

TEST(EditorBuffer, Layout) {
  struct Case {
    std::string text;
    Rows rows;
  } cases[] = {
      {"Description deleted", {"Description deleted"}},
      // A word that does not fit with its blank into the rest of the row starts
      // the next row; one that fits ends in column 55.
      {repeat('a', 50) + " bcdefgh", {repeat('a', 50), "bcdefgh"}},
      {repeat('a', 49) + " bcdefg", {repeat('a', 49) + " bcdefg"}},
      {repeat('a', 49) + " bcdefg x", {repeat('a', 49) + " bcdefg", "x"}},
      // Blanks between words are kept; a word longer than a row is broken.
      {"a  b   c", {"a  b   c"}},
      {repeat('w', 70) + " end", {repeat('w', 56), repeat('w', 14) + " end"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EditBuffer b;
    edit_fill(&b, c.text.c_str());
    EXPECT_EQ(rows_of(b), c.rows) << c.text;
    EXPECT_EQ(b.row, 0);
    EXPECT_EQ(b.col, 0);
    EXPECT_TRUE(b.insert);
    for (int i = EDIT_CELLS; i < EDIT_BUFFER_SIZE; ++i) ASSERT_EQ(b.cells[i], ' ');
  }
}

TEST(EditorBuffer, SixHundredCharactersAndTheText) {
  std::string text;
  for (int i = 0; text.size() < 600; ++i) text += "word" + std::to_string(i % 10) + " ";
  text.resize(600);
  EditBuffer b;
  edit_fill(&b, text.c_str());
  Rows rows = rows_of(b);
  ASSERT_GT(rows.size(), 10u);
  for (const std::string& r : rows) EXPECT_LE(r.size(), static_cast<size_t>(EDIT_ROW_TEXT)) << r;
  // The text is the rows joined with their padding, up to the end of text.
  char out[EDIT_BUFFER_SIZE];
  int n = edit_text(&b, out, sizeof out);
  std::string want;
  for (size_t i = 0; i < rows.size(); ++i)
    want += i + 1 < rows.size() ? rows[i] + repeat(' ', EDIT_COLS - static_cast<int>(rows[i].size())) : rows[i];
  EXPECT_EQ(std::string(out), want);
  EXPECT_EQ(n, static_cast<int>(want.size()));
  // A small buffer gets what fits.
  char small[8];
  EXPECT_EQ(edit_text(&b, small, sizeof small), n);
  EXPECT_EQ(std::string(small), want.substr(0, 7));
}

// One case of the key table: the buffer before, the keys, the buffer after.
struct KeyCase {
  const char* what;
  Rows before;
  int row, col;
  bool insert;
  bool scroll_lock;
  std::vector<int> keys;
  Rows after;
  int want_row, want_col;
  int last_result;
};

void run_cases(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    EditBuffer b = make(c.before, c.row, c.col, c.insert);
    int got = EDIT_GOING;
    for (int k : c.keys) got = edit_key(&b, k, c.scroll_lock);
    EXPECT_EQ(rows_of(b), c.after) << c.what;
    EXPECT_EQ(b.row, c.want_row) << c.what;
    EXPECT_EQ(b.col, c.want_col) << c.what;
    EXPECT_EQ(got, c.last_result) << c.what;
  }
}

TEST(EditorBuffer, MovementKeys) {
  const Rows text = {"one two three", "", "four  five"};
  const std::vector<KeyCase> cases = {
      {"Right", text, 0, 3, true, false, {KEY_RIGHT}, text, 0, 4, EDIT_GOING},
      {"Right after the last column", text, 0, 56, true, false, {KEY_RIGHT}, text, 1, 0, EDIT_GOING},
      {"Right on the last cell", text, 11, 56, true, false, {KEY_RIGHT}, text, 11, 56, EDIT_GOING},
      {"Left", text, 2, 3, true, false, {KEY_LEFT}, text, 2, 2, EDIT_GOING},
      {"Left at column 0: end of the row above", text, 1, 0, true, false, {KEY_LEFT}, text, 0, 13,
       EDIT_GOING},
      {"Left at the start", text, 0, 0, true, false, {KEY_LEFT}, text, 0, 0, EDIT_GOING},
      {"Home, End", text, 2, 4, true, false, {KEY_END}, text, 2, 10, EDIT_GOING},
      {"Home", text, 2, 4, true, false, {KEY_HOME}, text, 2, 0, EDIT_GOING},
      {"Up, Down keep the column", text, 2, 7, true, false, {KEY_UP, KEY_UP, KEY_UP}, text, 0, 7,
       EDIT_GOING},
      {"Down to the last row", text, 10, 7, true, false, {KEY_DOWN, KEY_DOWN}, text, 11, 7, EDIT_GOING},
      {"PgDn, PgUp", text, 2, 5, true, false, {KEY_PGDN}, text, 11, 5, EDIT_GOING},
      {"PgUp", text, 2, 5, true, false, {KEY_PGUP}, text, 0, 5, EDIT_GOING},
      {"Ctrl-End: end of text", text, 0, 0, true, false, {KEY_CTRL_END}, text, 2, 10, EDIT_GOING},
      {"Ctrl-Home", text, 2, 9, true, false, {KEY_CTRL_HOME}, text, 0, 0, EDIT_GOING},
      {"Ctrl-Right over words and rows", text, 0, 1, true, false,
       {KEY_CTRL_RIGHT, KEY_CTRL_RIGHT, KEY_CTRL_RIGHT}, text, 2, 0, EDIT_GOING},
      {"Ctrl-Right after the last word", text, 2, 7, true, false, {KEY_CTRL_RIGHT}, text, 2, 7,
       EDIT_GOING},
      {"Ctrl-Left", text, 2, 6, true, false, {KEY_CTRL_LEFT, KEY_CTRL_LEFT}, text, 0, 8, EDIT_GOING},
      {"Ctrl-Left to the start", text, 0, 2, true, false, {KEY_CTRL_LEFT, KEY_CTRL_LEFT}, text, 0, 0,
       EDIT_GOING},
      {"Tab stops every 4 (overwrite: no blanks)", text, 0, 1, false, false, {KEY_TAB, KEY_TAB}, text,
       0, 8, EDIT_GOING},
      {"Shift-Tab", text, 0, 9, true, false, {KEY_SHIFT_TAB, KEY_SHIFT_TAB}, text, 0, 4, EDIT_GOING},
      {"Shift-Tab at a row's start: last stop above", text, 1, 0, true, false, {KEY_SHIFT_TAB}, text,
       0, 56, EDIT_GOING},
      {"Shift-Tab at the start", text, 0, 0, true, false, {KEY_SHIFT_TAB}, text, 0, 0, EDIT_GOING},
      {"Enter in overwrite mode only moves", text, 0, 4, false, false, {KEY_ENTER}, text, 1, 0,
       EDIT_GOING},
      {"Keys without a use", text, 0, 4, true, false, {KEY_ALT_X, KEY_F1, KEY_CTRL_A}, text, 0, 4,
       EDIT_GOING},
  };
  run_cases(cases);
}

TEST(EditorBuffer, EditingKeys) {
  const std::vector<KeyCase> cases = {
      {"insert shifts the row right", {"abc"}, 0, 1, true, false, typed("XY"), {"aXYbc"}, 0, 3, EDIT_GOING},
      {"overwrite replaces", {"abc"}, 0, 1, false, false, typed("XY"), {"aXY"}, 0, 3, EDIT_GOING},
      {"Ins toggles", {"abc"}, 0, 0, true, false, {KEY_INS, 'Z'}, {"Zbc"}, 0, 1, EDIT_GOING},
      {"Del pulls up the next row's word", {"hello", "world"}, 0, 2, true, false, {KEY_DEL},
       {"helo world"}, 0, 2, EDIT_GOING},
      {"Del with Scroll Lock pulls nothing up", {"hello", "world"}, 0, 2, true, true, {KEY_DEL},
       {"helo", "world"}, 0, 2, EDIT_GOING},
      {"Del when the word does not fit", {repeat('a', 50), "abcdefg"}, 0, 2, true, false, {KEY_DEL},
       {repeat('a', 49), "abcdefg"}, 0, 2, EDIT_GOING},
      {"Del before a blank row packs its own row", {"a  b   c", "", "d"}, 0, 0, true, false, {KEY_DEL},
       {" b c", "", "d"}, 0, 0, EDIT_GOING},
      {"Enter packs the new row", {"hello   world"}, 0, 5, true, false, {KEY_ENTER}, {"hello", "world"}, 1,
       0, EDIT_GOING},
      {"Backspace", {"abc"}, 0, 2, true, false, {KEY_BS}, {"ac"}, 0, 1, EDIT_GOING},
      {"Backspace at the start", {"abc"}, 0, 0, true, false, {KEY_BS}, {"abc"}, 0, 0, EDIT_GOING},
      {"Backspace at a row's start joins the rows", {"hello", "world", "", "next"}, 1, 0, true, false,
       {KEY_BS}, {"hello world", "", "next"}, 0, 5, EDIT_GOING},
      {"Ctrl-Backspace: the word and its blanks", {"one two  three"}, 0, 4, true, false, {KEY_CTRL_BS},
       {"one three"}, 0, 4, EDIT_GOING},
      {"Ctrl-Backspace on blanks: only the blanks", {"one   two"}, 0, 3, true, false, {KEY_CTRL_BS},
       {"onetwo"}, 0, 3, EDIT_GOING},
      {"Tab in insert mode inserts blanks", {"ab"}, 0, 1, true, false, {KEY_TAB}, {"a   b"}, 0, 4,
       EDIT_GOING},
      {"Tab past the row's end acts as Enter", {"ab"}, 0, 56, true, false, {KEY_TAB}, {"ab"}, 1, 0,
       EDIT_GOING},
      {"Enter splits the row", {"hello world"}, 0, 6, true, false, {KEY_ENTER}, {"hello", "world"}, 1, 0,
       EDIT_GOING},
      {"Enter then pulls up the next row", {"hello world", "again"}, 0, 6, true, false, {KEY_ENTER},
       {"hello", "world again"}, 1, 0, EDIT_GOING},
      {"Enter on the last row does nothing", {"x"}, 11, 0, true, false, {KEY_ENTER}, {"x"}, 11, 0,
       EDIT_GOING},
      {"Ctrl-Y deletes the row", {"a", "b", "c"}, 1, 0, true, false, {KEY_CTRL_Y}, {"a", "c"}, 1, 0,
       EDIT_GOING},
      {"F3 clears everything", {"a", "b"}, 1, 1, true, false, {KEY_F3}, {}, 0, 0, EDIT_GOING},
      {"F4 reflows the paragraph", {"aa  bb", "cc", "", "dd", "ee"}, 0, 3, true, false, {KEY_F4},
       {"aa bb cc", "", "dd", "ee"}, 0, 3, EDIT_GOING},
      {"F4 on a blank row", {"", "aa", "bb"}, 0, 0, true, false, {KEY_F4}, {"", "aa", "bb"}, 0, 0,
       EDIT_GOING},
      {"F7 saves", {"a"}, 0, 0, true, false, {KEY_F7}, {"a"}, 0, 0, EDIT_SAVE},
      {"Ctrl-Enter saves", {"a"}, 0, 0, true, false, {KEY_CTRL_ENTER}, {"a"}, 0, 0, EDIT_SAVE},
      {"Esc leaves", {"a"}, 0, 0, true, false, {'x', KEY_ESC}, {"xa"}, 0, 1, EDIT_CANCEL},
  };
  run_cases(cases);
}

TEST(EditorBuffer, EndOfBufferAndRowsPushedOut) {
  Rows full = twelve();
  full[11] = repeat('z', 56);
  const std::vector<KeyCase> cases = {
      {"the last cell takes nothing", {}, 11, 56, false, false, {'a'}, {}, 11, 56, EDIT_FULL},
      {"insert on a last row full to its last text column", full, 11, 3, true, false, {'a'}, full, 11, 3,
       EDIT_FULL},
      {"overwrite on that row is fine", full, 11, 3, false, false, {'a'},
       [&] {
         Rows r = full;
         r[11][3] = 'a';
         return r;
       }(),
       11, 4, EDIT_GOING},
      // Enter with Scroll Lock (so nothing pulls up): the last row is lost.
      {"Enter pushes the last row out", twelve(), 0, 2, true, true, {KEY_ENTER},
       [] {
         Rows r = twelve();
         r.insert(r.begin() + 1, "wa");
         r[0] = "ro";
         r.pop_back();
         return r;
       }(),
       1, 0, EDIT_GOING},
  };
  run_cases(cases);
}

TEST(EditorBuffer, WordWrap) {
  // A long word typed at the end of a full row moves, whole, to the next row,
  // and the cursor goes with it.
  const std::string start = repeat('a', 45) + " ";
  EditBuffer b = make({start}, 0, 46);
  for (int k : typed("abcdefghijklmno")) ASSERT_EQ(edit_key(&b, k, false), EDIT_GOING);
  EXPECT_EQ(rows_of(b), (Rows{repeat('a', 45), "abcdefghijklmno"}));
  EXPECT_EQ(b.row, 1);
  EXPECT_EQ(b.col, 15);

  // The word joins the next row's text, which had room for it.
  b = make({start + "abcdefghij", "next row"}, 0, 56, true);
  ASSERT_EQ(edit_key(&b, 'k', false), EDIT_GOING);
  EXPECT_EQ(rows_of(b), (Rows{repeat('a', 45), "abcdefghijk next row"}));
  EXPECT_EQ(b.row, 1);
  EXPECT_EQ(b.col, 11);

  // Typing inside a row pushes its last word over; the cursor stays.
  b = make({"xx " + repeat('b', 50) + " en", "tail"}, 0, 1, true);
  ASSERT_EQ(edit_key(&b, 'y', false), EDIT_GOING);
  EXPECT_EQ(rows_of(b), (Rows{"xyx " + repeat('b', 50), "en tail"}));
  EXPECT_EQ(b.row, 0);
  EXPECT_EQ(b.col, 2);

  // With Scroll Lock the word goes to a row of its own; the next row's text,
  // moved one column right, loses that blank when the row is drawn.
  b = make({start + "abcdefghij", "next row"}, 0, 56, true);
  ASSERT_EQ(edit_key(&b, 'k', true), EDIT_GOING);
  EXPECT_EQ(rows_of(b), (Rows{repeat('a', 45), "abcdefghijk", " next row"}));
  edit_tidy_rows(&b);
  EXPECT_EQ(rows_of(b), (Rows{repeat('a', 45), "abcdefghijk", "next row"}));

  // One word as wide as the row: only its end moves.
  b = make({repeat('q', 56)}, 0, 56, false);
  ASSERT_EQ(edit_key(&b, 'r', false), EDIT_GOING);
  EXPECT_EQ(rows_of(b), (Rows{repeat('q', 56), "r"}));
  EXPECT_EQ(b.row, 1);
  EXPECT_EQ(b.col, 1);
}

TEST(EditorBuffer, ReflowPacksWordsAndClosesTheGap) {
  // Three rows of one word become one; the next paragraph moves up to it.
  EditBuffer b = make({"aaa", "bbb  ", "ccc", "", "other"}, 1, 0);
  ASSERT_EQ(edit_key(&b, KEY_UP, false), EDIT_GOING);
  ASSERT_EQ(edit_key(&b, KEY_F4, false), EDIT_GOING);
  EXPECT_EQ(rows_of(b), (Rows{"aaa bbb ccc", "", "other"}));
  EXPECT_EQ(b.reflow_top, 0);
  EXPECT_EQ(b.reflow_bottom, 0);
  // The next key that reflows nothing clears the mark.
  edit_key(&b, KEY_RIGHT, false);
  EXPECT_EQ(b.reflow_top, -1);

  // Rows of at most 56 characters; a word that does not fit starts the next row.
  const std::string x = repeat('x', 30);
  b = make({"word0  " + x, "word1  " + x, "word2  " + x}, 0, 0);
  ASSERT_EQ(edit_key(&b, KEY_F4, false), EDIT_GOING);
  EXPECT_EQ(rows_of(b), (Rows{"word0 " + x + " word1", x + " word2", x}));
  EXPECT_EQ(b.reflow_bottom, 2);

  // From the middle of a row: the text before the column stays as it is.
  b = make({"keep  this  part", "and more"}, 0, 0);
  b.col = 6;
  ASSERT_EQ(edit_key(&b, KEY_DEL, false), EDIT_GOING);  // deletes the "t" of "this"
  EXPECT_EQ(rows_of(b), (Rows{"keep  his part and more"}));
}

TEST(EditorBuffer, DrawingRuleMovesOtherRowsLeft) {
  EditBuffer b = make({"  cursor row", "  two", " one", ""}, 0, 0);
  edit_tidy_rows(&b);
  EXPECT_EQ(rows_of(b), (Rows{"  cursor row", " two", "one"}));
  edit_tidy_rows(&b);
  EXPECT_EQ(rows_of(b), (Rows{"  cursor row", "two", "one"}));
}

// ---- The editor window ----

// Row r of a screen logged at a key wait, padded to 90 columns.
std::string line(const std::string& screen, int r) {
  size_t at = 0;
  for (int i = 0; i < r && at != std::string::npos; ++i) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return std::string(90, ' ');
  std::string s = screen.substr(at, screen.find('\n', at) - at);
  s.resize(90, ' ');
  return s;
}

int help_seen = 0, shadow_seen = 0;
void note_help(void*) {
  help_seen = help_category();
  shadow_seen = scr_get_cell(19, 30).attr;
}

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override { app_test::make_home(); }
  void TearDown() override { app_test::drop_home(); }

  // Runs the editor on text with the keys; returns its result.
  int edit(const std::string& keys, const std::string& text, app_test::WaitLog* log = nullptr) {
    app_test::start_keys(keys);
    if (log) log->install();
    std::snprintf(desc, sizeof desc, "%s", text.c_str());
    return edit_description(desc, sizeof desc, "GAME.ZIP");
  }
  char desc[EDIT_BUFFER_SIZE + 100];
};

TEST_F(EditorWindow, WindowTitleHelpAndLeaving) {
  help_set_category(21);
  app_test::WaitLog log;
  app_test::start_keys("\"X\" Esc");
  log.install();
  std::snprintf(desc, sizeof desc, "A fine game");
  EXPECT_EQ(edit_description(desc, sizeof desc, "GAME.ZIP"), 0);
  help_seen = 0;
  app_test::start_keys("Esc");
  kb_set_wait_hook(note_help, nullptr);
  EXPECT_EQ(edit_description(desc, sizeof desc, "GAME.ZIP"), 0);
  EXPECT_STREQ(desc, "A fine game");  // Esc keeps the caller's text
  ASSERT_GE(log.screens.size(), 2u);
  // The frame at rows 5 to 18, columns 9 to 68, the text inside from row 6,
  // column 10, with a shadow; the help category of the editor while it runs.
  EXPECT_NE(line(log.screens[0], 5).find(" Edit GAME.ZIP "), std::string::npos) << log.screens[0];
  EXPECT_EQ(line(log.screens[0], 6).substr(10, 12), "A fine game ");
  EXPECT_EQ(line(log.screens[1], 6).substr(10, 12), "XA fine game");
  for (int r : {5, 18})
    for (int c : {9, 68}) EXPECT_NE(line(log.screens[0], r)[static_cast<size_t>(c)], ' ') << r << "," << c;
  EXPECT_EQ(shadow_seen, 8);
  EXPECT_EQ(help_seen, EDIT_HELP_CATEGORY);
  EXPECT_EQ(help_category(), 21);
  EXPECT_EQ(app_test::screen_text().find("Edit GAME.ZIP"), std::string::npos);
  EXPECT_FALSE(scr_cursor_visible());
}

TEST_F(EditorWindow, TextComesBackPaddedAndCut) {
  std::string text;
  for (int i = 0; text.size() < 600; ++i) text += "word" + std::to_string(i % 10) + " ";
  text.resize(600);
  EditBuffer b;
  edit_fill(&b, text.c_str());
  char want[EDIT_BUFFER_SIZE];
  ASSERT_GT(edit_text(&b, want, sizeof want), EDIT_KEEP);

  // Saved unchanged: the buffer text, padding included, cut to 510 and "++";
  // edit_unchanged_text tells a caller that text beforehand.
  EXPECT_EQ(edit("F7", text), 1);
  EXPECT_EQ(std::string(desc), std::string(want, EDIT_KEEP) + "++");
  char unchanged[EDIT_BUFFER_SIZE];
  EXPECT_EQ(edit_unchanged_text(text.c_str(), unchanged, sizeof unchanged), EDIT_KEEP + 2);
  EXPECT_STREQ(unchanged, desc);
  EXPECT_EQ(edit_unchanged_text("A fine game", unchanged, sizeof unchanged), 11);
  EXPECT_STREQ(unchanged, "A fine game");
  // Left with Esc: the caller's text, cut the same way.
  EXPECT_EQ(edit("\"more\" Esc", text), 0);
  EXPECT_EQ(std::string(desc), text.substr(0, EDIT_KEEP) + "++");
  // A short text is untouched by the rule.
  EXPECT_EQ(edit("End \" too\" Ctrl-Enter", "short"), 1);
  EXPECT_STREQ(desc, "short too");
  // F3 then F7 saves an empty description.
  EXPECT_EQ(edit("F3 F7", "A fine game"), 1);
  EXPECT_STREQ(desc, "");
}

TEST_F(EditorWindow, ScrollLockAndEndOfBuffer) {
  // Scroll Lock from the keyboard stops the pull-up; turned off again it works.
  EXPECT_EQ(edit("ScrollLock Del F7", std::string("hello") + repeat(' ', 52) + "world"), 1);
  EXPECT_EQ(std::string(desc), "ello" + repeat(' ', 53) + "world");
  EXPECT_EQ(edit("ScrollLock ScrollLock Del F7", std::string("hello") + repeat(' ', 52) + "world"), 1);
  EXPECT_STREQ(desc, "ello world");

  // The last cell refuses a character; the message goes with the next key.
  app_test::WaitLog log;
  std::string to_last_cell = "Ins PgDn";
  for (int i = 0; i < 14; ++i) to_last_cell += " Tab";
  EXPECT_EQ(edit(to_last_cell + " \"a\" Right Esc", "short", &log), 0);
  bool refused = false;
  for (const std::string& s : log.screens) refused = refused || s.find(" End of Buffer") != std::string::npos;
  EXPECT_TRUE(refused);
  EXPECT_EQ(log.screens.back().find("End of Buffer"), std::string::npos);
}

}  // namespace
