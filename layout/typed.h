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
