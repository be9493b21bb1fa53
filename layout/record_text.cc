#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "layout/out_buffer.h"
#include "record/convert.h"
#include "layout/text.h"
#include "layout/typed.h"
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

// The lowest item index that claims each of the first kTabledFields fields, -1 for none:
// one look-up per field instead of a search of the item list. Rebuilt when the map's
// field numbers change, that is at a header line.
constexpr int32_t kTabledFields = 64;
struct FieldItems {
  int32_t fieldNo[kMaxItems];  // the map it was built from
  int items = -1;
  int8_t item[kTabledFields];
};
FieldItems fieldItems;

void table_field_items(const FieldMapTable& map, int items) {
  const std::size_t bytes = sizeof(int32_t) * static_cast<std::size_t>(items);
  if (fieldItems.items == items && std::memcmp(fieldItems.fieldNo, map.fieldNo, bytes) == 0) {
    return;
  }
  std::memcpy(fieldItems.fieldNo, map.fieldNo, bytes);
  fieldItems.items = items;
  std::fill(std::begin(fieldItems.item), std::end(fieldItems.item), int8_t{-1});
  for (int item = items - 1; item >= 0; --item) {
    const int32_t field = map.fieldNo[item];
    if (field >= 0 && field < kTabledFields) fieldItems.item[field] = static_cast<int8_t>(item);
  }
}

// The lowest item index whose field number is `field`, or `items` for none.
int item_of_field(const FieldMapTable& map, int items, int32_t field) {
  if (field < kTabledFields) {
    const int item = fieldItems.item[field];
    return item < 0 ? items : item;
  }
  int item = 0;
  while (item < items && map.fieldNo[item] != field) ++item;
  return item;
}

}  // namespace

void convert_record(const FieldMapTable& map, int16_t itemCount) {
  const unsigned char* line = LineBuffer.bytes.data();
  const std::size_t stored = static_cast<std::size_t>(line_end());
  const void* nul = std::memchr(line, '\0', stored);
  const Cursor length =
      nul ? static_cast<const unsigned char*>(nul) - line : static_cast<Cursor>(stored);
  const int items = std::clamp<int>(itemCount, 0, kMaxItems);
  out_reserve(static_cast<std::size_t>(length));

  Cursor outIndex = -1;
  Cursor pos = 0;
  int32_t field = 0;
  table_field_items(map, items);
  while (pos < length) {
    // A rendered field leaves the cursor on its closing quote, right before the comma.
    if (line[pos] != ',' && (pos + 1 >= length || line[pos + 1] != ',')) {
      const void* comma = std::memchr(line + pos, ',', static_cast<std::size_t>(length - pos));
      pos = comma ? static_cast<const unsigned char*>(comma) - line : length;
    } else if (line[pos] != ',') {
      ++pos;
    }
    ++field;
    ++pos;
    if (pos >= length) break;
    // An empty or unquoted field is counted but never rendered.
    if (line[pos] != '"') continue;
    ++pos;

    const int item = item_of_field(map, items, field);
    if (item == items) {
      pos = find_field_end(pos, length);
      continue;
    }
    dispatch_field(map.editType[item], item, map, pos, outIndex, length);
  }
  out_append(outIndex, '\0');
}
