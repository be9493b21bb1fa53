#include "convert/text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "convert/devchar.h"
#include "convert/items.h"
#include "driver/settings.h"
#include "host/sjis.h"

namespace {

constexpr Cursor kTabStop = 8;              // display columns between tab stops
constexpr Cursor kContinuationIndent = 16;  // display columns under the value after a TAB
constexpr Cursor kWrapStart = 4;   // display columns before the margin where wrapping begins
constexpr Cursor kWrapAlways = 2;  // display columns before the margin where everything wraps

constexpr unsigned char kTab = 0x09;
constexpr unsigned char kFormFeed = 0x0C;
constexpr unsigned char kRecordMark = 0x1E;
constexpr unsigned char kLineBreak = 0x1F;  // in-field line break
constexpr unsigned char kQuote = 0x22;

constexpr unsigned char kMemPrefix[] = {'M', 'E', 'M', '1', ':'};
constexpr Cursor kMemPrefixBytes = static_cast<Cursor>(sizeof kMemPrefix);

// The first position from `from` on where a TAB, an in-field line break, the field's end
// or the line's end stands.
Cursor next_stop(Cursor from) {
  const unsigned char* line = LineBuffer.bytes.data();
  const Cursor end = static_cast<Cursor>(std::min(LineBuffer.length, LineBuffer.bytes.size()));
  Cursor j = std::max<Cursor>(from, 0);
  while (j < end) {
    const unsigned char c = line[j];
    if (c == kTab || c == kLineBreak || c == '\0' || (c == kQuote && at_field_end(j))) break;
    ++j;
  }
  return j;
}

void append_blanks(Cursor& outIndex, Cursor columns, bool useSpaces) {
  if (useSpaces) {
    for (Cursor i = 0; i < columns; ++i) out_append(outIndex, ' ');
  } else {
    for (Cursor i = 0; i < columns; i += kTabStop) out_append(outIndex, kTab);
  }
}

// indent_to_column with the look-ahead's last answer kept in `stop`: every wrap of a long
// field after a TAB would otherwise scan the rest of the field again. A stop beyond `pos`
// is still the first one after it, since the loop has not passed it.
Cursor indent_line(int32_t column, Cursor& outIndex, int afterTab, Cursor pos, Cursor& stop) {
  const bool useSpaces = Settings.useSpaces != 0;
  const Cursor written = column > 1 ? kTabStop * (static_cast<Cursor>(column) - 1) : 0;
  append_blanks(outIndex, written, useSpaces);
  if (afterTab != 1) return written;

  if (stop <= pos) stop = next_stop(pos + 1);
  const Cursor end = static_cast<Cursor>(std::min(LineBuffer.length, LineBuffer.bytes.size()));
  // The next TAB of the field moves the text out again.
  if (stop < end && LineBuffer.bytes[static_cast<std::size_t>(stop)] == kTab) return written;
  append_blanks(outIndex, kContinuationIndent, useSpaces);
  return written + kContinuationIndent;
}

void append_tag(Cursor& outIndex, int32_t item) {
  if (item >= 0 && item < kMaxItems) {
    const char* tag = ItemList.tags[item];
    const std::size_t n = strnlen(tag, sizeof ItemList.tags[item]);
    for (std::size_t i = 0; i < n; ++i) out_append(outIndex, static_cast<unsigned char>(tag[i]));
  }
  out_append(outIndex, ':');
}

bool is_no_break(const unsigned char* line, Cursor pos, Cursor lineLength) {
  const unsigned char c = line[pos];
  if (c == 0xA1 || c == 0xA4 || c == 0xDE || c == 0xDF) return true;  // ｡ ､ ﾞ ﾟ
  return c == 0x81 && pos + 1 < lineLength &&
         (line[pos + 1] == 0x41 || line[pos + 1] == 0x42);  // 、 。
}

}  // namespace

Cursor indent_to_column(int32_t column, Cursor& outIndex, int afterTab, Cursor pos) {
  Cursor stop = -1;
  return indent_line(column, outIndex, afterTab, pos, stop);
}

void format_text(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength, int typed) {
  const unsigned char* line = LineBuffer.bytes.data();
  // Nothing at or past the stored line is field text, whatever the caller says.
  lineLength = std::min(lineLength,
                        static_cast<Cursor>(std::min(LineBuffer.length, LineBuffer.bytes.size())));
  const bool dataFormat = Settings.dataFormat != 0;
  const bool useSpaces = Settings.useSpaces != 0;
  const Cursor wrapStart = Settings.margin - kWrapStart;
  const Cursor wrapAlways = Settings.margin - kWrapAlways;
  const Cursor tabTarget = kTabStop * (static_cast<Cursor>(column) + 1);

  int afterTab = 0;
  Cursor stop = -1;
  Cursor width = 0;
  if (typed == 0 && !dataFormat) width = indent_line(column, outIndex, 0, pos, stop);

  if (pos >= 0 && lineLength - pos >= kMemPrefixBytes &&
      equal_caseblind(line + pos, kMemPrefix, sizeof kMemPrefix)) {
    pos += kMemPrefixBytes;
  }

  for (; pos < lineLength; ++pos) {
    unsigned char c = line[pos];
    if (c == kQuote && at_field_end(pos)) break;
    if (is_lead_byte(c)) {
      map_device_char(pos);
      c = line[pos];
    }

    if (c == kTab) {
      if (dataFormat) {
        out_append(outIndex, kTab);
        ++width;
        continue;
      }
      afterTab = 1;
      if (useSpaces) {
        for (; width < tabTarget; ++width) out_append(outIndex, ' ');
      } else {
        width = width / kTabStop * kTabStop;
        for (; width < tabTarget; width += kTabStop) out_append(outIndex, kTab);
      }
      continue;
    }
    if (c == kFormFeed || c == kRecordMark) continue;
    if (c == kLineBreak) {
      out_newline(outIndex);
      if (dataFormat) {
        append_tag(outIndex, column);
        width = 0;
      } else {
        width = indent_line(column, outIndex, afterTab, pos, stop);
      }
      continue;
    }

    if (!dataFormat && width >= wrapStart &&
        (width >= wrapAlways || !is_no_break(line, pos, lineLength))) {
      out_newline(outIndex);
      width = indent_line(column, outIndex, afterTab, pos, stop);
    }
    out_append(outIndex, c);
    ++width;
    // A double-byte character stays whole; a lead byte with no byte left in the line
    // goes out alone.
    if (is_lead_byte(c) && pos + 1 < lineLength) {
      ++pos;
      out_append(outIndex, line[pos]);
      ++width;
    }
  }

  if (typed != 0) return;
  out_trim(outIndex);
  out_newline(outIndex);
}
