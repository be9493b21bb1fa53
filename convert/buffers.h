// The two process-wide buffers of the conversion engine and the small operations that
// every formatter uses on them.
//
// LineBuffer holds the current data line; OutBuffer assembles the current record's text.
// OutBuffer is written through a write index that names the last byte written (-1 while
// empty): every append first adds 1 to it and then stores the byte. OutBuffer grows as
// needed, so a record's text of any length is kept whole.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "bufio/BUFIO.h"

// An index into LineBuffer or OutBuffer; -1 for none or empty.
using Cursor = std::ptrdiff_t;

inline constexpr std::size_t kOutInitialSize = 6000;  // bytes

// The current data line: LineBuffer.length bytes and a NUL behind them.
extern LineStore LineBuffer;

// Where the line in LineBuffer ends: its length, and never past the store, whatever a
// caller left in `length`. Bytes at and past it are no part of the line.
inline Cursor line_end() {
  const std::size_t stored = LineBuffer.bytes.size();
  return static_cast<Cursor>(LineBuffer.length < stored ? LineBuffer.length : stored);
}

struct OutStore {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kOutInitialSize);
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

// Appends a line feed.
inline void out_newline(Cursor& outIndex) {
  out_append(outIndex, 0x0A);
}

// Moves the write index back over trailing bytes of value 0x20 or less; stops on the last
// byte above 0x20, or at -1.
void out_trim(Cursor& outIndex);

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
  return (after == ',' || after == '\0' || after == '\r' || after == '\n') ? 1 : 0;
}

// The first position from `pos` on where the field ends (at_field_end holds), or
// `lineLength` when none comes before it. Only a double quote can end a field, so the
// quotes are searched for, not every byte tested.
Cursor find_field_end(Cursor pos, Cursor lineLength);
