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
