// The one walk from a record line to its quoted fields, which the layout and the exports
// share: a field is counted at every comma outside a quoted value, and only a quoted one
// is visited; the "d" that opens the line is field 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "record/line.h"

// The record line's length up to its first NUL, as the walk counts it.
inline Cursor record_length() {
  const unsigned char* line = LineBuffer.bytes.data();
  const std::size_t stored = static_cast<std::size_t>(line_end());
  const void* nul = std::memchr(line, '\0', stored);
  return nul ? static_cast<const unsigned char*>(nul) - line : static_cast<Cursor>(stored);
}

// Calls `visit(field, pos)` for every quoted field of LineBuffer's first `length` bytes,
// `pos` on its first value byte; `visit` returns where the value ended: on its closing
// quote, or `length`. Commas before that belong to the value. Inline: the layout's
// formatters run inside it.
template <typename Visit>
inline void walk_fields(Cursor length, Visit&& visit) {
  const unsigned char* line = LineBuffer.bytes.data();
  Cursor pos = 0;
  int32_t field = 0;
  while (pos < length) {
    // A visited field leaves the cursor on its closing quote, right before the comma.
    if (line[pos] != ',' && (pos + 1 >= length || line[pos + 1] != ',')) {
      const void* comma = std::memchr(line + pos, ',', static_cast<std::size_t>(length - pos));
      pos = comma ? static_cast<const unsigned char*>(comma) - line : length;
    } else if (line[pos] != ',') {
      ++pos;
    }
    ++field;
    ++pos;
    if (pos >= length) break;
    // An empty or unquoted field is counted but never visited.
    if (line[pos] != '"') continue;
    ++pos;
    pos = visit(field, pos);
  }
}

// The same with each value whole, for those that take it at once: `visit(field, begin,
// end)` with [begin, end) the value, which a missing closing quote runs to the line's end,
// its line feed left out. `visit` may change the value's bytes, never those after it.
template <typename Visit>
inline void walk_values(Visit&& visit) {
  const Cursor length = record_length();
  walk_fields(length, [&](int32_t field, Cursor begin) {
    const Cursor close = find_field_end(begin, length);
    Cursor end = close;
    if (end == length && end > begin &&
        LineBuffer.bytes[static_cast<std::size_t>(end - 1)] == '\n') {
      --end;
    }
    visit(field, static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
    return close;
  });
}
