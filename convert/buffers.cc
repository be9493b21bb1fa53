#include "convert/buffers.h"

#include <algorithm>
#include <cstddef>

LineStore LineBuffer;
OutStore OutBuffer;

void out_grow(Cursor index) {
  if (index < 0) return;
  const std::size_t needed = static_cast<std::size_t>(index) + 1;
  std::vector<unsigned char>& bytes = OutBuffer.bytes;
  if (needed <= bytes.size()) return;
  // Doubling keeps the appends of a long record linear; the store is reused afterwards.
  bytes.resize(std::max({needed, bytes.size() * 2, kOutInitialSize}));
}

void out_trim(Cursor& outIndex) {
  constexpr unsigned char kLastBlank = 0x20;  // this byte and all below are trimmed
  while (outIndex >= 0 && OutBuffer.bytes[static_cast<std::size_t>(outIndex)] <= kLastBlank) {
    --outIndex;
  }
}

int at_field_end(Cursor pos) {
  // Bytes at and past LineBuffer.length are stale or absent; the NUL at bytes[length]
  // is the last one that may be read, as the byte after the line's last byte.
  const std::size_t lineEnd = std::min(LineBuffer.length, LineBuffer.bytes.size());
  if (pos < 0 || static_cast<std::size_t>(pos) >= lineEnd) return 0;
  if (LineBuffer.bytes[static_cast<std::size_t>(pos)] != '"') return 0;
  const std::size_t next = static_cast<std::size_t>(pos) + 1;
  const unsigned char after = next < LineBuffer.bytes.size() ? LineBuffer.bytes[next] : 0;
  return (after == ',' || after == '\0' || after == '\r' || after == '\n') ? 1 : 0;
}
