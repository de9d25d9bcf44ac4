#include "app/core/runstate.h"

#include <cstring>

int run_mode = RUN_INTERACTIVE;
char search_words[SEARCH_WORD_COUNT][SEARCH_WORD_SIZE];
char* source_table[SOURCE_TABLE_SIZE];
uint16_t active_sources = 0;
uint8_t area_label_copy[AREA_LABEL_BYTES];
char prompt_env[PROMPT_ENV_SIZE];
const char* comspec = nullptr;
uint8_t status_row = 24;
uint8_t list_bottom_row = 18;
uint8_t video_changed = 0;
uint8_t start_attribute = 7;
uint16_t tag_count = 0;
uint16_t conference_number = 0;

void runstate_clear() {
  run_mode = RUN_INTERACTIVE;
  std::memset(search_words, 0, sizeof search_words);
  active_sources = 0;
  tag_count = 0;
  conference_number = 0;
}

void build_source_table(char (*names)[9]) {
  // Writable: the batch modes strip trailing blanks from the entries in place.
  static char kUnknown[] = "UNKNOWN ";
  for (auto& e : source_table) e = nullptr;
  source_table[0] = kUnknown;
  for (int i = 0; i < 15; ++i) {
    if (names[i][0] == '\0') break;
    source_table[i + 1] = names[i];
  }
}

int board_names(const char* (&items)[SOURCE_TABLE_SIZE]) {
  int count = 0;
  while (count + 1 < SOURCE_TABLE_SIZE && source_table[count + 1]) {
    items[count] = source_table[count + 1];
    ++count;
  }
  return count;
}
