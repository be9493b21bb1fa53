#include <cstddef>
#include <string>

#include "convert/buffers.h"
#include "convert/convert.h"
#include "convert/export.h"
#include "driver/run.h"
#include "driver/settings.h"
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

  // Nothing is mapped until the first header line, so an earlier record renders nothing.
  FieldMapTable map;
  for (int item = 0; item < kMaxItems; ++item) {
    map.fieldNo[item] = -1;
    map.column[item] = 0;
    map.editType[item] = kEditText;
  }

  const auto* separator = reinterpret_cast<const unsigned char*>(Settings.separator.data());
  long long records = 0;
  long long lineNumber = 0;
  // An export reads the same lines; only what it writes differs.
  const bool exporting = Settings.exportKind != kExportNone;
  if (exporting) export_begin(itemHandle != kNoHandle);
  while (bufio_gets(LineBuffer, dataHandle)) {
    ++lineNumber;
    poll_abort();

    const LineKind kind = line_kind();
    if (exporting) {
      if (kind == kLineHeader) export_header_line();
      if (kind == kLineText) export_title_line(lineNumber, textHandle);
      if (kind == kLineRecord) export_record_line(++records, lineNumber, textHandle);
      continue;
    }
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
  if (exporting) export_end(textHandle);
  return records;
}

long long convert_memory(const std::string* items, const std::string& data, std::string& text) {
  text.clear();
  // The driver's order: data 0, text 1, item 2.
  const BufioHandle dataHandle =
      bufio_open_memory(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  const BufioHandle textHandle = bufio_open_sink(&text, -1, Settings.exportKind == kExportJson);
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
