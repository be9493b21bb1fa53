#include "record/line.h"

#include <algorithm>
#include <cstring>

LineStore LineBuffer;

Cursor find_field_end(Cursor pos, Cursor lineLength) {
  if (pos >= lineLength) return pos;
  const unsigned char* line = LineBuffer.bytes.data();
  // at_field_end holds nowhere at or past the stored line.
  const Cursor stored = std::min(
      lineLength, static_cast<Cursor>(std::min(LineBuffer.length, LineBuffer.bytes.size())));
  Cursor at = std::max<Cursor>(pos, 0);
  while (at < stored) {
    const void* quote = std::memchr(line + at, '"', static_cast<std::size_t>(stored - at));
    if (quote == nullptr) break;
    at = static_cast<const unsigned char*>(quote) - line;
    if (at_field_end(at)) return at;
    ++at;
  }
  return lineLength;
}
