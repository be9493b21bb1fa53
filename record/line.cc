#include "record/line.h"

#include <algorithm>
#include <cstring>

LineStore LineBuffer;

Cursor find_field_end_bytewise(Cursor pos, Cursor lineLength) {
  if (pos >= lineLength) return pos;
  for (Cursor at = std::max<Cursor>(pos, 0); at < lineLength; ++at) {
    if (at_field_end(at)) return at;
  }
  return lineLength;
}

// Only a double quote can end a field, so the quotes are searched for, not every byte
// tested.
Cursor find_field_end_from(Cursor at, Cursor stored, Cursor lineLength) {
  const unsigned char* line = LineBuffer.bytes.data();
  while (at < stored) {
    const void* quote = std::memchr(line + at, '"', static_cast<std::size_t>(stored - at));
    if (quote == nullptr) break;
    at = static_cast<const unsigned char*>(quote) - line;
    if (at_field_end(at)) return at;
    ++at;
  }
  return lineLength;
}
