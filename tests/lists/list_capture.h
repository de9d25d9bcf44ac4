// Test helpers for the list readers: a sink that records entries and report
// lines as text, and file reading for fixtures.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lists/pcb_reader.h"

struct ListCapture {
  std::vector<std::string> entries;  // "NAME|code|mm-dd-yy|size|description"
  std::vector<std::string> discards;
  std::vector<std::string> logs;
  std::vector<PcbEntry> raw;

  PcbSink sink() {
    return PcbSink{this,
                   [](void* c, PcbEntry* e) {
                     auto* self = static_cast<ListCapture*>(c);
                     char date[16];
                     std::snprintf(date, sizeof date, "%02d-%02d-%02d", e->stamp.month, e->stamp.day,
                                   (e->stamp.year + 80) % 100);
                     self->entries.push_back(std::string(e->name) + "|" + std::to_string(e->stamp.ext_code) + "|" +
                                             date + "|" + std::to_string(e->stamp.size) + "|" + e->description);
                     self->raw.push_back(*e);
                   },
                   [](void* c, const char* line) { static_cast<ListCapture*>(c)->discards.push_back(line); },
                   [](void* c, const char* msg) { static_cast<ListCapture*>(c)->logs.push_back(msg); }, nullptr};
  }
};

inline std::string read_fixture(const std::string& rel) {
  std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/lists/" + rel, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
