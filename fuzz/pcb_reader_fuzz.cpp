// Fuzzes the PCBoard-layout list reader: any bytes are read to the end, every
// entry handed on fits its buffers and normalises within them.
#include <cstdlib>
#include <cstring>

#include "lists/description.h"
#include "lists/pcb_reader.h"

namespace {

void submit(void*, PcbEntry* e) {
  if (strnlen(e->description, PCB_DESC_SIZE) >= PCB_DESC_SIZE) std::abort();
  if (strnlen(e->name, PCB_NAME_SIZE) >= PCB_NAME_SIZE) std::abort();
  DescriptionWords words{};
  const char exclude[DESC_EXCLUDE_WORDS][DESC_WORD_SIZE] = {"\"a \"", "b"};
  const char pairs[DESC_WORD_PAIRS][2][DESC_WORD_SIZE] = {{"c", "d"}};
  build_description_words(exclude, nullptr, pairs, &words);
  int code = normalize_description(e->description, sizeof e->description, &words, false);
  if (code < 0 || code > DESC_SKIP_PAIR_BASE + 2 * DESC_WORD_PAIRS) std::abort();
}

void line(void*, const char* text) {
  if (std::strlen(text) > 4 * PCB_DESC_SIZE) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PcbOptions options{};
  options.exclude_year = size > 0 ? data[0] % 20 : 0;
  std::strcpy(options.skip_extensions[0], "GIF");
  PcbSink sink{nullptr, submit, line, line, nullptr};
  PcbCounts counts{};
  pcb_read_buffer(reinterpret_cast<const char*>(data), size, &options, &sink, &counts);
  return 0;
}
