// Fuzzes the search's raw scan of a record file. The input is a word (its length
// in the first byte, 2 to 19, then its bytes) and a record area; the area is laid
// after the file table's header and repeated until the file passes two blocks,
// so that records meet the block boundaries. Nothing may crash, read outside the
// buffer or loop, and the records reported must lie in the area, each once, in
// file order.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lists/record_scan.h"

namespace {

struct Fake {
  std::vector<uint8_t> file;
  uint32_t last = 0;
  bool any = false;
};

size_t read_at(void* context, uint32_t offset, uint8_t* buf, size_t count) {
  auto* f = static_cast<Fake*>(context);
  if (offset >= f->file.size()) return 0;
  size_t n = f->file.size() - offset;
  if (n > count) n = count;
  std::memcpy(buf, f->file.data() + offset, n);
  return n;
}

int found(void* context, const ScanRecord& rec) {
  auto* f = static_cast<Fake*>(context);
  if (rec.address < 44 || rec.address >= f->file.size()) std::abort();
  if (f->any && rec.address <= f->last) std::abort();
  f->any = true;
  f->last = rec.address;
  (void)std::strlen(rec.description);
  (void)std::strlen(rec.filename);
  (void)std::strlen(rec.stamp);
  (void)std::strlen(rec.sources);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  size_t m = data[0] % 18 + 2;
  if (size < 1 + m + 1) return 0;
  char word[SEARCH_WORD_MAX + 1] = {};
  for (size_t i = 0; i < m; ++i) word[i] = data[1 + i] ? static_cast<char>(data[1 + i]) : 'x';
  SkipTable table;
  if (build_skip_table(word, &table) == 0) return 0;
  const uint8_t* area = data + 1 + m;
  const size_t area_size = size - 1 - m;

  Fake f;
  static const char kNames[] = "description\0filename\0Version 1.0 ID\0bbs";
  f.file = {40, 0, 4, 0};
  f.file.insert(f.file.end(), kNames, kNames + 40);
  while (f.file.size() < 2 * size_t{SCAN_BLOCK} + 1000) f.file.insert(f.file.end(), area, area + area_size);

  std::vector<uint8_t> buffer(SCAN_BUFFER);
  scan_record_file(buffer.data(), 44, static_cast<uint32_t>(f.file.size()), table, read_at, nullptr, found, &f);
  return 0;
}
