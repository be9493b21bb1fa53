// Free-text layout: indentation to an item's column, wrapping before the margin with the
// Japanese line-breaking rule, TABs, in-field line breaks; and the data-format copy.
#pragma once

#include <cstdint>

#include "layout/out_buffer.h"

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
