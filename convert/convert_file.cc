#include <cstddef>
#include <cstring>
#include <string>

#include "convert/buffers.h"
#include "convert/convert.h"
#include "convert/export.h"
#include "convert/settings.h"
#include "convert/utf8.h"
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

long long convert_file(BufioHandle dataHandle, BufioHandle itemHandle, BufioHandle textHandle,
                       LinePoll poll, bool* stopped) {
  if (stopped != nullptr) *stopped = false;
  read_item_list(itemHandle);

  FieldMapTable map = unmapped_field_map();

  const auto* separator = reinterpret_cast<const unsigned char*>(Settings.separator.data());
  long long records = 0;
  long long lineNumber = 0;
  // An export reads the same lines; only what it writes differs.
  const bool exporting = Settings.exportKind != kExportNone;
  if (exporting) export_begin(itemHandle != kNoHandle);
  for (;;) {
    // Whatever the last line wrote is whole: a write error cuts the file back to here.
    bufio_mark(textHandle);
    const bool got = bufio_gets(LineBuffer, dataHandle);
    if (!got && !bufio_interrupted(dataHandle)) break;
    if (!got || (poll != nullptr && poll() == kPollStop)) {
      if (stopped != nullptr) *stopped = true;
      break;
    }
    ++lineNumber;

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
    if (Settings.utf8) {
      const unsigned char* text = OutBuffer.bytes.data();
      write_text(text, std::strlen(reinterpret_cast<const char*>(text)), textHandle);
    } else {
      bufio_puts(OutBuffer.bytes.data(), textHandle);
    }
    // The separator is the user's own text, already in the text file's encoding.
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
