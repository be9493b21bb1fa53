#include "record/utf8_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "charset/utf8.h"
#include "host/charconv.h"
#include "record/settings.h"

namespace {

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char kGeta[] = {0x81, 0xAC};  // 〓, for what has no form

// Forms that the platforms' converters lack or disagree on, the same on every host:
// the characters that code page 932's own table gives another code point.
struct ExtraForm {
  char32_t codePoint;
  uint16_t cp932;  // a single byte below 0x100
};
constexpr ExtraForm kExtraForms[] = {
    {0x301C, 0x8160},  // wave dash
    {0x2016, 0x8161},  // double vertical line
    {0x2212, 0x817C},  // minus sign
    {0x00A2, 0x8191},  // cent sign
    {0x00A3, 0x8192},  // pound sign
    {0x00AC, 0x81CA},  // not sign
    {0x2014, 0x815C},  // em dash
    {0x00A5, 0x005C},  // yen sign
    {0x203E, 0x007E},  // overline
};

enum InputMode : int16_t { kUndecided, kAsSjis, kAsUtf8 };

// The reading of one data file.
struct InputState {
  InputMode mode = kUndecided;
  bool atStart = true;      // the byte order mark is looked for in the first line
  std::string ahead;        // lines read ahead for the window, as delivered
  std::size_t aheadAt = 0;  // where the next of them starts
  bool ended = false;       // the data ended while reading ahead
  std::string converted;    // a line's code page 932 form
  bool direct = false;      // Shift-JIS, nothing read ahead: every line as BUFIO gives it
};
InputState Input;

// The platform's answers by code point below 0x10000, asked once each: 0 not yet asked,
// kNoForm none, else the form (a single byte, or lead * 256 + trail).
constexpr uint16_t kNoForm = 0xFFFF;
uint16_t FormCache[0x10000];

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The length of the sequence that begins at bytes[0] (of `available` bytes), or 0 when
// bytes[0] begins none. `cut`: the bytes ran out inside a sequence that they begin validly.
std::size_t sequence_at(const unsigned char* bytes, std::size_t available, bool& cut) {
  cut = false;
  const unsigned char b = bytes[0];
  if (b < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;   // the range of the second byte (RFC 3629: no overlong
  unsigned char high = 0xBF;  // forms, no surrogates, nothing past U+10FFFF)
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= available) {
      cut = true;
      return 0;
    }
    const unsigned char c = bytes[i];
    if (i == 1 ? (c < low || c > high) : !is_continuation(c)) return 0;
  }
  return length;
}

char32_t code_point(const unsigned char* bytes, std::size_t length) {
  if (length == 1) return bytes[0];
  char32_t value = bytes[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = value << 6 | (bytes[i] & 0x3F);
  return value;
}

// The form of one valid character of two bytes or more; kNoForm when it has none.
uint16_t form_of(const unsigned char* bytes, std::size_t length) {
  const char32_t cp = code_point(bytes, length);
  // Asked once per character: the answers of the table and of the platform are kept.
  if (cp < 0x10000 && FormCache[cp] != 0) return FormCache[cp];
  uint16_t form = kNoForm;
  bool extra = false;
  for (const ExtraForm& e : kExtraForms) {
    if (e.codePoint == cp) {
      form = e.cp932;
      extra = true;
    }
  }
  if (!extra) {
    unsigned char out[2];
    const std::size_t n = charconv_cp932_char(bytes, length, out);
    if (n == 1) form = out[0];
    if (n == 2) form = static_cast<uint16_t>(out[0] << 8 | out[1]);
  }
  if (cp < 0x10000) FormCache[cp] = form;
  return form;
}

void store_line(LineStore& line, const unsigned char* bytes, std::size_t length) {
  if (line.bytes.size() < length + 1) line.bytes.resize(length + 1);
  if (length > 0) std::memmove(line.bytes.data(), bytes, length);
  line.bytes[length] = 0;
  line.length = length;
}

// The line in code page 932, in place.
void convert_line(LineStore& line) {
  const unsigned char* bytes = line.bytes.data();
  const unsigned char* end = bytes + line.length;
  if (std::all_of(bytes, end, [](unsigned char b) { return b < 0x80; })) return;
  Input.converted.clear();
  utf8_replaced_add(static_cast<long long>(utf8_to_cp932(bytes, line.length, Input.converted)));
  store_line(line, reinterpret_cast<const unsigned char*>(Input.converted.data()),
             Input.converted.size());
}

// A line as it is to be delivered: the mark skipped at the start of the data, converted
// when the data is UTF-8.
void deliver(LineStore& line) {
  if (Input.atStart) {
    Input.atStart = false;
    if (Input.mode != kAsSjis && line.length >= sizeof kByteOrderMark &&
        std::memcmp(line.bytes.data(), kByteOrderMark, sizeof kByteOrderMark) == 0) {
      Input.mode = kAsUtf8;
      store_line(line, line.bytes.data() + sizeof kByteOrderMark,
                 line.length - sizeof kByteOrderMark);
    }
  }
  if (Input.mode == kAsUtf8) convert_line(line);
}

// The next line read ahead into `line`.
void take_ahead(LineStore& line) {
  const std::size_t nl = Input.ahead.find('\n', Input.aheadAt);
  const std::size_t end = nl == std::string::npos ? Input.ahead.size() : nl + 1;
  store_line(line, reinterpret_cast<const unsigned char*>(Input.ahead.data()) + Input.aheadAt,
             end - Input.aheadAt);
  Input.aheadAt = end;
  if (Input.aheadAt == Input.ahead.size()) {
    Input.ahead.clear();
    Input.aheadAt = 0;
  }
  deliver(line);
}

// input_gets until the data is known to be Shift-JIS and the lines read ahead are gone.
[[gnu::noinline]] bool input_gets_ahead(LineStore& line, BufioHandle handle) {
  if (!Input.ahead.empty()) {
    take_ahead(line);
    return true;
  }
  if (Input.ended) {
    store_line(line, nullptr, 0);
    return false;
  }
  if (!bufio_gets(line, handle)) return false;
  const bool first = Input.atStart;
  if (Input.mode != kUndecided ||
      (first && line.length >= sizeof kByteOrderMark &&
       std::memcmp(line.bytes.data(), kByteOrderMark, sizeof kByteOrderMark) == 0)) {
    deliver(line);
    return true;
  }
  const unsigned char* bytes = line.bytes.data();
  const unsigned char* high =
      std::find_if(bytes, bytes + line.length, [](unsigned char b) { return b >= 0x80; });
  if (high == bytes + line.length) {
    Input.atStart = false;
    return true;  // ASCII: the same in both
  }
  // The window from that byte on, over as many further lines as it takes.
  const std::size_t from = static_cast<std::size_t>(high - bytes);
  Input.ahead.assign(reinterpret_cast<const char*>(bytes), line.length);
  while (Input.ahead.size() - from < kDetectWindow) {
    if (!bufio_gets(line, handle)) {
      if (bufio_interrupted(handle)) {
        Input.ahead.clear();
        return false;
      }
      Input.ended = true;
      break;
    }
    Input.ahead.append(reinterpret_cast<const char*>(line.bytes.data()), line.length);
  }
  const std::size_t window = std::min(kDetectWindow, Input.ahead.size() - from);
  Input.mode =
      utf8_window_is_utf8(reinterpret_cast<const unsigned char*>(Input.ahead.data()) + from, window)
          ? kAsUtf8
          : kAsSjis;
  Input.aheadAt = 0;
  take_ahead(line);
  return true;
}

}  // namespace

void input_reset() {
  Input.mode = Settings.from == kFromSjis   ? kAsSjis
               : Settings.from == kFromUtf8 ? kAsUtf8
                                            : kUndecided;
  Input.atStart = true;
  Input.ahead.clear();
  Input.aheadAt = 0;
  Input.ended = false;
  Input.direct = false;
}

bool input_is_utf8() {
  return Input.mode == kAsUtf8;
}

bool input_gets(LineStore& line, BufioHandle handle) {
  if (Input.direct) return bufio_gets(line, handle);
  const bool got = input_gets_ahead(line, handle);
  Input.direct = Input.mode == kAsSjis && Input.ahead.empty() && !Input.ended && !Input.atStart;
  return got;
}

bool utf8_window_is_utf8(const unsigned char* bytes, std::size_t length) {
  bool whole = false;
  for (std::size_t i = 0; i < length;) {
    bool cut = false;
    const std::size_t n = sequence_at(bytes + i, length - i, cut);
    if (cut) break;
    if (n == 0) return false;
    whole = whole || n >= 3;
    i += n;
  }
  return whole;
}

std::size_t utf8_to_cp932(const unsigned char* bytes, std::size_t length, std::string& out) {
  // No character grows: a byte of no sequence, two bytes of geta mark, grows the most.
  const std::size_t start = out.size();
  out.resize(start + 2 * length);
  auto* o = reinterpret_cast<unsigned char*>(out.data()) + start;
  std::size_t replaced = 0;
  for (std::size_t i = 0; i < length;) {
    if (bytes[i] < 0x80) {  // ASCII is the same in both
      *o++ = bytes[i++];
      continue;
    }
    std::size_t n = 0;
    uint16_t form = kNoForm;
    const unsigned char b = bytes[i];
    if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < length && is_continuation(bytes[i + 1]) &&
        is_continuation(bytes[i + 2])) {
      // Japanese text is three-byte characters nearly all, and these leads take every
      // continuation: straight to the kept answer.
      n = 3;
      const char32_t cp = (b & 0x0Fu) << 12 | (bytes[i + 1] & 0x3Fu) << 6 | (bytes[i + 2] & 0x3Fu);
      form = FormCache[cp] != 0 ? FormCache[cp] : form_of(bytes + i, n);
    } else {
      bool cut = false;
      n = sequence_at(bytes + i, length - i, cut);
      if (n != 0) form = form_of(bytes + i, n);
    }
    if (form == kNoForm) {
      form = static_cast<uint16_t>(kGeta[0] << 8 | kGeta[1]);
      ++replaced;
    }
    if (form > 0xFF) *o++ = static_cast<unsigned char>(form >> 8);
    *o++ = static_cast<unsigned char>(form & 0xFF);
    i += n == 0 ? 1 : n;
  }
  out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
  return replaced;
}
