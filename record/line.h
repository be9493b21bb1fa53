// The current data line, as BUFIO read it, and where its quoted fields end.
#pragma once

#include <cstddef>
#include <cstring>

#include "bufio/BUFIO.h"
#include "charset/devchar.h"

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
