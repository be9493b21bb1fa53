#include "layout/out_buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

OutStore OutBuffer;

void out_grow(Cursor index) {
  if (index < 0) return;
  const std::size_t needed = static_cast<std::size_t>(index) + 1;
  std::vector<unsigned char>& bytes = OutBuffer.bytes;
  if (needed <= bytes.size()) return;
  // The capacity doubles by itself, which keeps the appends of a long record linear; the
  // size grows by at most kOutGrowStep past what is needed, so that the slack of a long
  // record's store is never written (zeroed) and costs no memory. The store is reused.
  constexpr std::size_t kOutGrowStep = 64 * 1024;
  bytes.resize(
      std::max({needed, std::min(bytes.size() * 2, needed + kOutGrowStep), kOutInitialSize}));
}

void out_reserve(std::size_t lineBytes) {
  // A record's text is about as long as its line, plus a line feed and an indentation for
  // every wrap. Capacity that is never written costs no memory.
  const std::size_t expected = lineBytes + lineBytes / 4 + kOutInitialSize;
  std::vector<unsigned char>& bytes = OutBuffer.bytes;
  if (bytes.capacity() < expected) bytes.reserve(std::max(expected, bytes.capacity() * 2));
}

void out_trim(Cursor& outIndex) {
  constexpr unsigned char kLastBlank = 0x20;  // this byte and all below are trimmed
  while (outIndex >= 0 && OutBuffer.bytes[static_cast<std::size_t>(outIndex)] <= kLastBlank) {
    --outIndex;
  }
}
