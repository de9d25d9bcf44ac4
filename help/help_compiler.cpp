// The help compiler: source text in, help file bytes out, with every fault of the
// source reported by its line number.
#include "help/help_compiler.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/kit/help_file.h"

namespace {

struct Ref {
  int line;
  std::string name;
};

struct Compiler {
  std::vector<HelpCategorySource> cats;
  std::vector<int> cat_lines;  // source line of each @category
  std::vector<Ref> refs;
  std::string* errors;
  int count = 0;

  void error(int line, const std::string& message) {
    *errors += std::to_string(line) + ": " + message + "\n";
    ++count;
  }
};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::string expand_tabs(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\t') {
      do out.push_back(' ');
      while (out.size() % 8 != 0);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void drop_trailing_blank_lines(HelpCategorySource* c) {
  while (!c->lines.empty() && trim(c->lines.back()).empty()) c->lines.pop_back();
}

void start_category(Compiler* cc, int line, std::string_view rest) {
  std::string r = trim(rest);
  size_t i = 0;
  while (i < r.size() && r[i] >= '0' && r[i] <= '9') ++i;
  std::string digits = r.substr(0, i);
  std::string name = trim(std::string_view(r).substr(i));
  long number = (digits.empty() || digits.size() > 6) ? -1 : std::strtol(digits.c_str(), nullptr, 10);
  if (i < r.size() && r[i] != ' ' && r[i] != '\t') number = -1;
  if (number < 1 || number > 65535) {
    cc->error(line, std::string("category number must be 1 to 65535: ") + r);
    number = 0;
  }
  if (name.empty()) cc->error(line, "category without a name");
  if (name.size() > static_cast<size_t>(HELP_NAME_SIZE - 1)) {
    cc->error(line, std::string("category name over 29 characters: ") + name);
  }
  for (size_t k = 0; k < cc->cats.size(); ++k) {
    if (number != 0 && cc->cats[k].number == number) {
      cc->error(line, "duplicate category number " + std::to_string(number) + " (first at line " +
                          std::to_string(cc->cat_lines[k]) + ")");
    }
    if (!name.empty() && same_name(cc->cats[k].name, name)) {
      cc->error(line, "duplicate category name " + name + " (first at line " +
                          std::to_string(cc->cat_lines[k]) + ")");
    }
  }
  if (!cc->cats.empty()) drop_trailing_blank_lines(&cc->cats.back());
  HelpCategorySource c;
  c.number = static_cast<uint16_t>(number);
  c.name = name;
  cc->cats.push_back(c);
  cc->cat_lines.push_back(line);
}

void text_line(Compiler* cc, int line, std::string_view raw) {
  std::string text = expand_tabs(raw);
  if (cc->cats.empty()) {
    if (!trim(text).empty()) cc->error(line, "text before the first @category");
    return;
  }
  if (text.size() > static_cast<size_t>(HELP_LINE_LIMIT)) {
    cc->error(line, std::string("line over 79 characters (") + std::to_string(text.size()) + ")");
  }
  if (text.size() >= 2 && text[0] == '*' &&
      (text[1] == 'P' || text[1] == 'p' || text[1] == 'E' || text[1] == 'e')) {
    cc->error(line, std::string("a text line may not begin with ") + text.substr(0, 2));
  }
  // Cross references: ^^ is a caret, ^name^ a reference.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '^') continue;
    if (i + 1 < text.size() && text[i + 1] == '^') {
      ++i;
      continue;
    }
    size_t end = text.find('^', i + 1);
    if (end == std::string::npos) {
      cc->error(line, "unterminated cross reference");
      break;
    }
    cc->refs.push_back(Ref{line, text.substr(i + 1, end - i - 1)});
    i = end;
  }
  cc->cats.back().lines.push_back(text);
}

}  // namespace

int help_compile(const char* source, size_t size, std::vector<uint8_t>* out, std::string* errors) {
  Compiler cc;
  cc.errors = errors;
  std::string_view src(source, size);
  size_t pos = 0;
  int line = 0;
  while (pos < src.size()) {
    size_t nl = src.find('\n', pos);
    if (nl == std::string_view::npos) nl = src.size();
    std::string_view l = src.substr(pos, nl - pos);
    pos = nl + 1;
    ++line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!l.empty() && l[0] == '#') continue;
    if (l.substr(0, 2) == "@@") {
      text_line(&cc, line, l.substr(1));
    } else if (l.substr(0, 9) == "@category" && (l.size() == 9 || l[9] == ' ' || l[9] == '\t')) {
      start_category(&cc, line, l.substr(9));
    } else if (trim(l) == "@page") {
      if (cc.cats.empty()) {
        cc.error(line, "@page before the first @category");
      } else {
        cc.cats.back().lines.push_back("*P");
      }
    } else if (!l.empty() && l[0] == '@') {
      cc.error(line, std::string("unknown directive ") + std::string(l.substr(0, l.find(' '))));
    } else {
      text_line(&cc, line, l);
    }
  }
  if (!cc.cats.empty()) drop_trailing_blank_lines(&cc.cats.back());
  if (cc.cats.empty() && cc.count == 0) cc.error(line, "no @category in the source");
  for (const Ref& r : cc.refs) {
    bool known = false;
    for (const HelpCategorySource& c : cc.cats) known = known || same_name(c.name, r.name);
    if (!known) cc.error(r.line, std::string("cross reference to an unknown category: ") + r.name);
  }
  if (cc.count == 0) *out = help_write_file(cc.cats);
  return cc.count;
}
