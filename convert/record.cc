/*
 * Turns the record line in LineBuffer into output text. The walk goes from comma to comma, looks
 * up each quoted field's number in the field map and hands the field to the formatter of its edit
 * type. Formatters take the read and write cursors by reference, so the walk resumes where the
 * last one stopped.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "convert/buffers.h"
#include "convert/convert.h"
#include "convert/text.h"
#include "convert/typed.h"
#include "host/console.h"
#include "host/messages.h"

namespace {

using TypedFormatter = void (*)(Cursor&, Cursor&, int32_t, Cursor);

// By EditType; kEditText and the unknown values go to format_text instead.
constexpr TypedFormatter kTypedFormatters[] = {
    nullptr,           format_alarm,    format_birthday, format_date,   format_done_date,
    format_start_time, format_end_time, format_priority, format_zip,    format_fax,
    format_check1,     format_check2,   format_check3,   format_check4, format_secret,
    format_reading,    format_tagged,   format_deadline,
};
constexpr int kEditTypeCount = static_cast<int>(std::size(kTypedFormatters));
// Edit types index the table directly, so its order must follow the enum; this check catches only
// a wrong count.
static_assert(kEditTypeCount == kEditDeadline + 1);

void dispatch_field(int16_t editType, int item, const FieldMapTable& map, Cursor& pos,
                    Cursor& outIndex, Cursor lineLength) {
  if (editType > kEditText && editType < kEditTypeCount) {
    // format_tagged names the item by its tag, so it gets the item index, not the column.
    const int32_t third = editType == kEditTagged ? item : map.column[item];
    kTypedFormatters[editType](pos, outIndex, third, lineLength);
    return;
  }
  if (editType != kEditText) console_printf(kMsgUnknownEditType, static_cast<int>(editType));
  format_text(pos, outIndex, map.column[item], lineLength, 0);
}

}  // namespace

void convert_record(const FieldMapTable& map, int16_t itemCount) {
  const unsigned char* line = LineBuffer.bytes.data();
  const std::size_t stored = static_cast<std::size_t>(line_end());
  const void* nul = std::memchr(line, '\0', stored);
  // A NUL inside the stored bytes ends the record early.
  const Cursor length =
      nul ? static_cast<const unsigned char*>(nul) - line : static_cast<Cursor>(stored);
  const int items = std::clamp<int>(itemCount, 0, kMaxItems);

  Cursor outIndex = -1;
  Cursor pos = 0;
  int32_t field = 0;
  while (pos < length) {
    const void* comma = std::memchr(line + pos, ',', static_cast<std::size_t>(length - pos));
    pos = comma ? static_cast<const unsigned char*>(comma) - line : length;
    // Text before the first comma has no number: in X,"A","B" the field A is 1 and B is 2.
    ++field;
    ++pos;
    if (pos >= length) break;
    // An empty or unquoted field is counted but never rendered.
    if (line[pos] != '"') continue;
    ++pos;

    // If two items name the same field, the first one wins.
    int item = 0;
    while (item < items && map.fieldNo[item] != field) ++item;
    // An unmapped field is skipped to its closing quote, or commas inside it would count as
    // separators.
    if (item == items) {
      while (pos < length && !at_field_end(pos)) ++pos;
      continue;
    }
    dispatch_field(map.editType[item], item, map, pos, outIndex, length);
  }
  out_append(outIndex, '\0');
}
