#include "lists/record_scan.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The bytes a blank at the end of the word also stands for.
constexpr char kWordEnds[] = ",.!?/'\"-";

uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

int16_t length_word(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Where the walk stands in the block.
struct Walk {
  const uint8_t* block;
  size_t length;
  bool last;
  // The block at `at`: its length word and its total size (length word included).
  // Returns false when the length word is not in the buffer.
  bool header(size_t at, int16_t* l, size_t* total) const {
    if (at + 2 > length) return false;
    *l = length_word(block + at);
    *total = 2 + static_cast<size_t>(*l < 0 ? -static_cast<int>(*l) : *l);
    return true;
  }
};

// A length the engine never writes: the end of the records.
bool damaged(int16_t l) { return l == 0 || l == INT16_MIN; }

}  // namespace

bool ends_word(uint8_t c) { return c == ' ' || c == 0 || std::strchr(kWordEnds, c) != nullptr; }

int build_skip_table(const char* word, SkipTable* t) {
  std::memset(t, 0, sizeof *t);
  size_t m = word ? std::strlen(word) : 0;
  if (m > SEARCH_WORD_MAX) m = SEARCH_WORD_MAX;
  if (m < 2) return 0;
  t->length = static_cast<uint8_t>(m);
  for (size_t i = 0; i < m; ++i) t->word[i] = static_cast<char>(scan_lower(static_cast<uint8_t>(word[i])));
  std::memset(t->skip, static_cast<int>(m), sizeof t->skip);
  for (size_t i = 0; i < m; ++i) {
    const uint8_t c = static_cast<uint8_t>(t->word[i]);
    const uint8_t s = static_cast<uint8_t>(m - i - 1);
    t->skip[c] = s;
    t->skip[upper(c)] = s;
    if (c == ' ') {
      for (const char* e = kWordEnds; *e; ++e) t->skip[static_cast<uint8_t>(*e)] = s;
      t->skip[0] = s;
    }
  }
  return static_cast<int>(m);
}

namespace {

// The windows whose bytes compare equal, lower-cased, over the first m - 1
// positions and whose last byte has the skip 0: a hit. Both searches below give
// exactly these windows, the first one found first.
bool window_matches(const uint8_t* window, const SkipTable& t) {
  const size_t m = t.length;
  const uint8_t* w = reinterpret_cast<const uint8_t*>(t.word);
  size_t k = 0;
  while (k < m - 1 && scan_lower(window[k]) == w[k]) ++k;
  return k == m - 1 && t.skip[window[m - 1]] == 0;
}

// The skip-table search from the window ending at `i`.
long horspool_from(const uint8_t* block, size_t length, size_t i, const SkipTable& t) {
  const size_t m = t.length;
  const uint8_t* skip = t.skip;
  for (;;) {
    // Skip along until the byte under the window's end has the skip 0.
    uint8_t s;
    while (i + 3 * SEARCH_WORD_MAX < length) {
      s = skip[block[i]];
      if (!s) break;
      i += s;
      s = skip[block[i]];
      if (!s) break;
      i += s;
      s = skip[block[i]];
      if (!s) break;
      i += s;
    }
    while (i < length && (s = skip[block[i]]) != 0) i += s;
    if (i >= length) return -1;
    const size_t start = i - (m - 1);
    if (window_matches(block + start, t)) return static_cast<long>(start);
    ++i;
  }
}

#if defined(__SSE2__)
// Sixteen windows at a time: the candidates of the skip-table search are the
// windows whose last byte has the skip 0, and of those only the ones whose first
// byte matches are compared further. The bytes with the skip 0 are the word's last
// character in both cases (with a final blank also , . ! ? / ' " - and the NUL);
// the first byte matches as itself or, for a letter, in upper case. The windows
// found, and their order, are those of the skip-table search.
long sixteen_at_a_time(const uint8_t* block, size_t length, const SkipTable& t, size_t* resume) {
  const size_t m = t.length;
  const uint8_t first = static_cast<uint8_t>(t.word[0]);
  const uint8_t last = static_cast<uint8_t>(t.word[m - 1]);
  std::array<uint8_t, 12> ends{};
  size_t n_ends = 0;
  ends[n_ends++] = last;
  ends[n_ends++] = upper(last);
  if (last == ' ') {
    for (const char* e = kWordEnds; *e; ++e) ends[n_ends++] = static_cast<uint8_t>(*e);
    ends[n_ends++] = 0;
  }
  const __m128i f1 = _mm_set1_epi8(static_cast<char>(first));
  const __m128i f2 = _mm_set1_epi8(static_cast<char>(upper(first)));
  __m128i e[12];
  for (size_t k = 0; k < n_ends; ++k) e[k] = _mm_set1_epi8(static_cast<char>(ends[k]));
  size_t i = 0;  // the first window of the sixteen
  for (; i + (m - 1) + 16 <= length; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + m - 1));
    __m128i lastm = _mm_or_si128(_mm_cmpeq_epi8(b, e[0]), _mm_cmpeq_epi8(b, e[1]));
    for (size_t k = 2; k < n_ends; ++k) lastm = _mm_or_si128(lastm, _mm_cmpeq_epi8(b, e[k]));
    const __m128i firstm = _mm_or_si128(_mm_cmpeq_epi8(a, f1), _mm_cmpeq_epi8(a, f2));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(firstm, lastm)));
    while (bits) {
      const size_t j = static_cast<size_t>(__builtin_ctz(bits));
      if (window_matches(block + i + j, t)) return static_cast<long>(i + j);
      bits &= bits - 1;
    }
  }
  *resume = i;  // the windows from here on are left to the skip-table search
  return -1;
}
#endif

}  // namespace

long find_word_fast(const uint8_t* block, size_t length, const SkipTable& t) {
  const size_t m = t.length;
  if (m < 2 || length < m) return -1;
  size_t from = 0;
#if defined(__SSE2__)
  if (long h = sixteen_at_a_time(block, length, t, &from); h >= 0) return h;
#endif
  return horspool_from(block, length, from + m - 1, t);
}

long find_word_horspool(const uint8_t* block, size_t length, const SkipTable& t) {
  const size_t m = t.length;
  if (m < 2 || length < m) return -1;
  return horspool_from(block, length, m - 1, t);
}

bool word_at(const char* text, size_t length, size_t pos, const SkipTable& t) {
  const size_t m = t.length;
  if (m < 2 || pos + m > length + 1) return false;
  for (size_t k = 0; k + 1 < m; ++k)
    if (pos + k >= length || scan_lower(static_cast<uint8_t>(text[pos + k])) != static_cast<uint8_t>(t.word[k]))
      return false;
  const size_t e = pos + m - 1;
  const uint8_t c = e < length ? static_cast<uint8_t>(text[e]) : 0;
  return t.skip[c] == 0;
}

BlockResult scan_block(const uint8_t* block, size_t length, bool last, uint32_t base, const SkipTable& table,
                       ScanRecordFn fn, void* context) {
  BlockResult r{base, true, false};
  if (length > SCAN_BLOCK) length = SCAN_BLOCK;
  const Walk walk{block, length, last};
  const size_t limit = last || length < size_t{SCAN_SEARCHED} ? length : size_t{SCAN_SEARCHED};
  // A record's data decoded as the engine decodes it: its bytes and a NUL.
  static std::array<char, 32768 + 2> decoded;

  size_t cur = 0;   // the block the walk stands on (a record boundary)
  size_t from = 0;  // where the search goes on
  int16_t l = 0;
  size_t total = 0;
  while (from < limit) {
    const long h = find_word_fast(block + from, limit - from, table);
    if (h < 0) break;
    const size_t p = from + static_cast<size_t>(h);
    // On to the block that holds the hit.
    for (;;) {
      if (!walk.header(cur, &l, &total)) {
        if (last || cur == 0) return r;  // a length word cut by the end of the file
        r.next = base + static_cast<uint32_t>(cur);
        r.done = false;
        return r;
      }
      if (damaged(l)) return r;
      if (cur + total > p) break;
      cur += total;
    }
    if (cur + total > length) {
      // The block runs past the buffer: past the end of the file, or it is read
      // again whole at the start of the next block.
      if (last || cur == 0) return r;
      r.next = base + static_cast<uint32_t>(cur);
      r.done = false;
      return r;
    }
    const size_t data = cur + 2;
    const size_t end = cur + total;
    if (l < 0) {  // a free block
      from = cur = end;
      continue;
    }
    if (p < data) {  // in the length word
      from = p + 1;
      continue;
    }
    // The description and the file name: up to the second NUL of the data.
    const uint8_t* d = block + data;
    const size_t n = end - data;
    const void* nul1 = std::memchr(d, 0, n);
    size_t name_end = n;
    if (nul1) {
      const size_t after = static_cast<size_t>(static_cast<const uint8_t*>(nul1) - d) + 1;
      const void* nul2 = after < n ? std::memchr(d + after, 0, n - after) : nullptr;
      name_end = nul2 ? static_cast<size_t>(static_cast<const uint8_t*>(nul2) - d) : n;
    }
    if (p - data >= name_end || d[0] == 7) {  // in the packed fields or slack, or being rewritten
      from = cur = end;
      continue;
    }
    std::memcpy(decoded.data(), d, n);
    decoded[n] = '\0';
    const char* fields[4] = {"", "", "", ""};
    size_t at = 0;
    for (int f = 0; f < 4 && at < n; ++f) {
      fields[f] = decoded.data() + at;
      at += std::strlen(decoded.data() + at) + 1;
    }
    const ScanRecord rec{base + static_cast<uint32_t>(cur), fields[0], fields[1], fields[2], fields[3]};
    from = cur = end;
    if (fn && fn(context, rec) != 0) {
      r.stopped = true;
      return r;
    }
  }
  if (last) return r;
  // The next block starts at the block that holds the first byte not searched.
  for (;;) {
    if (!walk.header(cur, &l, &total)) break;
    if (damaged(l)) return r;
    if (cur + total > limit) break;
    cur += total;
  }
  if (cur == 0) return r;
  r.next = base + static_cast<uint32_t>(cur);
  r.done = false;
  return r;
}

int scan_record_file(uint8_t* buffer, uint32_t first, uint32_t size, const SkipTable& table, ScanReadFn read,
                     ScanBlockFn before_block, ScanRecordFn fn, void* context) {
  uint32_t pos = first;
  while (pos < size) {
    if (before_block && before_block(context, pos) != 0) return 1;
    size_t len = read(context, pos, buffer, SCAN_BLOCK);
    if (len == 0) break;
    if (len > size_t{SCAN_BLOCK}) len = SCAN_BLOCK;
    buffer[len] = 0;
    const bool last = len < size_t{SCAN_BLOCK} || pos + len >= size;
    const BlockResult r = scan_block(buffer, len, last, pos, table, fn, context);
    if (r.stopped) return 1;
    if (r.done || r.next <= pos) break;
    pos = r.next;
  }
  return 0;
}
