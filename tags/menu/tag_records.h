// What every command of the Tags menu starts from: the names of the tag set, the
// file-table record ("bbsfiles") of a tagged name, and the choice of one of the
// configured sources 1 to 15 (the commands that write a file for a board).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tables/values.h"

// A record of the file table: "description", "filename", "Version 1.0 ID" (the
// file stamp), "bbs" (the source set), as stored and decoded.
struct TaggedRecord {
  std::string description;
  std::string name;        // stored name (without its extension when it has a code)
  std::string stamp_text;  // packed
  std::string set_text;    // packed
  FileStamp stamp{};
  uint16_t set = 0;
  std::string full_name() const;  // the name with its extension rebuilt
};

// The names of the tag set in slot order. A copy: the commands take names out of
// the set while they walk it.
std::vector<std::string> tagged_names();

// Finds the stored name in "bbsfiles" (exactly) and reads its record; the index
// then stands on it. False when the table is not open or does not hold the name.
bool read_tagged_record(const std::string& stored_name, TaggedRecord* out);

// The source pick list "Select BBS" (screen rows 7-16, columns 26-55) of the
// configured sources 1 to 15, in the pick colours. Returns the source number, or
// -1 for Esc (or when no source is configured).
int choose_board();

// A source's name with its trailing blanks removed.
std::string board_name(int source);
