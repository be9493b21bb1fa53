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

// Printable ASCII that goes out as it is (in JSON, no quote or backslash).
template <bool kJson>
constexpr bool is_plain_ascii(unsigned char b) {
  return b >= 0x20 && b < 0x7F && (!kJson || (b != '"' && b != '\\'));
}

// Copies the run of plain ASCII at the start of [in, in + length) to `out`, many bytes at
// a time (the last step's bytes beyond the run are stored too); returns its length.
template <bool kJson>
inline std::size_t ascii_run(const unsigned char* in, std::size_t length, unsigned char* out) {
  std::size_t i = 0;
#if LUMARIN_SSE2
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (i + kAsciiStep <= length) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    // Signed: the bytes from 0x80 on count as below the space too.
    __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del));
    if constexpr (kJson) {
      stop =
          _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    }
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
    i += kAsciiStep;
  }
#else
  while (i + kWordBytes <= length) {
    const uint64_t word = load_word(in + i);
    if (word_has_high(word) || word_has_below(word, 0x20) || word_has(word, 0x7F) ||
        (kJson && (word_has(word, '"') || word_has(word, '\\')))) {
      break;
    }
    std::memcpy(out + i, &word, sizeof word);
    i += kWordBytes;
  }
#endif
  while (i < length && is_plain_ascii<kJson>(in[i])) {
    out[i] = in[i];
    ++i;
  }
  return i;
}

// A pair whose character takes three bytes of UTF-8, as nearly all do: its packed form
// is at least this, and no other is (the composed table exists only where no character
// takes four).
constexpr Utf8Packed kThreeBytes = Utf8Packed{3} << kUtf8LengthShift;

// Converts the run of pairs whose characters take three bytes from `pos` on, none
// beginning at `stop` or later, moving `o`; returns where the run ends. Eight at a time,
// one bound check for them.
inline std::size_t pair_run(const unsigned char* line, std::size_t pos, std::size_t stop,
                            const Utf8Packed* pairs, unsigned char*& o) {
  constexpr std::size_t kStep = 16;  // bytes of eight pairs
  for (; pos + kStep <= stop + 1; pos += kStep) {
    for (std::size_t i = 0; i < kStep; i += 2) {
      const Utf8Packed packed = pairs[utf8_pair_index(line + pos + i)];
      if (packed < kThreeBytes) return pos + i;
      utf8_store(o, packed);
      o += 3;
    }
  }
  Utf8Packed packed;
  while (pos < stop && (packed = pairs[utf8_pair_index(line + pos)]) >= kThreeBytes) {
    utf8_store(o, packed);
    o += 3;
    pos += 2;
  }
  return pos;
}

// The value [pos, end) of LineBuffer into `out` in one pass: the same text as
// field_text_in_place, each character taken once through the composed pair table, the
// line left as it is.
template <bool kJson>
void field_text_direct(std::size_t pos, std::size_t end, std::string& out) {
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
          pos = pair_run(line, pos, pairStop, pairs, o);
          continue;
        }
      }
      const unsigned char b = line[pos];
      switch (kFieldByteClasses[b]) {
        case kBytePlain:
          if (b >= 0x80) {
            if (singles[b] == kUtf8NoCharacter) utf8_replaced_add(1);
            o = utf8_put_short(o, singles[b]);
            ++pos;
          } else {
            const std::size_t run = ascii_run<kJson>(line + pos, stop - pos, o);
            o += run;
            pos += run;
            if (run == 0) {  // a quote or backslash outside JSON
              *o++ = b;
              ++pos;
            }
          }
          break;
        case kByteDeviceLead:
          if (pos + 1 < end && is_trail_byte(line[pos + 1])) {
            // An organizer character that becomes two single-byte characters.
            const uint16_t standard = DeviceCharLookup[b * 256u + line[pos + 1]];
            if (standard == 0) {  // a code without a character: U+3013, as below
              o = utf8_put_short(o, kUtf8Unmapped);
              utf8_replaced_add(1);
              pos += 2;
              break;
            }
            o = utf8_put_short(o, singles[standard >> 8]);
            o = utf8_put_short(o, singles[standard & 0xFF]);
            pos += 2;
            break;
          }
          [[fallthrough]];
        case kByteLead:
          // A valid pair here has no character (its entry is 0): U+3013, counted.
          if (pos + 1 < end && is_trail_byte(line[pos + 1])) {
            o = utf8_put_short(o, kUtf8Unmapped);
            utf8_replaced_add(1);
            pos += 2;
            break;
          }
          // No valid trail follows: the layout's 0x01.
          if constexpr (kJson) {
            o = json_put_escape(0x01, o);
          } else {
            *o++ = 0x01;
          }
          ++pos;
          break;
        case kByteJsonEscape:
          if constexpr (kJson) {
            o = json_put_escape(b, o);
          } else {
            *o++ = b;
          }
          ++pos;
          break;
        case kByteDropped:
          ++pos;
          break;
        case kByteLineBreak:
          if constexpr (kJson) {
            o = json_put_escape('\n', o);
          } else {
            *o++ = '\n';
          }
          ++pos;
          break;
      }
    }
    out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(o - chunk));
  }
}

}  // namespace

void field_text_begin() {
  if (DevicePairs.empty()) make_device_pairs();
}

// Converts the value [begin, end) of LineBuffer into `out` as the layout converts its
// characters. With `json`, what a JSON string cannot hold is escaped on the way (the
// writer's escapes), so that the text goes out as it stands.
void field_text(std::size_t begin, std::size_t end, bool memo, bool json, std::string& out) {
  out.clear();
  std::size_t pos = begin;
  if (memo && end - begin >= kMemoPrefixBytes &&
      equal_caseblind(LineBuffer.bytes.data() + pos, kMemoPrefix, kMemoPrefixBytes)) {
    pos += kMemoPrefixBytes;
  }
  if (!Export.wordScan || DevicePairs.empty()) {
    field_text_in_place(pos, end, json, Export.wordScan, out);
  } else if (json) {
    field_text_direct<true>(pos, end, out);
  } else {
    field_text_direct<false>(pos, end, out);
  }
}
