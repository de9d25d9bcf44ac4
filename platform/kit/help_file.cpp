// The help file: reading the index and a category's text from the file's bytes,
// and writing a whole file for the help compiler.
#include "platform/kit/help_file.h"

#include <cstdio>
#include <cstring>

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool same_name(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == 0 && *b == 0;
}

// Reads one line piece at *pos: up to and including LF, or 79 characters. A piece
// cut at the limit that is followed directly by its line end takes that line end
// too, so that a line of exactly 79 characters reads as one line. Line-end
// characters are removed from the result. Returns false at the end of the data.
bool read_piece(const uint8_t* data, size_t size, size_t* pos, std::string* piece) {
  piece->clear();
  if (*pos >= size) return false;
  size_t p = *pos;
  bool ended = false;
  while (p < size && piece->size() < static_cast<size_t>(HELP_LINE_LIMIT)) {
    char c = static_cast<char>(data[p++]);
    if (c == '\n') {
      ended = true;
      break;
    }
    piece->push_back(c);
  }
  if (!ended && piece->size() == static_cast<size_t>(HELP_LINE_LIMIT)) {
    if (p < size && data[p] == '\n') {
      ++p;
    } else if (p + 1 < size && data[p] == '\r' && data[p + 1] == '\n') {
      p += 2;
    }
  }
  while (!piece->empty() && (piece->back() == '\r' || piece->back() == '\n')) piece->pop_back();
  *pos = p;
  return true;
}

}  // namespace

int help_read_index(const uint8_t* data, size_t size, std::vector<HelpIndexEntry>* index) {
  index->clear();
  size_t pos = 0;
  std::string first;
  if (!read_piece(data, size, &pos, &first)) return HELP_NOT_HELP_FILE;
  if (first.size() < 2 || first[0] != '*' || (first[1] != 'I' && first[1] != 'i')) {
    return HELP_NOT_HELP_FILE;
  }
  while (pos + HELP_RECORD_SIZE <= size) {
    const uint8_t* r = data + pos;
    HelpIndexEntry e{};
    e.offset = get32(r + 2 + HELP_NAME_SIZE);
    if (e.offset == HELP_INDEX_END) break;
    e.number = get16(r);
    std::memcpy(e.name, r + 2, HELP_NAME_SIZE - 1);
    e.name[HELP_NAME_SIZE - 1] = 0;
    index->push_back(e);
    pos += HELP_RECORD_SIZE;
  }
  return HELP_OK;
}

const HelpIndexEntry* help_find(const std::vector<HelpIndexEntry>& index, int number,
                                const char* name) {
  for (const HelpIndexEntry& e : index) {
    if (name == nullptr ? e.number == number : same_name(e.name, name)) return &e;
  }
  return nullptr;
}

std::string help_parse_line(const std::string& stored, int line, std::vector<HelpXref>* xrefs) {
  std::string shown;
  size_t i = 0;
  while (i < stored.size()) {
    char c = stored[i];
    if (c != '^') {
      shown.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < stored.size() && stored[i + 1] == '^') {
      shown.push_back('^');
      i += 2;
      continue;
    }
    size_t start = i + 1;
    size_t end = stored.find('^', start);
    if (end == std::string::npos) end = stored.size();
    std::string name = stored.substr(start, end - start);
    if (!name.empty() && xrefs != nullptr && xrefs->size() < static_cast<size_t>(HELP_MAX_XREFS)) {
      xrefs->push_back(HelpXref{line, static_cast<int>(shown.size()),
                                static_cast<int>(name.size()), name});
    }
    shown += name;
    i = (end < stored.size()) ? end + 1 : end;
  }
  return shown;
}

int help_read_text(const uint8_t* data, size_t size, uint32_t offset, HelpText* text) {
  text->pages.clear();
  if (offset > size) return HELP_BAD_OFFSET;
  text->pages.emplace_back();
  size_t pos = offset;
  std::string piece;
  int total = 0;
  while (total < HELP_MAX_LINES && read_piece(data, size, &pos, &piece)) {
    if (piece.size() >= 2 && piece[0] == '*' && piece[1] == 'E') break;
    if (piece.size() >= 2 && piece[0] == '*' && piece[1] == 'P') {
      text->pages.emplace_back();
      continue;
    }
    HelpPage& page = text->pages.back();
    int line = static_cast<int>(page.lines.size());
    page.lines.push_back(help_parse_line(piece, line, &page.xrefs));
    ++total;
  }
  return HELP_OK;
}

std::vector<uint8_t> help_write_file(const std::vector<HelpCategorySource>& categories) {
  std::vector<uint8_t> out;
  const char head[] = "*I\r\n";
  out.insert(out.end(), head, head + 4);
  size_t index_at = out.size();
  out.resize(out.size() + HELP_RECORD_SIZE * (categories.size() + 1), 0);
  std::vector<uint32_t> offsets;
  for (const HelpCategorySource& c : categories) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    for (const std::string& l : c.lines) {
      out.insert(out.end(), l.begin(), l.end());
      out.push_back('\r');
      out.push_back('\n');
    }
    const char end[] = "*E\r\n";
    out.insert(out.end(), end, end + 4);
  }
  std::vector<uint8_t> index;
  for (size_t i = 0; i < categories.size(); ++i) {
    put16(&index, categories[i].number);
    char name[HELP_NAME_SIZE] = {};
    std::snprintf(name, sizeof name, "%s", categories[i].name.c_str());
    index.insert(index.end(), name, name + HELP_NAME_SIZE);
    put32(&index, offsets[i]);
  }
  put16(&index, 0);
  index.insert(index.end(), HELP_NAME_SIZE, 0);
  put32(&index, HELP_INDEX_END);
  std::memcpy(out.data() + index_at, index.data(), index.size());
  return out;
}
