#include "layout/record_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "charset/utf8.h"
#include "host/console.h"
#include "host/messages.h"
#include "layout/out_buffer.h"
#include "layout/state.h"
#include "layout/text.h"
#include "layout/typed.h"
#include "record/fields.h"
#include "record/settings.h"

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
  format_text_field(pos, outIndex, map.column[item], lineLength);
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

Cursor convert_record(const FieldMapTable& map, int16_t itemCount) {
  const Cursor length = record_length();
  const int items = std::clamp<int>(itemCount, 0, kMaxItems);
  out_reserve(static_cast<std::size_t>(length));

  Cursor outIndex = -1;
  table_field_items(map, items);
  walk_fields(length, [&](int32_t field, Cursor pos) {
    const int item = item_of_field(map, items, field);
    if (item == items) return find_field_end(pos, length);
    dispatch_field(map.editType[item], item, map, pos, outIndex, length);
    return pos;
  });
  const Cursor textLength = outIndex + 1;
  out_append(outIndex, '\0');
  return textLength;
}

namespace {

// The field map of the current header; none before the first.
FieldMapTable Map = unmapped_field_map();

// The record separator (the user's own text, already in the text file's encoding) with
// its line feeds as OutBuffer ends its lines.
std::string Separator;

// Shift-JIS text into the text file, in UTF-8 with --utf8.
void write_text(const unsigned char* bytes, std::size_t length, BufioHandle textHandle) {
  if (Settings.utf8) {
    sjis_to_utf8_write(bytes, length, textHandle);
  } else {
    bufio_write(bytes, length, textHandle);
  }
}

// Every byte as read, a NUL inside included.
void copy_line(BufioHandle textHandle) {
  write_text(LineBuffer.bytes.data(), LineBuffer.length, textHandle);
}

}  // namespace

void layout_reset() {
  Layout = LayoutState();
  OutBuffer = OutStore();
  Map = unmapped_field_map();
  Separator.clear();
}

namespace {

bool layout_begin(bool /*useItems*/) {
  Map = unmapped_field_map();
  OutBuffer.lineEnd = !Settings.utf8 && Layout.storedLineEnds ? kLineEndCrLf : kLineEndLf;
  Separator.clear();
  for (const char c : Settings.separator) {
    if (c == '\n' && OutBuffer.lineEnd == kLineEndCrLf) Separator.push_back('\r');
    Separator.push_back(c);
  }
  return !Settings.utf8 || utf8_table_init();
}

void layout_header(BufioHandle /*textHandle*/) {
  map_header_line(Map);
}

void data_format_header(BufioHandle textHandle) {
  map_header_line(Map);
  copy_line(textHandle);
}

void layout_title(long long /*lineNumber*/, BufioHandle /*textHandle*/) {}

void data_format_title(long long /*lineNumber*/, BufioHandle textHandle) {
  copy_line(textHandle);
}

void layout_record(long long /*recordNumber*/, long long /*lineNumber*/, BufioHandle textHandle) {
  const Cursor length = convert_record(Map, ItemList.count);
  const auto* separator = reinterpret_cast<const unsigned char*>(Separator.data());
  const auto separatorBytes = static_cast<Cursor>(Separator.size());
  if (Settings.utf8) {
    write_text(OutBuffer.bytes.data(), static_cast<std::size_t>(length), textHandle);
    bufio_write(separator, static_cast<std::size_t>(separatorBytes), textHandle);
    return;
  }
  // Behind the text (which holds no NUL: the line is read up to its first), so that both
  // go out in one write.
  Cursor last = length - 1;
  out_append(last, separator, separatorBytes);
  const auto bytes = static_cast<std::size_t>(last + 1);
  if (OutBuffer.lineEnd == kLineEndCrLf) {
    bufio_write_stored(OutBuffer.bytes.data(), bytes, textHandle);
  } else {
    bufio_write(OutBuffer.bytes.data(), bytes, textHandle);
  }
}

void layout_end(BufioHandle /*textHandle*/) {
  OutBuffer.lineEnd = kLineEndLf;
}

}  // namespace

const LineSink LayoutSink = {layout_begin, layout_header, layout_title, layout_record, layout_end};
const LineSink DataFormatSink = {layout_begin, data_format_header, data_format_title, layout_record,
                                 layout_end};
