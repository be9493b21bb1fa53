#include "export/field_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "charset/controls.h"
#include "charset/devchar.h"
#include "charset/utf8.h"
#include "charset/word_scan.h"
#include "export/content_line.h"
#include "export/json_string.h"
#include "export/state.h"
#include "host/simd.h"
#include "host/sjis.h"
#include "record/line.h"
#include "record/tags.h"

ExportState Export;

namespace {

constexpr std::size_t kMemoPrefixBytes = sizeof kMemoPrefix;

// What field_text does with a byte of a value.
enum ByteClass : uint8_t {
  kBytePlain,       // copied as it is
  kByteLead,        // a lead whose valid pairs no rule changes
  kByteDeviceLead,  // a lead of the organizer's own codes
  kByteDropped,     // 0x0C and 0x1E
  kByteLineBreak,   // 0x1F
  kByteJsonEscape,  // copied, or escaped where the text is a JSON string's content
};

constexpr std::array<ByteClass, 256> make_byte_classes() {
  std::array<ByteClass, 256> classes{};
  for (unsigned b = 0; b < 256; ++b) {
    if (is_lead_byte(static_cast<unsigned char>(b))) classes[b] = kByteLead;
  }
  for (unsigned char lead : kRowLeads) classes[lead] = kByteDeviceLead;
  for (unsigned b = 0; b < 256; ++b) {
    if (json_needs_escape(static_cast<unsigned char>(b))) classes[b] = kByteJsonEscape;
  }
  classes[kFormFeed] = kByteDropped;
  classes[kRecordMark] = kByteDropped;
  classes[kLineBreak] = kByteLineBreak;
  return classes;
}
constexpr std::array<ByteClass, 256> kFieldByteClasses = make_byte_classes();

constexpr std::array<bool, 256> make_trail_table() {
  std::array<bool, 256> valid{};
  for (unsigned b = 0; b < 256; ++b) valid[b] = is_trail_byte(static_cast<unsigned char>(b));
  return valid;
}
constexpr std::array<bool, 256> kValidTrail = make_trail_table();

// The value [pos, end) of LineBuffer into `out`, organizer characters converted first, in
// place, as the layout converts them, then to UTF-8 a run at a time: the reference that
// field_text_direct is held to. With `scan`, valid pairs and printable ASCII are stepped
// over many bytes at a time.
void field_text_in_place(std::size_t pos, std::size_t end, bool json, bool scan, std::string& out) {
  unsigned char* line = LineBuffer.bytes.data();
  std::size_t run = pos;
  while (pos < end) {
    // Most of a Japanese text is valid pairs that no rule changes.
    while (scan && pos + 1 < end && kFieldByteClasses[line[pos]] == kByteLead &&
           kValidTrail[line[pos + 1]]) {
      pos += 2;
    }
    if (pos >= end) break;
    const unsigned char b = line[pos];
    switch (kFieldByteClasses[b]) {
      case kBytePlain:
        ++pos;
        // Printable ASCII needs nothing either: a word at a time.
        while (scan && pos + kWordBytes <= end) {
          const uint64_t word = load_word(line + pos);
          if (word_has_high(word) || word_has_below(word, 0x20) ||
              (json && (word_has(word, '"') || word_has(word, '\\') || word_has(word, 0x7F)))) {
            break;
          }
          pos += kWordBytes;
        }
        break;
      case kByteLead:
        // A valid pair stays one (its trail is no quote); a broken lead becomes 0x01.
        if (pos + 1 < end && kValidTrail[line[pos + 1]]) {
          pos += 2;
          break;
        }
        [[fallthrough]];
      case kByteDeviceLead:
        map_device_char(static_cast<Cursor>(pos));
        if (json && line[pos] < 0x20) {
          // A broken lead, now 0x01.
          sjis_to_utf8(line + run, pos - run, out);
          json_append_escape(line[pos], out);
          run = ++pos;
          break;
        }
        pos += is_lead_byte(line[pos]) ? 2 : 1;
        break;
      case kByteJsonEscape:
        if (!json) {
          ++pos;
          break;
        }
        sjis_to_utf8(line + run, pos - run, out);
        json_append_escape(b, out);
        run = ++pos;
        break;
      case kByteDropped:
      case kByteLineBreak:
        sjis_to_utf8(line + run, pos - run, out);
        if (b == kLineBreak) {
          if (json) {
            json_append_escape('\n', out);
          } else {
            out.push_back('\n');
          }
        }
        run = ++pos;
        break;
    }
  }
  if (pos > end) pos = end;
  sjis_to_utf8(line + run, pos - run, out);
}

// The pair table of the exports: an organizer character goes to UTF-8 as the standard
// character that the layout converts it to; 0 for one that becomes two single-byte
// characters (a voiced half-width kana, "Fx"), which field_text_direct writes itself.
// Empty when the composition cannot stand in for the conversion in place.
std::vector<Utf8Packed> DevicePairs;

// A replacement of two single bytes reads, after the conversion in place, as its first
// byte converted as it is and its second taken by the byte rules: the same as both
// converted as they are, unless the second needs a rule of its own.
bool singles_stand_alone(uint16_t standard) {
  const auto first = static_cast<unsigned char>(standard >> 8);
  const auto second = static_cast<unsigned char>(standard & 0xFF);
  return !is_lead_byte(first) && !is_lead_byte(second) && kFieldByteClasses[second] == kBytePlain;
}

void make_device_pairs() {
  DevicePairs.clear();
  if (!utf8_ascii_as_is() || utf8_four_bytes()) return;
  const Utf8Packed* pairs = utf8_pair_table();
  std::vector<Utf8Packed> composed(pairs, pairs + 256 * 256);
  for (const unsigned char lead : kRowLeads) {
    if (is_kanji_lead(lead)) continue;  // map_device_char leaves these as they are
    for (unsigned trail = 0; trail < 256; ++trail) {
      if (!is_trail_byte(static_cast<unsigned char>(trail))) continue;
      const uint16_t standard = DeviceCharLookup[lead * 256u + trail];
      if (standard == 0) continue;
      const Utf8Packed replaced = pairs[(standard >> 8) | (standard & 0xFFu) << 8];
      if (replaced == 0 && !singles_stand_alone(standard)) return;
      composed[lead | trail << 8] = replaced;
    }
  }
  DevicePairs.swap(composed);
}

constexpr std::size_t kFieldChunkBytes = 4096;  // bytes of a value converted per piece
// A piece's UTF-8: at most a JSON escape for every byte (a pair may reach one byte past
// the piece), and room for the last four-byte store or ASCII step.
constexpr std::size_t kFieldChunkRoom = kJsonEscapeMax * (kFieldChunkBytes + 1) + kAsciiStep;

// How a field text is escaped on the way: not at all, for a JSON string, or as the TEXT
// of a vCard or iCalendar property (what content_append_text does afterwards).
enum FieldEscape { kEscapeNone, kEscapeJson, kEscapeText };

// Printable ASCII that goes out as it is (in JSON no quote or backslash, in TEXT no
// backslash, semicolon or comma).
template <FieldEscape kEscape>
constexpr bool is_plain_ascii(unsigned char b) {
  if (b < 0x20 || b >= 0x7F) return false;
  if constexpr (kEscape == kEscapeJson) return b != '"' && b != '\\';
  if constexpr (kEscape == kEscapeText) return !content_needs_escape(b);
  return true;
}

// Copies the run of plain ASCII at the start of [in, in + length) to `out`, many bytes at
// a time (the last step's bytes beyond the run are stored too); returns its length.
template <FieldEscape kEscape>
inline std::size_t ascii_run(const unsigned char* in, std::size_t length, unsigned char* out) {
  std::size_t i = 0;
#if LUMARIN_SSE2
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i comma = _mm_set1_epi8(',');
  while (i + kAsciiStep <= length) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    // Signed: the bytes from 0x80 on count as below the space too.
    __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del));
    if constexpr (kEscape == kEscapeJson) {
      stop =
          _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    } else if constexpr (kEscape == kEscapeText) {
      stop = _mm_or_si128(
          stop, _mm_or_si128(_mm_cmpeq_epi8(v, backslash),
                             _mm_or_si128(_mm_cmpeq_epi8(v, semicolon), _mm_cmpeq_epi8(v, comma))));
    }
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
    i += kAsciiStep;
  }
#else
  while (i + kWordBytes <= length) {
    const uint64_t word = load_word(in + i);
    if (word_has_high(word) || word_has_below(word, 0x20) || word_has(word, 0x7F) ||
        (kEscape == kEscapeJson && (word_has(word, '"') || word_has(word, '\\'))) ||
        (kEscape == kEscapeText &&
         (word_has(word, '\\') || word_has(word, ';') || word_has(word, ',')))) {
      break;
    }
    std::memcpy(out + i, &word, sizeof word);
    i += kWordBytes;
  }
#endif
  while (i < length && is_plain_ascii<kEscape>(in[i])) {
    out[i] = in[i];
    ++i;
  }
  return i;
}

// Stores the single byte `b` below 0x80 as the field text has it, escaped as kEscape
// says, at `o`; returns the place after it. `controls` counts the control characters that
// TEXT replaces.
template <FieldEscape kEscape>
inline unsigned char* put_ascii(unsigned char b, unsigned char* o, long long& controls) {
  if constexpr (kEscape == kEscapeJson) {
    if (json_needs_escape(b)) return json_put_escape(b, o);
  } else if constexpr (kEscape == kEscapeText) {
    if (content_needs_escape(b)) return content_put_escape(b, o, controls);
  }
  *o++ = b;
  return o;
}

// The byte at `pos`, which is no plain one and begins no pair of the composed table, at
// `o` as field_text_in_place converts it (escaped as kEscape says); returns the place
// after it and moves `pos` on.
template <FieldEscape kEscape>
inline unsigned char* put_special(const unsigned char* line, std::size_t& pos, std::size_t end,
                                  unsigned char* o, long long& controls) {
  const Utf8Packed* singles = utf8_single_table();
  const unsigned char b = line[pos];
  switch (kFieldByteClasses[b]) {
    case kBytePlain:  // in TEXT, a semicolon or comma, which ascii_run stops at
      ++pos;
      return put_ascii<kEscape>(b, o, controls);
    case kByteDeviceLead:
      if (pos + 1 < end && is_trail_byte(line[pos + 1])) {
        // An organizer character that becomes two single-byte characters.
        const uint16_t standard = DeviceCharLookup[b * 256u + line[pos + 1]];
        pos += 2;
        if (standard == 0) {  // a code without a character: U+3013, as below
          utf8_replaced_add(1);
          return utf8_put_short(o, kUtf8Unmapped);
        }
        for (const unsigned single : {static_cast<unsigned>(standard >> 8), standard & 0xFFu}) {
          if (kEscape == kEscapeText && single < 0x80) {
            o = put_ascii<kEscape>(static_cast<unsigned char>(single), o, controls);
          } else {
            o = utf8_put_short(o, singles[single]);
          }
        }
        return o;
      }
      [[fallthrough]];
    case kByteLead:
      // A valid pair here has no character (its entry is 0): U+3013, counted.
      if (pos + 1 < end && is_trail_byte(line[pos + 1])) {
        pos += 2;
        utf8_replaced_add(1);
        return utf8_put_short(o, kUtf8Unmapped);
      }
      // No valid trail follows: the layout's 0x01.
      ++pos;
      return put_ascii<kEscape>(0x01, o, controls);
    case kByteJsonEscape:
      ++pos;
      return put_ascii<kEscape>(b, o, controls);
    case kByteDropped:
      ++pos;
      return o;
    case kByteLineBreak:
      ++pos;
      return put_ascii<kEscape>('\n', o, controls);
  }
  return o;
}

// The value [pos, end) of LineBuffer into `out` in one pass: the same text as
// field_text_in_place (escaped as kEscape says, `controls` counting what TEXT replaces),
// each character taken once through the composed pair table, the line left as it is.
template <FieldEscape kEscape>
void field_text_direct(std::size_t pos, std::size_t end, std::string& out, long long& controls) {
  const unsigned char* line = LineBuffer.bytes.data();
  const Utf8Packed* pairs = DevicePairs.data();
  const Utf8Packed* singles = utf8_single_table();
  unsigned char chunk[kFieldChunkRoom];
  while (pos < end) {
    const std::size_t stop = std::min(end, pos + kFieldChunkBytes);
    // A pair needs its second byte inside the value.
    const std::size_t pairStop = std::min(stop, end - 1);
    unsigned char* o = chunk;
    while (pos < stop) {
      if (pos < pairStop) {
        Utf8Packed packed = pairs[utf8_pair_index(line + pos)];
        if (packed != 0) {
          o = utf8_put_short(o, packed);
          pos += 2;
          pos = utf8_pair_run(line, pos, pairStop, pairs, o);
          continue;
        }
      }
      const unsigned char b = line[pos];
      if (kFieldByteClasses[b] == kBytePlain && b >= 0x80) {
        if (singles[b] == kUtf8NoCharacter) utf8_replaced_add(1);
        o = utf8_put_short(o, singles[b]);
        ++pos;
        continue;
      }
      if (kFieldByteClasses[b] == kBytePlain) {
        const std::size_t run = ascii_run<kEscape>(line + pos, stop - pos, o);
        o += run;
        pos += run;
        if (run > 0) continue;
      }
      o = put_special<kEscape>(line, pos, end, o, controls);
    }
    out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(o - chunk));
  }
}

}  // namespace

void field_text_begin() {
  if (DevicePairs.empty()) make_device_pairs();
}

namespace {

// Where the value [begin, end) begins once a leading "MEM1:" is dropped (with `memo`).
std::size_t value_start(std::size_t begin, std::size_t end, bool memo) {
  if (memo && end - begin >= kMemoPrefixBytes &&
      equal_caseblind(LineBuffer.bytes.data() + begin, kMemoPrefix, kMemoPrefixBytes)) {
    return begin + kMemoPrefixBytes;
  }
  return begin;
}

bool one_pass() {
  return Export.wordScan && !DevicePairs.empty();
}

}  // namespace

// Converts the value [begin, end) of LineBuffer into `out` as the layout converts its
// characters. With `json`, what a JSON string cannot hold is escaped on the way (the
// writer's escapes), so that the text goes out as it stands.
void field_text(std::size_t begin, std::size_t end, bool memo, bool json, std::string& out) {
  out.clear();
  const std::size_t pos = value_start(begin, end, memo);
  long long controls = 0;  // only TEXT counts them
  if (!one_pass()) {
    field_text_in_place(pos, end, json, Export.wordScan, out);
  } else if (json) {
    field_text_direct<kEscapeJson>(pos, end, out, controls);
  } else {
    field_text_direct<kEscapeNone>(pos, end, out, controls);
  }
}

namespace {

// Puts the run's count of replaced characters back to `count`.
void restore_replaced(long long count) {
  utf8_replaced_reset();
  utf8_replaced_add(count);
}

}  // namespace

void field_text_escaped(std::size_t begin, std::size_t end, bool memo, std::size_t firstLineBytes,
                        std::string& escaped, EscapedParts& parts) {
  escaped.clear();
  parts.firstLine.clear();
  parts.controls = 0;
  if (!one_pass()) {
    // The plain text, then its first line and its escape, the replacements counted apart.
    std::string plain;
    field_text(begin, end, memo, false, plain);
    parts.firstLine.assign(plain, 0, plain.find('\n'));
    parts.more = parts.firstLine.size() < plain.size();
    const long long converted = utf8_replaced();
    content_append_text(escaped, plain);
    parts.controls = utf8_replaced() - converted;
    restore_replaced(converted);
    return;
  }
  const std::size_t pos = value_start(begin, end, memo);
  // The first line ends at the first 0x1F or LF, which no pair holds. Converted on its
  // own, its replacements are counted once, with the whole text.
  const unsigned char* line = LineBuffer.bytes.data();
  std::size_t lineEnd = end;
  if (const void* at = std::memchr(line + pos, kLineBreak, end - pos)) {
    lineEnd = static_cast<std::size_t>(static_cast<const unsigned char*>(at) - line);
  }
  if (const void* at = std::memchr(line + pos, '\n', lineEnd - pos)) {
    lineEnd = static_cast<std::size_t>(static_cast<const unsigned char*>(at) - line);
  }
  parts.more = lineEnd < end;
  // Every byte but 0x0C and 0x1E, which are dropped, is a column at least: past
  // `firstLineBytes` of them the line is longer than that many columns, and only so much
  // is converted.
  if (lineEnd - pos > firstLineBytes &&
      std::memchr(line + pos, kFormFeed, lineEnd - pos) == nullptr &&
      std::memchr(line + pos, kRecordMark, lineEnd - pos) == nullptr) {
    lineEnd = pos + firstLineBytes;
    parts.more = true;
  }
  const long long before = utf8_replaced();
  long long none = 0;
  field_text_direct<kEscapeNone>(pos, lineEnd, parts.firstLine, none);
  restore_replaced(before);
  field_text_direct<kEscapeText>(pos, end, escaped, parts.controls);
}
