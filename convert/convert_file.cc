#include <cstddef>
#include <string>

#include "convert/buffers.h"
#include "convert/convert.h"
#include "convert/settings.h"
#include "driver/run.h"
#include "host/sjis.h"

namespace {

enum LineKind { kLineOther, kLineHeader, kLineText, kLineRecord };

// Classified on the line's first bytes, whatever follows them.
LineKind line_kind() {
  const unsigned char* line = LineBuffer.bytes.data();
  const std::size_t length = LineBuffer.length;
  if (length < 2 || line[0] != '"') return kLineOther;
  const unsigned char kind = ascii_lower(line[1]);
  if (kind == 'i') return (length >= 3 && line[2] == '"') ? kLineHeader : kLineOther;
  if (kind == 't') return kLineText;
  if (kind == 'd') return kLineRecord;
  return kLineOther;
}

// Every byte as read, a NUL inside included.
void copy_line(BufioHandle textHandle) {
  bufio_write(LineBuffer.bytes.data(), LineBuffer.length, textHandle);
}

}  // namespace

long long convert_file(BufioHandle dataHandle, BufioHandle itemHandle, BufioHandle textHandle) {
  read_item_list(itemHandle);

  FieldMapTable map = unmapped_field_map();

  const auto* separator = reinterpret_cast<const unsigned char*>(Settings.separator.data());
  long long records = 0;
  while (bufio_gets(LineBuffer, dataHandle)) {
    poll_abort();

    const LineKind kind = line_kind();
    if (kind == kLineHeader) {
      map_header_line(map);
      if (Settings.dataFormat) copy_line(textHandle);
    } else if (kind == kLineText) {
      if (Settings.dataFormat) copy_line(textHandle);
    }
    if (kind != kLineRecord) continue;

    ++records;
    convert_record(map, ItemList.count);
    // Write errors are noted by BUFIO and reported by the driver.
    bufio_puts(OutBuffer.bytes.data(), textHandle);
    bufio_write(separator, Settings.separator.size(), textHandle);
  }
  return records;
}

long long convert_memory(const std::string* items, const std::string& data, std::string& text) {
  text.clear();
  // The driver's order: data 0, text 1, item 2.
  const BufioHandle dataHandle =
      bufio_open_memory(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  const BufioHandle textHandle = bufio_open_sink(&text);
  BufioHandle itemHandle = kNoHandle;
  if (items != nullptr) {
    itemHandle =
        bufio_open_memory(reinterpret_cast<const unsigned char*>(items->data()), items->size());
  }

  long long records = 0;
  // Without all of its slots there is nothing to convert (BUFIO has said why).
  if (dataHandle != kNoHandle && textHandle != kNoHandle &&
      (items == nullptr || itemHandle != kNoHandle)) {
    records = convert_file(dataHandle, itemHandle, textHandle);
  }
  bufio_closeall();
  return records;
}
