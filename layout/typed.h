// Typed field formatters: dates, times, alarms, priorities, check labels, readings,
// postal codes, fax numbers, secret flags, and the data-format output.
//
// Each takes the formatter contract's four values: `pos` on the field's first value byte
// (by reference), the OutBuffer write index (by reference), the item's column (for
// format_tagged: its item index) and the line's length. Each leaves `pos` on the field's
// closing quote or at `lineLength`, never further.
#pragma once

#include <cstdint>

#include "layout/out_buffer.h"

void format_alarm(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_birthday(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_date(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_done_date(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_start_time(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_end_time(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_priority(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_zip(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_fax(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_check1(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_check2(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_check3(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_check4(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_secret(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_reading(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_tagged(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
void format_deadline(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);

// Copies YYYYMMDD as YYYY/MM/DD, moving `pos` over the 8 digits.
void put_date(Cursor& pos, Cursor& outIndex);
// Copies HHMM as HH:MM, moving `pos` over the 4 digits.
void put_time(Cursor& pos, Cursor& outIndex);

// The indentation that begins an own line, as indent_to_column writes it where no TAB
// came before; returns its display width. Without the call into the free-text layout:
// every own-line field and most text fields begin with one.
Cursor indent_own_line(int32_t column, Cursor& outIndex);

// Where the value that starts at `pos` ends when format_text would copy it as it stands:
// its closing quote, within the value's first few dozen bytes, behind plain characters
// only (plain_run.h) and no "MEM1:" to drop. -1 for any other value, which format_text
// lays out.
Cursor plain_value_end(Cursor pos, Cursor lineLength);
// Whether format_text writes `count` bytes of plain characters from display width `width`
// on without a wrap (always in the data format).
bool before_wrap(Cursor count, Cursor width);
// The value's text as format_text(..., 1) writes it, a short plain value copied at once.
void put_value_text(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
// A text field as format_text(..., 0) lays it out, a short plain value at once: the
// indentation, the value, no blanks at its end, a line feed.
void format_text_field(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength);
