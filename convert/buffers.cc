#include "convert/buffers.h"

LineStore LineBuffer;
OutStore OutBuffer;

void out_grow(Cursor index) { OutBuffer.bytes.resize(static_cast<std::size_t>(index) * 2 + 1); }
void out_trim(Cursor& outIndex) {
  while (outIndex >= 0 && OutBuffer.bytes[static_cast<std::size_t>(outIndex)] <= 0x20) --outIndex;
}
int at_field_end(Cursor) { return 0; }
