// OutBuffer, where the layout assembles the current record's text, and the small
// operations that every formatter uses on it.
//
// OutBuffer is written through a write index that names the last byte written (-1 while
// empty): every append first adds 1 to it and then stores the byte. OutBuffer grows as
// needed, so a record's text of any length is kept whole.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/simd.h"
#include "record/line.h"

inline constexpr std::size_t kOutInitialSize = 6000;  // bytes

// How a line ends in OutBuffer: its first and second byte, and in bits 16 on how many of
// the two are text. LF (UTF-8 text, and the formatters' tests), or CR LF as the Shift-JIS
// text file stores it, so that the text goes to the file as it is.
inline constexpr uint32_t kLineEndLf = 0x0Au | 1u << 16;
inline constexpr uint32_t kLineEndCrLf = 0x0Du | 0x0Au << 8 | 2u << 16;

struct OutStore {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kOutInitialSize);
  uint32_t lineEnd = kLineEndLf;
};
// The current record's text, bytes[0] to bytes[write index].
extern OutStore OutBuffer;

// Makes OutBuffer hold at least index + 1 bytes (amortised doubling).
void out_grow(Cursor index);

// Makes room, without writing it, for a record's text made from a line of `lineBytes`,
// so that the text of a long line grows without being copied on the way.
void out_reserve(std::size_t lineBytes);

// Adds 1 to the write index and stores `byte` there.
inline void out_append(Cursor& outIndex, unsigned char byte) {
  ++outIndex;
  if (static_cast<std::size_t>(outIndex) >= OutBuffer.bytes.size()) out_grow(outIndex);
  OutBuffer.bytes[static_cast<std::size_t>(outIndex)] = byte;
}

// Appends `count` bytes (from outside OutBuffer) as that many single appends would.
inline void out_append(Cursor& outIndex, const unsigned char* bytes, Cursor count) {
  if (count <= 0) return;
  const Cursor last = outIndex + count;
  if (static_cast<std::size_t>(last) >= OutBuffer.bytes.size()) out_grow(last);
  std::memcpy(OutBuffer.bytes.data() + (outIndex + 1), bytes, static_cast<std::size_t>(count));
  outIndex = last;
}

// Appends the `count` bytes of LineBuffer from `pos` as out_append would. A run of up to
// 64 bytes goes as 16-byte copies where both stores hold 64 bytes from there (what it
// writes past the run is no part of the text) instead of a call.
inline void out_append_line(Cursor& outIndex, Cursor pos, Cursor count) {
  constexpr Cursor kShort = 64;
  const unsigned char* from = LineBuffer.bytes.data() + pos;
  if (count <= 0) return;
  if (count <= kShort && static_cast<std::size_t>(pos + kShort) <= LineBuffer.bytes.size() &&
      static_cast<std::size_t>(outIndex + 1 + kShort) <= OutBuffer.bytes.size()) {
    unsigned char* to = OutBuffer.bytes.data() + (outIndex + 1);
    for (Cursor i = 0; i < count; i += 16) std::memcpy(to + i, from + i, 16);
    outIndex += count;
    return;
  }
  out_append(outIndex, from, count);
}

// Appends the bytes of `text` before its first NUL, `limit` at most, as out_append would:
// the reference for out_append_text.
inline void out_append_text_plain(Cursor& outIndex, const char* text, Cursor limit) {
  out_append(outIndex, reinterpret_cast<const unsigned char*>(text),
             static_cast<Cursor>(strnlen(text, static_cast<std::size_t>(limit))));
}

// The same where `text` may be read for 16 bytes. A text shorter than that (a tag, mostly)
// goes as one 16-byte copy where the store holds 16 bytes from the write index on (what it
// writes past the text is no part of it) instead of a search and a call.
inline void out_append_text(Cursor& outIndex, const char* text, Cursor limit) {
#if LUMARIN_SSE2
  constexpr Cursor kBlock = 16;
  if (limit >= kBlock &&
      static_cast<std::size_t>(outIndex + 1 + kBlock) <= OutBuffer.bytes.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const auto nul =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    if (nul != 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(OutBuffer.bytes.data() + (outIndex + 1)), v);
      outIndex += std::countr_zero(nul);
      return;
    }
  }
#endif
  out_append_text_plain(outIndex, text, limit);
}

// Appends `count` copies of `byte` (none when count <= 0) as that many single appends
// would, with one bounds check: indentations are written a run at a time.
inline void out_fill(Cursor& outIndex, unsigned char byte, Cursor count) {
  if (count <= 0) return;
  const Cursor last = outIndex + count;
  // Most indentations are a few bytes: one 16-byte store where the store has room for it
  // (what it writes past `last` is no part of the text) instead of a call.
  constexpr Cursor kBlock = 16;
  if (count <= kBlock && static_cast<std::size_t>(outIndex + kBlock) < OutBuffer.bytes.size()) {
    unsigned char block[kBlock];
    std::memset(block, byte, sizeof block);
    std::memcpy(OutBuffer.bytes.data() + (outIndex + 1), block, sizeof block);
  } else {
    if (static_cast<std::size_t>(last) >= OutBuffer.bytes.size()) out_grow(last);
    std::memset(OutBuffer.bytes.data() + (outIndex + 1), byte, static_cast<std::size_t>(count));
  }
  outIndex = last;
}

// Takes the `count` bytes from `at` out of the text (at + count - 1 <= the write index),
// the bytes behind them moving back.
inline void out_remove(Cursor& outIndex, Cursor at, Cursor count) {
  unsigned char* bytes = OutBuffer.bytes.data();
  std::memmove(bytes + at, bytes + at + count, static_cast<std::size_t>(outIndex + 1 - at - count));
  outIndex -= count;
}

// Appends the line end `end` (kLineEndLf or kLineEndCrLf). Both bytes are stored, without
// a branch: after a LF the second is no part of the text.
inline void out_newline(Cursor& outIndex, uint32_t end) {
  if (static_cast<std::size_t>(outIndex + 2) >= OutBuffer.bytes.size()) out_grow(outIndex + 2);
  unsigned char* const to = OutBuffer.bytes.data() + (outIndex + 1);
  to[0] = static_cast<unsigned char>(end);
  to[1] = static_cast<unsigned char>(end >> 8);
  outIndex += static_cast<Cursor>(end >> 16);
}

// Appends a line end as OutBuffer.lineEnd has it.
inline void out_newline(Cursor& outIndex) {
  out_newline(outIndex, OutBuffer.lineEnd);
}

// Appends `count` bytes taken from the line as they stand, a byte at a time, as out_append
// would, except that a line feed among them (the line's own, in a field that runs to the
// line's end) goes out as a line end. For the few bytes of a date or time that reach the
// line's end.
inline void out_append_field_bytes(Cursor& outIndex, const unsigned char* bytes, Cursor count) {
  for (Cursor i = 0; i < count; ++i) {
    if (bytes[i] == 0x0A) {
      out_newline(outIndex);
    } else {
      out_append(outIndex, bytes[i]);
    }
  }
}

// Moves the write index back over trailing bytes of value 0x20 or less; stops on the last
// byte above 0x20, or at -1.
void out_trim(Cursor& outIndex);
