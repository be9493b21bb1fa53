// Free-text layout: indentation to an item's column, wrapping before the margin with the
// Japanese line-breaking rule, TABs, in-field line breaks; and the data-format copy.
#pragma once

#include <cstdint>

#include "layout/out_buffer.h"
#include "record/settings.h"

// Lays out the field whose text starts at `pos` into OutBuffer. `column` is the item's
// column (in data-format mode: its item index). `typed` 0: indent first, trim and end
// with one line feed; 1: write only the text (a typed formatter wraps it).
// Returns with `pos` on the field's closing quote, or at `lineLength`.
void format_text(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength, int typed);

// Writes the indentation for `column` (column - 1 tab stops of 8), plus the continuation
// indentation of 16 when `afterTab` is 1 and no further TAB follows `pos` before the next
// in-field line break or the field's end. Returns the display width written.
Cursor indent_to_column(int32_t column, Cursor& outIndex, int afterTab, Cursor pos);

// Writes item `item`'s tag as the item file spells it and a colon: how every line of a
// field begins in data-format mode. An index outside the item list writes the colon alone.
void put_tag(Cursor& outIndex, int32_t item);

// The indentation that begins an own line, as indent_to_column writes it where no TAB
// came before; returns its display width. Every own-line field and most text fields
// begin with one.
Cursor indent_own_line(int32_t column, Cursor& outIndex);

// Where the value that starts at `pos` ends when format_text would copy it as it stands:
// its closing quote, within the value's first few dozen bytes, behind plain characters
// only (plain_run.h) and no "MEM1:" to drop. -1 for any other value, which format_text
// lays out.
Cursor plain_value_end(Cursor pos, Cursor lineLength);
// Display columns before the margin where format_text begins to wrap.
inline constexpr Cursor kWrapStart = 4;
// Whether format_text writes `count` bytes of plain characters from display width `width`
// on without a wrap (always in the data format).
inline bool before_wrap(Cursor count, Cursor width) {
  return Settings.dataFormat != 0 || count <= Settings.margin - kWrapStart - width;
}
// The value's text as format_text(..., 1) writes it, a short plain value copied at once.
// Inline: the typed formatters take most of their values this way.
inline void put_value_text(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  const Cursor end = plain_value_end(pos, lineLength);
  if (end >= 0 && before_wrap(end - pos, 0)) {
    out_append_line(outIndex, pos, end - pos);
    pos = end;
    return;
  }
  format_text(pos, outIndex, column, lineLength, 1);
}
// A text field as format_text(..., 0) lays it out, a short plain value at once: the
// indentation, the value, no blanks at its end, a line feed.
void format_text_field(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
