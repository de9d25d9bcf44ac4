// Key-script parser: tokens in, steps out. One pass over the text with explicit
// position and line; every rejection names the token and its line.
#include "platform/kit/backend_script.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/kit/cp437.h"
#include "platform/kit/keyboard.h"

namespace {

enum Mod { kPlain = 0, kShift = 1, kCtrl = 2, kAlt = 3 };

struct NamedKey {
  const char* name;
  int code[4];  // plain, Shift, Ctrl, Alt; 0 = no such key
};

constexpr NamedKey kNamed[] = {
    {"Enter", {KEY_ENTER, KEY_ENTER, KEY_CTRL_ENTER, 0x1C00}},
    {"Esc", {KEY_ESC, KEY_ESC, KEY_ESC, 0x0100}},
    {"Tab", {KEY_TAB, KEY_SHIFT_TAB, 0x9400, 0xA500}},
    {"BS", {KEY_BS, KEY_BS, KEY_CTRL_BS, 0x0E00}},
    {"Del", {KEY_DEL, KEY_DEL, 0x9300, 0xA300}},
    {"Ins", {KEY_INS, KEY_INS, 0x9200, 0xA200}},
    {"Home", {KEY_HOME, KEY_HOME, KEY_CTRL_HOME, 0x9700}},
    {"End", {KEY_END, KEY_END, KEY_CTRL_END, 0x9F00}},
    {"PgUp", {KEY_PGUP, KEY_PGUP, KEY_CTRL_PGUP, 0x9900}},
    {"PgDn", {KEY_PGDN, KEY_PGDN, KEY_CTRL_PGDN, 0xA100}},
    {"Up", {KEY_UP, KEY_UP, 0x8D00, 0x9800}},
    {"Down", {KEY_DOWN, KEY_DOWN, 0x9100, 0xA000}},
    {"Left", {KEY_LEFT, KEY_LEFT, KEY_CTRL_LEFT, 0x9B00}},
    {"Right", {KEY_RIGHT, KEY_RIGHT, KEY_CTRL_RIGHT, 0x9D00}},
    {"Space", {KEY_SPACE, KEY_SPACE, KEY_SPACE, KEY_SPACE}},
    {"Grey+", {KEY_GREY_PLUS, KEY_GREY_PLUS, 0x9000, 0x4E00}},
    {"Grey-", {KEY_GREY_MINUS, KEY_GREY_MINUS, 0x8E00, 0x4A00}},
    {"Grey*", {KEY_GREY_STAR, KEY_GREY_STAR, 0x9600, 0x3700}},
    {"Break", {0, 0, KEY_CTRL_BREAK, 0}},
};

bool istarts(std::string_view s, std::string_view prefix) {
  return s.size() > prefix.size() && ascii_iequal(s.substr(0, prefix.size()), prefix);
}

int key_of(std::string_view name) {
  int mod = kPlain;
  if (istarts(name, "Shift-")) {
    mod = kShift;
    name.remove_prefix(6);
  } else if (istarts(name, "Ctrl-")) {
    mod = kCtrl;
    name.remove_prefix(5);
  } else if (istarts(name, "Alt-")) {
    mod = kAlt;
    name.remove_prefix(4);
  }
  for (const NamedKey& k : kNamed)
    if (ascii_iequal(name, k.name)) return k.code[mod] ? k.code[mod] : -1;
  // F1..F10
  if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
      n = n * 10 + (name[i] - '0');
    }
    if (n < 1 || n > 10) return -1;
    static const int base[4] = {KEY_F1, KEY_SHIFT_F1, KEY_CTRL_F1, KEY_ALT_F1};
    return base[mod] + ((n - 1) << 8);
  }
  if (name.size() == 1) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (std::isalpha(c)) {
      unsigned char up = static_cast<unsigned char>(std::toupper(c));
      switch (mod) {
        case kPlain: return kb_code_of_char(c);
        case kShift: return kb_code_of_char(up);
        case kCtrl: return kb_scan(kb_code_of_char(up)) << 8 | (up - 'A' + 1);
        default: return kb_scan(kb_code_of_char(up)) << 8;
      }
    }
    if (std::isdigit(c)) {
      if (mod == kPlain) return kb_code_of_char(c);
      if (mod == kAlt) return (c == '0' ? 0x81 : 0x78 + (c - '1')) << 8;
      return -1;
    }
  }
  return -1;
}

// Parses "Name(a,b)" or "Key(n)" arguments; returns the count of numbers read
// (or -1 for junk).
int parse_args(std::string_view inner, long* out, int max) {
  int n = 0;
  size_t i = 0;
  while (i < inner.size()) {
    while (i < inner.size() && (inner[i] == ' ' || inner[i] == '\t')) ++i;
    if (i >= inner.size() || n >= max) return -1;
    int base = 10;
    if (inner.size() - i > 2 && inner[i] == '0' && (inner[i + 1] == 'x' || inner[i + 1] == 'X')) {
      base = 16;
      i += 2;
    }
    long v = 0;
    size_t start = i;
    while (i < inner.size() && std::isxdigit(static_cast<unsigned char>(inner[i]))) {
      int d = std::isdigit(static_cast<unsigned char>(inner[i]))
                  ? inner[i] - '0'
                  : std::tolower(static_cast<unsigned char>(inner[i])) - 'a' + 10;
      if (d >= base) return -1;
      v = v * base + d;
      if (v > 0xFFFF) return -1;
      ++i;
    }
    if (i == start) return -1;
    out[n++] = v;
    while (i < inner.size() && (inner[i] == ' ' || inner[i] == '\t')) ++i;
    if (i < inner.size()) {
      if (inner[i] != ',') return -1;
      ++i;
      if (i >= inner.size()) return -1;
    }
  }
  return n;
}

void fail(char* err, size_t size, int line, const char* what, std::string_view token) {
  if (!err || size == 0) return;
  int shown = static_cast<int>(token.size() > 60 ? 60 : token.size());
  snprintf(err, size, "key script line %d: %s \"%.*s%s\"", line, what, shown, token.data(),
           token.size() > 60 ? "..." : "");
}

}  // namespace

int ks_key_of_name(const char* name, size_t len) {
  if (!name) return -1;
  return key_of(std::string_view(name, len));
}

int ks_parse(const char* text, size_t len, KsScript* out, char* err, size_t err_size) {
  if (err && err_size) err[0] = '\0';
  out->steps = nullptr;
  out->count = 0;
  std::vector<KsStep> steps;
  std::string_view s(text ? text : "", text ? len : 0);
  size_t i = 0;
  int line = 1;
  auto add = [&](KsStep st) -> bool {
    if (steps.size() >= static_cast<size_t>(KS_MAX_STEPS)) return false;
    steps.push_back(st);
    return true;
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '"') {
      size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) {
        fail(err, err_size, line, "unterminated text", s.substr(i, std::min<size_t>(s.size() - i, 60)));
        return -1;
      }
      std::string_view body = s.substr(i + 1, end - i - 1);
      for (size_t j = 0; j < body.size();) {
        char32_t cp = 0;
        int n = utf8_decode(body.data() + j, body.size() - j, &cp);
        int ch = cp == 0xFFFD ? -1 : cp437_from_unicode(cp);
        if (ch < 0) {
          ch = static_cast<unsigned char>(body[j]);
          n = 1;
        }
        if (body[j] == '\n') ++line;
        if (!add(KsStep{KS_KEY, kb_code_of_char(static_cast<uint8_t>(ch)), 0, 0})) {
          fail(err, err_size, line, "too many steps at", body.substr(j, 1));
          return -1;
        }
        j += static_cast<size_t>(n);
      }
      i = end + 1;
      continue;
    }
    // A bare token: up to white space, or through ')' when it opens a '('.
    size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '(') ++i;
    if (i < s.size() && s[i] == '(') {
      size_t close = s.find(')', i);
      size_t nl = s.find('\n', i);
      if (close == std::string_view::npos || (nl != std::string_view::npos && nl < close)) {
        fail(err, err_size, line, "unclosed parenthesis in",
             s.substr(start, std::min<size_t>(s.size() - start, 60)));
        return -1;
      }
      i = close + 1;
      // Nothing may follow the ')' directly.
      if (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) {
        size_t e = i;
        while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e]))) ++e;
        fail(err, err_size, line, "bad token", s.substr(start, e - start));
        return -1;
      }
    }
    std::string_view tok = s.substr(start, i - start);
    if (tok.size() > static_cast<size_t>(KS_MAX_TOKEN)) {
      fail(err, err_size, line, "token too long", tok);
      return -1;
    }
    size_t paren = tok.find('(');
    KsStep st{};
    if (paren != std::string_view::npos) {
      std::string_view name = tok.substr(0, paren);
      std::string_view inner = tok.substr(paren + 1, tok.size() - paren - 2);
      long v[2] = {0, 0};
      int n = parse_args(inner, v, 2);
      if (ascii_iequal(name, "Key") && n == 1 && v[0] > 0) {
        st = KsStep{KS_KEY, static_cast<int>(v[0]), 0, 0};
      } else if ((ascii_iequal(name, "Click") || ascii_iequal(name, "RightClick")) && n == 2 &&
                 v[0] < 256 && v[1] < 256) {
        st = KsStep{ascii_iequal(name, "Click") ? KS_CLICK : KS_RIGHT_CLICK, 0, static_cast<int>(v[0]),
                    static_cast<int>(v[1])};
      } else {
        fail(err, err_size, line, "bad token", tok);
        return -1;
      }
    } else if (ascii_iequal(tok, "dump")) {
      st = KsStep{KS_DUMP, 0, 0, 0};
    } else if (ascii_iequal(tok, "CapsLock")) {
      st = KsStep{KS_LOCK, static_cast<int>(KB_SHIFT_CAPS_LOCK), 0, 0};
    } else if (ascii_iequal(tok, "ScrollLock")) {
      st = KsStep{KS_LOCK, static_cast<int>(KB_SHIFT_SCROLL_LOCK), 0, 0};
    } else if (ascii_iequal(tok, "NumLock")) {
      st = KsStep{KS_LOCK, static_cast<int>(KB_SHIFT_NUM_LOCK), 0, 0};
    } else {
      int key = key_of(tok);
      if (key <= 0) {
        fail(err, err_size, line, "unknown key", tok);
        return -1;
      }
      st = KsStep{KS_KEY, key, 0, 0};
    }
    if (!add(st)) {
      fail(err, err_size, line, "too many steps at", tok);
      return -1;
    }
  }
  if (!steps.empty()) {
    out->steps = new KsStep[steps.size()];
    std::copy(steps.begin(), steps.end(), out->steps);
  }
  out->count = static_cast<int>(steps.size());
  return 0;
}

void ks_free(KsScript* script) {
  if (!script) return;
  delete[] script->steps;
  script->steps = nullptr;
  script->count = 0;
}
