// Entry forms on the headless backend: editing keys, masks and conversions,
// moving between fields, validation, bound keys with pushed keys, Esc, mouse.
#include "platform/kit/form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/picklist.h"
#include "tests/platform/kit/kit2_harness.h"

namespace {

constexpr uint8_t kField = 0x1E, kActive = 0x70;

struct Edited {
  int result;
  std::string buffer;
};

// One field of the given mask on a buffer of 40 bytes holding `initial`.
Edited edit_one(const char* mask, char conversion, const char* initial, const char* script) {
  kit2::start(script);
  int w = win_open(5, 10, 10, 60, BOX_SINGLE, 0x1F, 0x1F);
  char buf[40] = {};
  std::snprintf(buf, sizeof buf, "%s", initial);
  Form f;
  form_begin(&f, kField, kActive);
  EXPECT_EQ(form_field(&f, 0, 5, buf, sizeof buf, mask, conversion, nullptr, 0), 0);
  int r = form_run(&f);
  win_close_handle(w);
  return Edited{r, buf};
}

TEST(Form, EditingKeysMasksAndConversions) {
  struct Case {
    const char* mask;
    char conversion;
    const char* initial;
    const char* script;
    const char* want;
  } cases[] = {
      {"????????", 0, "", "\"hello\" Enter", "hello   "},
      {"????????", 0, "abcdef", "\"XY\" Enter", "XYcdef  "},          // overwrite at first
      {"????????", 0, "abcdef", "Ins \"XY\" Enter", "XYabcdef"},      // insert
      {"????", 0, "abcd", "Ins \"X\" Enter", "Xabc"},                 // insert drops the last
      {"????????", 0, "abc", "End \"d\" Home \"Z\" Enter", "Zbcd    "},
      {"????????", 0, "abcdef", "Right Right Del Enter", "abdef   "},
      {"????????", 0, "abcdef", "End BS BS Enter", "abcd    "},
      {"????", 0, "ab", "BS Enter", "ab  "},
      {"????????", 0, "abcdef", "Right Ctrl-U \"q\" Enter", "q       "},
      {"????????", 0, "abcdefghij", "Enter", "abcdefgh"},             // cut to the width
      {"##", 0, "", "\"a1b2c3\" Enter", "13"},                         // the last position is overwritten
      {"FFFFFFFFFFFF", 'U', "", "\"game*.zip\" Enter", "GAME.ZIP    "},
      {"UUU", 0, "", "\"a1bc\" Enter", "ABC"},
      {"!U!***", 0, "", "\"x-y\" Enter", "X-Y"},
      {"##-##", 0, "", "\"1234\" Enter", "12-34"},                    // the cursor skips '-'
      {"##-##", 0, "", "\"123\" Left Left \"9\" Enter", "19-3 "},
      {"##-##", 0, "12-34", "Home Del Enter", "23-4 "},               // characters move over '-'
      {"99999", '9', "", "\"42\" Enter", "   42"},                    // right-aligned
      {"<AaBb>", 0, "", "\"xcb\" Enter", "b"},
      {"Y", 'U', "N", "\"q\" \"y\" Enter", "Y"},
  };
  for (const Case& c : cases) {
    Edited r = edit_one(c.mask, c.conversion, c.initial, c.script);
    EXPECT_EQ(r.result, FORM_ACCEPTED) << c.mask << " " << c.script;
    EXPECT_EQ(r.buffer, c.want) << c.mask << " " << c.script;
    EXPECT_FALSE(kit2::exhausted()) << c.script;
  }
  // Esc puts the buffer back exactly (not padded).
  Edited esc = edit_one("????", 0, "ab", "\"zz\" Esc");
  EXPECT_EQ(esc.result, FORM_CANCELLED);
  EXPECT_EQ(esc.buffer, "ab");
}

struct Three {
  char a[8] = "", b[8] = "", c[8] = "";
  int result = 0;
};

Three three(const char* script, FormValidateFn validate_a = nullptr) {
  kit2::start(script);
  int w = win_open(5, 10, 10, 60, BOX_SINGLE, 0x1F, 0x1F);
  Three t;
  std::strcpy(t.a, "1");
  Form f;
  form_begin(&f, kField, kActive);
  form_field(&f, 0, 5, t.a, sizeof t.a, "??", '9', validate_a, 101);
  form_field(&f, 1, 5, t.b, sizeof t.b, "????", 0, nullptr, 102);
  form_field(&f, 2, 5, t.c, sizeof t.c, "????", 0, nullptr, 103);
  t.result = form_run(&f);
  win_close_handle(w);
  return t;
}

TEST(Form, MovingBetweenFields) {
  struct Case {
    const char* script;
    int result;
    const char *a, *b, *c;
  } cases[] = {
      {"\"7\" Enter \"b\" Enter \"c\" Enter", FORM_ACCEPTED, " 7", "b   ", "c   "},
      {"Tab Tab Tab \"8\" Ctrl-Enter", FORM_ACCEPTED, "81", "    ", "    "},  // Tab wraps
      {"Shift-Tab \"c\" Up \"b\" Up \"2\" Ctrl-Enter", FORM_ACCEPTED, "21", "b   ", "c   "},
      {"Down Down Down Down \"x\" Enter Enter", FORM_ACCEPTED, " 1", "x   ", "    "},
      {"Enter \"q\" Esc", FORM_CANCELLED, "1", "", ""},
  };
  for (const Case& c : cases) {
    Three t = three(c.script);
    EXPECT_EQ(t.result, c.result) << c.script;
    EXPECT_STREQ(t.a, c.a) << c.script;
    EXPECT_STREQ(t.b, c.b) << c.script;
    EXPECT_STREQ(t.c, c.c) << c.script;
    EXPECT_FALSE(kit2::exhausted()) << c.script;
  }
  // Enter before the last field does not accept: the script runs out.
  Three t = three("Enter Enter");
  EXPECT_TRUE(kit2::exhausted());
  EXPECT_EQ(t.result, FORM_CANCELLED);
}

int g_validations = 0;

// Accepts 0 to 15, as the conference field does; refusing puts the cursor on the
// second digit.
int conference_0_to_15(Form* f, int field) {
  ++g_validations;
  if (std::atoi(f->fields[static_cast<size_t>(field)].buffer) <= 15) return 0;
  form_set_cursor(f, 1);
  return 1;
}

TEST(Form, ValidationRefusesAField) {
  g_validations = 0;
  // "16" is refused (on Enter and on Tab); the cursor stays on its second digit.
  Three t = three("\"16\" Enter Tab \"5\" Enter Enter Enter", conference_0_to_15);
  EXPECT_EQ(t.result, FORM_ACCEPTED);
  EXPECT_STREQ(t.a, "15");
  EXPECT_EQ(g_validations, 3);
  // Esc does not validate.
  g_validations = 0;
  t = three("\"99\" Esc", conference_0_to_15);
  EXPECT_EQ(t.result, FORM_CANCELLED);
  EXPECT_EQ(g_validations, 0);
  EXPECT_STREQ(t.a, "1");
}

int g_picks = 0;

// F2 in the conference field: a pick box whose choice is typed into the field by
// pushed keys (Home, Ctrl-U, the number, Enter).
int choose_conference(Form*, int, int) {
  ++g_picks;
  static const char* const names[] = {"Main", "Games", "Not Defined", "Utils"};
  PickBox box{7, 26, 12, 55, BOX_SINGLE, 0x30, 0x30, 0x0F, "Choose a conference", names, 4, 0, 0};
  int i = pick_box(&box);
  if (i >= 0) {
    kb_push(KEY_HOME);
    kb_push(KEY_CTRL_U);
    char num[12];
    std::snprintf(num, sizeof num, "%d", i);
    kb_push_text(num);
    kb_push(KEY_ENTER);
  }
  return FORM_KEY_CONTINUE;
}

TEST(Form, KeyBoundToAFieldAndPushedKeys) {
  g_picks = 0;
  kit2::start("F2 Down Down Down Enter F2 \"z\" Enter Enter");
  int w = win_open(5, 10, 10, 60, BOX_SINGLE, 0x1F, 0x1F);
  char conf[3] = "1", other[5] = "", last[5] = "";
  Form f;
  form_begin(&f, kField, kActive);
  int cf = form_field(&f, 0, 5, conf, sizeof conf, "##", 0, nullptr, 0);
  form_field(&f, 1, 5, other, sizeof other, "????", 0, nullptr, 0);
  form_field(&f, 2, 5, last, sizeof last, "????", 0, nullptr, 0);
  form_bind_key(&f, cf, KEY_F2, choose_conference);
  EXPECT_EQ(form_run(&f), FORM_ACCEPTED);
  win_close_handle(w);
  EXPECT_EQ(g_picks, 1);          // F2 in the second field is not bound
  EXPECT_STREQ(conf, "3 ");
  EXPECT_STREQ(other, "z   ");
  EXPECT_FALSE(kit2::exhausted());
}

TEST(Form, DrawingHelpAndMouse) {
  kit2::WaitLog log;
  log.probe = [] { return help_category(); };
  // Window inside starts at screen row 6, column 11; field b is at (7, 16).
  kit2::start("Click(7,17) \"x\" Tab RightClick(0,0)", true);
  log.install();
  help_set_category(5);
  int w = win_open(5, 10, 10, 60, BOX_SINGLE, 0x1F, 0x1F);
  char a[6] = "12-34", b[5] = "", c[5] = "";
  Form f;
  form_begin(&f, kField, kActive);
  form_field(&f, 0, 5, a, sizeof a, "##-##", 0, nullptr, 101);
  form_field(&f, 1, 5, b, sizeof b, "????", 0, nullptr, 102);
  form_field(&f, 2, 5, c, sizeof c, "????", 0, nullptr, 0);
  EXPECT_EQ(form_run(&f), FORM_CANCELLED);
  win_close_handle(w);
  ASSERT_EQ(log.screens.size(), 4u);
  EXPECT_EQ(log.screens[0][6].substr(16, 5), "12-34");
  EXPECT_EQ(log.values[0], 101);
  EXPECT_EQ(log.values[1], 102);
  EXPECT_EQ(log.values[3], 0);
  EXPECT_EQ(log.screens[2][7].substr(16, 4), " x  ");
  EXPECT_EQ(help_category(), 5);
  EXPECT_EQ(help_effective_category(), 5);
  EXPECT_STREQ(b, "");   // cancelled by the right button
}

TEST(Form, Attributes) {
  struct Probe {
    static int attrs() {
      return (scr_get_cell(6, 16).attr == kActive) + 2 * (scr_get_cell(7, 16).attr == kField);
    }
  };
  kit2::WaitLog log;
  log.probe = Probe::attrs;
  kit2::start("Esc");
  log.install();
  int w = win_open(5, 10, 10, 60, BOX_SINGLE, 0x1F, 0x1F);
  char a[5] = "", b[5] = "";
  Form f;
  form_begin(&f, kField, kActive);
  form_field(&f, 0, 5, a, sizeof a, "????", 0, nullptr, 0);
  form_field(&f, 1, 5, b, sizeof b, "????", 0, nullptr, 0);
  form_run(&f);
  win_close_handle(w);
  ASSERT_EQ(log.values.size(), 1u);
  EXPECT_EQ(log.values[0], 3);
  // Declaration errors.
  char small[3];
  EXPECT_EQ(form_field(&f, 0, 0, small, sizeof small, "???", 0, nullptr, 0), -1);
  EXPECT_EQ(form_field(&f, 0, 0, small, sizeof small, "", 0, nullptr, 0), -1);
  Form empty;
  EXPECT_EQ(form_run(&empty), FORM_FAILED);
}

}  // namespace
