#include <cstddef>
#include <string>

#include "charset/utf8.h"
#include "host/sjis.h"
#include "record/convert.h"
#include "record/items.h"
#include "record/line.h"
#include "record/settings.h"
#include "record/utf8_input.h"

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

}  // namespace

long long convert_file(const LineSink& sink, BufioHandle dataHandle, BufioHandle itemHandle,
                       BufioHandle textHandle, LinePoll poll, bool* stopped) {
  if (stopped != nullptr) *stopped = false;
  read_item_list(itemHandle);
  input_reset();
  utf8_replaced_reset();
  if (!sink.begin(itemHandle != kNoHandle)) return kSinkRefused;

  long long records = 0;
  long long lineNumber = 0;
  for (;;) {
    // Whatever the last line wrote is whole: a write error cuts the file back to here.
    bufio_mark(textHandle);
    const bool got = input_gets(LineBuffer, dataHandle);
    if (!got && !bufio_interrupted(dataHandle)) break;
    if (!got || (poll != nullptr && poll() == kPollStop)) {
      if (stopped != nullptr) *stopped = true;
      break;
    }
    ++lineNumber;
    // Write errors are noted by BUFIO and reported by the driver.
    switch (line_kind()) {
      case kLineHeader:
        sink.header(textHandle);
        break;
      case kLineText:
        sink.title(lineNumber, textHandle);
        break;
      case kLineRecord:
        sink.record(++records, lineNumber, textHandle);
        break;
      case kLineOther:
        break;
    }
  }
  sink.end(textHandle);
  return records;
}

void record_reset() {
  settings_reset();
  ItemList = ItemTable();
  LineBuffer = LineStore();
  input_reset();
}

long long convert_memory(const LineSink& sink, const std::string* items, const std::string& data,
                         std::string& text) {
  text.clear();
  // Data first, as the driver opens it; the order of the others changes nothing.
  const BufioHandle dataHandle =
      bufio_open_memory(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  const BufioHandle textHandle = bufio_open_sink(
      &text, -1, Settings.exportKind == kExportJson || Settings.exportKind == kExportNotes);
  BufioHandle itemHandle = kNoHandle;
  if (items != nullptr) {
    itemHandle =
        bufio_open_memory(reinterpret_cast<const unsigned char*>(items->data()), items->size());
  }

  long long records = 0;
  // Without all of its slots there is nothing to convert (BUFIO has said why).
  if (dataHandle != kNoHandle && textHandle != kNoHandle &&
      (items == nullptr || itemHandle != kNoHandle)) {
    records = convert_file(sink, dataHandle, itemHandle, textHandle);
  }
  bufio_closeall();
  return records;
}
