// The current data line, as BUFIO read it, and where its quoted fields end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bufio/BUFIO.h"
#include "charset/devchar.h"
#include "charset/word_scan.h"
#include "host/simd.h"

// An index into LineBuffer or OutBuffer; -1 for none or empty.
using Cursor = std::ptrdiff_t;

// The current data line: LineBuffer.length bytes and a NUL behind them.
extern LineStore LineBuffer;

// Where the line in LineBuffer ends: its length, and never past the store, whatever a
// caller left in `length`. Bytes at and past it are no part of the line.
inline Cursor line_end() {
  const std::size_t stored = LineBuffer.bytes.size();
  return static_cast<Cursor>(LineBuffer.length < stored ? LineBuffer.length : stored);
}

// Whether a double quote followed by `after` ends its field: a comma, a NUL, a CR or a
// line feed.
inline bool ends_field(unsigned char after) {
  constexpr uint64_t kEnds =
      (uint64_t{1} << ',') | (uint64_t{1} << '\0') | (uint64_t{1} << '\r') | (uint64_t{1} << '\n');
  return after < 64 && ((kEnds >> after) & 1) != 0;
}

// 1 when the field ends at `pos`: the byte there is a double quote and the byte after it
// is a comma, a NUL, a CR or a line feed. 0 otherwise, and for any `pos` outside the line.
// Inline: the formatters ask it for every byte they step over.
inline int at_field_end(Cursor pos) {
  // Bytes at and past LineBuffer.length are stale or absent; the NUL at bytes[length]
  // is the last one that may be read, as the byte after the line's last byte.
  if (pos < 0 || pos >= line_end()) return 0;
  const unsigned char* line = LineBuffer.bytes.data();
  if (line[pos] != '"') return 0;
  const std::size_t next = static_cast<std::size_t>(pos) + 1;
  const unsigned char after = next < LineBuffer.bytes.size() ? line[next] : 0;
  return ends_field(after) ? 1 : 0;
}

// The first position from `pos` on where the field ends (at_field_end holds), or
// `lineLength` when none comes before it, one byte at a time: the reference that the
// search below is held to.
Cursor find_field_end_bytewise(Cursor pos, Cursor lineLength);

// The same from `at` (0 <= at < stored, stored <= line_end()) on, by memchr.
Cursor find_field_end_from(Cursor at, Cursor stored, Cursor lineLength);

namespace line_detail {

// Most fields are a few bytes: their end is found a block at a time, without the set-up
// of a call to memchr, which takes over after this many bytes.
inline constexpr Cursor kShortField = 32;
inline constexpr Cursor kBlock = 16;

// The offset of the first double quote among the 16 bytes at `p`, or 16.
inline Cursor first_quote_of_16(const unsigned char* p) {
#if LUMARIN_SSE2
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
  return mask == 0 ? kBlock : std::countr_zero(mask);
#else
  if constexpr (std::endian::native == std::endian::little) {
    // A byte that XOR the quote is zero is a quote; the lowest bit of the test is exact.
    for (Cursor word = 0; word < kBlock; word += 8) {
      const uint64_t x = load_word(p + word) ^ (kEveryByte * '"');
      const uint64_t zero = (x - kEveryByte) & ~x & kEveryHighBit;
      if (zero != 0) return word + std::countr_zero(zero) / 8;
    }
    return kBlock;
  }
  Cursor i = 0;
  while (i < kBlock && p[i] != '"') ++i;
  return i;
#endif
}

}  // namespace line_detail

// The same, a block at a time over a field's first bytes. Inline: the typed formatters
// and the exports ask it for every field.
inline Cursor find_field_end(Cursor pos, Cursor lineLength) {
  using namespace line_detail;
  if (pos >= lineLength) return pos;
  const unsigned char* line = LineBuffer.bytes.data();
  const Cursor size = static_cast<Cursor>(LineBuffer.bytes.size());
  // at_field_end holds nowhere at or past the stored line.
  const Cursor stored = lineLength < line_end() ? lineLength : line_end();
  Cursor at = pos > 0 ? pos : 0;
  const Cursor blocksEnd = at + kShortField;
  while (at < stored && at < blocksEnd && at + kBlock <= size) {
    const Cursor quote = first_quote_of_16(line + at);
    at += quote;
    if (quote == kBlock) continue;
    if (at >= stored) return lineLength;
    if (ends_field(at + 1 < size ? line[at + 1] : 0)) return at;
    ++at;
  }
  if (at >= stored) return lineLength;
  return find_field_end_from(at, stored, lineLength);
}

// Converts the organizer character whose lead byte stands at LineBuffer[pos] in place, as
// device_char_in_place does; a pos outside the line is left alone.
inline void map_device_char(Cursor pos) {
  const Cursor end = line_end();
  if (pos < 0 || pos >= end) return;
  device_char_in_place(LineBuffer.bytes.data() + pos, end - pos);
}
// The same by the rules themselves (device_char_in_place_by_rules).
inline void map_device_char_by_rules(Cursor pos) {
  const Cursor end = line_end();
  if (pos < 0 || pos >= end) return;
  device_char_in_place_by_rules(LineBuffer.bytes.data() + pos, end - pos);
}
