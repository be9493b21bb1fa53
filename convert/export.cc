#include "convert/export.h"

#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/buffers.h"
#include "convert/devchar.h"
#include "convert/folder_output.h"
#include "convert/ical_writer.h"
#include "convert/items.h"
#include "convert/json_writer.h"
#include "convert/notes_writer.h"
#include "convert/plain_run.h"
#include "convert/settings.h"
#include "convert/utf8.h"
#include "convert/vcard_writer.h"
#include "convert/word_scan.h"
#include "host/sjis.h"

ExportRunInfo ExportRun;
bool ExportWordScan = true;

namespace {

constexpr unsigned char kFormFeed = 0x0C;   // dropped, as the layout drops it
constexpr unsigned char kRecordSep = 0x1E;  // dropped, as the layout drops it
constexpr unsigned char kLineBreak = 0x1F;  // the organizer's line break inside a field
constexpr char kMemoPrefix[] = "MEM1:";
constexpr std::size_t kMemoPrefixBytes = sizeof kMemoPrefix - 1;

struct TagName {
  const char* name;
  ExportTag tag;
};
constexpr TagName kTagNames[] = {
    {"NAME", kTagName}, {"NAPR", kTagNapr}, {"OFCE", kTagOfce}, {"SCTN", kTagSctn},
    {"OFPR", kTagOfpr}, {"PSTN", kTagPstn}, {"TEL1", kTagTel1}, {"FAX1", kTagFax1},
    {"ZIPC", kTagZipc}, {"ADR1", kTagAdr1}, {"BRTH", kTagBrth}, {"MEM1", kTagMem1},
    {"ETDY", kTagEtdy}, {"TIM1", kTagTim1}, {"TIM2", kTagTim2}, {"ALRM", kTagAlrm},
    {"LTDY", kTagLtdy}, {"FNDY", kTagFndy}, {"PRTY", kTagPrty}, {"SCRT", kTagScrt},
    {"CHK1", kTagChk1}, {"CHK2", kTagChk2}, {"CHK3", kTagChk3}, {"CHK4", kTagChk4},
    {"ZIP2", kTagZip2}, {"ADR2", kTagAdr2},
};

// Families of tags by their beginning: TEL and FAX followed by digits only.
struct TagFamily {
  const char* prefix;
  bool digitsOnly;
  ExportTag tag;
};
constexpr TagFamily kTagFamilies[] = {
    {"TEL", true, kTagTelMore}, {"FAX", true, kTagFaxMore}, {"EMAL", false, kTagEmail},
    {"MAIL", false, kTagEmail}, {"URL", false, kTagUrl},
};

// The state of an export run, gathered in one place.
struct ExportState {
  bool useItems = false;
  // The current header's fields by field number (0 is the "i"); a deque, so that the
  // "#N" entries that a longer record adds leave earlier entries where they are.
  std::deque<HeaderTag> header;
  RecordKind kind = kKindMemo;
  ExportRecord record;
  std::string text;   // what one record (or title) writes, reused
  std::string title;  // a "T" line's text, reused
  long long notesWritten = 0;
};
ExportState State;

// The record lines written so far, by a 64-bit fingerprint, so that identical lines get
// UIDs of their own: an open-addressed set (8 bytes a slot, at most 3/4 full; 0 marks a
// free slot), and the counts of the few lines that came more than once.
struct SeenLines {
  std::vector<uint64_t> slots;
  std::size_t used = 0;
  std::unordered_map<uint64_t, uint64_t> repeats;
};
SeenLines Seen;

constexpr std::size_t kSeenInitialSlots = 1024;

void seen_insert(uint64_t fingerprint) {
  const std::size_t mask = Seen.slots.size() - 1;
  std::size_t at = static_cast<std::size_t>(fingerprint) & mask;
  while (Seen.slots[at] != 0) at = (at + 1) & mask;
  Seen.slots[at] = fingerprint;
}

// How many identical lines came before this one; notes this one.
uint64_t seen_count(uint64_t fingerprint) {
  if (fingerprint == 0) fingerprint = 1;
  if (Seen.slots.empty()) Seen.slots.assign(kSeenInitialSlots, 0);
  const std::size_t mask = Seen.slots.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(fingerprint) & mask; Seen.slots[at] != 0;
       at = (at + 1) & mask) {
    if (Seen.slots[at] == fingerprint) return Seen.repeats[fingerprint]++ + 1;
  }
  if ((Seen.used + 1) * 4 > Seen.slots.size() * 3) {
    std::vector<uint64_t> old;
    old.swap(Seen.slots);
    Seen.slots.assign(old.size() * 2, 0);
    for (uint64_t key : old) {
      if (key != 0) seen_insert(key);
    }
  }
  seen_insert(fingerprint);
  ++Seen.used;
  return 0;
}

ExportTag tag_of(const unsigned char* bytes, std::size_t length) {
  if (length == 4) {
    for (const TagName& entry : kTagNames) {
      if (equal_caseblind(bytes, reinterpret_cast<const unsigned char*>(entry.name), 4)) {
        return entry.tag;
      }
    }
  }
  for (const TagFamily& family : kTagFamilies) {
    const std::size_t prefix = std::strlen(family.prefix);
    if (length < prefix ||
        !equal_caseblind(bytes, reinterpret_cast<const unsigned char*>(family.prefix), prefix)) {
      continue;
    }
    if (!family.digitsOnly) return family.tag;
    if (length == prefix) continue;
    bool digitsOnly = true;
    for (std::size_t i = prefix; i < length; ++i) digitsOnly &= bytes[i] >= '0' && bytes[i] <= '9';
    if (digitsOnly) return family.tag;
  }
  return kTagOther;
}

// With an item file, a field is taken when a listed item begins its header tag.
bool taken_by_items(const unsigned char* bytes, std::size_t length) {
  if (!State.useItems) return true;
  for (int item = 0; item < ItemList.count; ++item) {
    const std::size_t tagLength = std::strlen(ItemList.tags[item]);
    if (tagLength <= length &&
        equal_caseblind(bytes, reinterpret_cast<const unsigned char*>(ItemList.tags[item]),
                        tagLength)) {
      return true;
    }
  }
  return false;
}

// The line's length up to its first NUL, as the record walk counts it.
std::size_t line_length() {
  const unsigned char* line = LineBuffer.bytes.data();
  const void* nul = std::memchr(line, '\0', LineBuffer.length);
  return nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - line)
             : LineBuffer.length;
}

// Calls visit(fieldNo, begin, end) for every quoted field of the line in LineBuffer, with
// [begin, end) its value, exactly as the layout splits a record: commas inside a quoted
// value belong to it, and a value without its closing quote runs to the line's end
// (its line feed left out).
template <typename Visit>
void walk_fields(Visit visit) {
  const unsigned char* line = LineBuffer.bytes.data();
  const std::size_t length = line_length();
  std::size_t pos = 0;
  int32_t field = 0;
  while (pos < length) {
    const void* comma = std::memchr(line + pos, ',', length - pos);
    pos =
        comma ? static_cast<std::size_t>(static_cast<const unsigned char*>(comma) - line) : length;
    ++field;
    ++pos;
    if (pos >= length) break;
    if (line[pos] != '"') continue;  // empty or unquoted: absent
    const std::size_t begin = ++pos;
    for (;;) {
      const void* quote = std::memchr(line + pos, '"', length - pos);
      if (quote == nullptr) {
        pos = length;
        break;
      }
      pos = static_cast<std::size_t>(static_cast<const unsigned char*>(quote) - line);
      if (at_field_end(static_cast<Cursor>(pos))) break;
      ++pos;
    }
    std::size_t end = pos;
    if (end == length && end > begin && line[end - 1] == '\n') --end;
    visit(field, begin, end);
  }
}

// "#7": how a field that its header does not name is named.
std::string field_number_name(std::size_t field) {
  std::string name = std::to_string(field);
  name.insert(name.begin(), '#');
  return name;
}

// The header entry of field `field`, "#N" entries made for fields beyond the header.
const HeaderTag& header_tag(int32_t field) {
  while (State.header.size() <= static_cast<std::size_t>(field)) {
    HeaderTag extra;
    extra.name = field_number_name(State.header.size());
    extra.taken = taken_by_items(nullptr, 0);
    if (Settings.exportKind == kExportJson) extra.jsonKey = json_key(extra);
    State.header.push_back(std::move(extra));
  }
  return State.header[static_cast<std::size_t>(field)];
}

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
  classes[kRecordSep] = kByteDropped;
  classes[kLineBreak] = kByteLineBreak;
  return classes;
}
constexpr std::array<ByteClass, 256> kByteClasses = make_byte_classes();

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
    while (scan && pos + 1 < end && kByteClasses[line[pos]] == kByteLead &&
           kValidTrail[line[pos + 1]]) {
      pos += 2;
    }
    if (pos >= end) break;
    const unsigned char b = line[pos];
    switch (kByteClasses[b]) {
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
  return !is_lead_byte(first) && !is_lead_byte(second) && kByteClasses[second] == kBytePlain;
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
constexpr std::size_t kAsciiStep = 16;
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
#if defined(__SSE2__)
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

// The pair table's index of the two bytes at `two`: first + 256 * second.
inline std::size_t pair_index(const unsigned char* two) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t both;
    std::memcpy(&both, two, sizeof both);
    return both;
  } else {
    return two[0] | static_cast<std::size_t>(two[1]) << 8;
  }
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
        Utf8Packed packed = pairs[pair_index(line + pos)];
        if (packed != 0) {
          do {
            o = utf8_put_short(o, packed);
            pos += 2;
          } while (pos < pairStop && (packed = pairs[pair_index(line + pos)]) != 0);
          continue;
        }
      }
      const unsigned char b = line[pos];
      switch (kByteClasses[b]) {
        case kBytePlain:
          if (b >= 0x80) {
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
            o = utf8_put_short(o, singles[standard >> 8]);
            o = utf8_put_short(o, singles[standard & 0xFF]);
            pos += 2;
            break;
          }
          [[fallthrough]];
        case kByteLead:
          // No valid trail follows (a pair would have been taken above): the layout's 0x01.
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

// Converts the value [begin, end) of LineBuffer into `out` as the layout converts its
// characters. With `json`, what a JSON string cannot hold is escaped on the way (the
// writer's escapes), so that the text goes out as it stands.
void field_text(std::size_t begin, std::size_t end, bool memo, bool json, std::string& out) {
  out.clear();
  std::size_t pos = begin;
  if (memo && end - begin >= kMemoPrefixBytes &&
      equal_caseblind(LineBuffer.bytes.data() + pos,
                      reinterpret_cast<const unsigned char*>(kMemoPrefix), kMemoPrefixBytes)) {
    pos += kMemoPrefixBytes;
  }
  Utf8UserCodesReplaced += utf8_count_user_codes(LineBuffer.bytes.data() + pos, end - pos);
  if (!ExportWordScan || DevicePairs.empty()) {
    field_text_in_place(pos, end, json, ExportWordScan, out);
  } else if (json) {
    field_text_direct<true>(pos, end, out);
  } else {
    field_text_direct<false>(pos, end, out);
  }
}

// A generated "TAG#2" that another field of the header is named already takes the next
// free number, so that no key of a record comes twice.
void unique_json_keys() {
  std::unordered_set<std::string> used;
  for (const HeaderTag& entry : State.header) {
    if (entry.repeat == 1) used.insert(entry.name);
  }
  for (HeaderTag& entry : State.header) {
    if (entry.repeat == 1) continue;
    int32_t number = entry.repeat;
    while (used.count(json_key_name(entry.name, number)) != 0) ++number;
    const std::string name = json_key_name(entry.name, number);
    used.insert(name);
    entry.jsonKey = json_key_of(name);
  }
}

RecordKind kind_of_header() {
  bool todo = false;
  bool schedule = false;
  for (const HeaderTag& entry : State.header) {
    switch (entry.tag) {
      case kTagName:
      case kTagOfce:
        return kKindAddress;
      case kTagLtdy:
      case kTagFndy:
      case kTagPrty:
        todo = true;
        break;
      case kTagTim1:
      case kTagTim2:
      case kTagAlrm:
      case kTagEtdy:
        schedule = true;
        break;
      default:
        break;
    }
  }
  if (todo) return kKindTodo;
  return schedule ? kKindSchedule : kKindMemo;
}

bool export_writes(RecordKind kind) {
  switch (Settings.exportKind) {
    case kExportJson:
      return true;
    case kExportVcard:
      return kind == kKindAddress;
    case kExportIcal:
    case kExportNotes:
      return kind != kKindAddress;
    default:
      return false;
  }
}

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

int digits(const unsigned char* bytes, std::size_t count) {
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value * 10 + (bytes[i] - '0');
  return value;
}

uint64_t rotl(uint64_t x, int r) {
  return (x << r) | (x >> (64 - r));
}

uint64_t fmix(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

// Little-endian on every host, so that a file gives the same UIDs everywhere.
uint64_t load64(const unsigned char* p, std::size_t count) {
  uint64_t value = 0;
  for (std::size_t i = count; i-- > 0;) value = (value << 8) | p[i];
  return value;
}

// The same of eight bytes: one load where the host is little-endian.
uint64_t load64_full(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
  } else {
    return load64(p, 8);
  }
}

}  // namespace

std::string_view first_line(std::string_view text) {
  const std::size_t at = text.find('\n');
  return at == std::string_view::npos ? text : text.substr(0, at);
}

long long days_from_civil(int year, int month, int day) {
  // Howard Hinnant's days_from_civil: years begin in March, so the leap day ends one.
  const long long y = year - (month <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

long long minutes_of(const CivilTime& when) {
  return days_from_civil(when.year, when.month, when.day) * 1440 + when.hour * 60 + when.minute;
}

void civil_from_minutes(long long minutes, CivilTime& when) {
  // Howard Hinnant's civil_from_days.
  long long days = minutes >= 0 ? minutes / 1440 : (minutes - 1439) / 1440;
  const long long rest = minutes - days * 1440;
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  when.year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  when.month = static_cast<int>(month);
  when.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  when.hour = static_cast<int>(rest / 60);
  when.minute = static_cast<int>(rest % 60);
  when.second = 0;
}

std::size_t format_iso(const ExportField& field, char* out) {
  const CivilTime& t = field.when;
  auto put = [&out](int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    out += width;
  };
  char* const first = out;
  put(t.year, 4);
  *out++ = '-';
  put(t.month, 2);
  *out++ = '-';
  put(t.day, 2);
  if (field.kind == kValueDateTime) {
    *out++ = 'T';
    put(t.hour, 2);
    *out++ = ':';
    put(t.minute, 2);
  }
  *out = '\0';
  return static_cast<std::size_t>(out - first);
}

std::string_view display_value(const ExportField& field, char* isoStore) {
  if (field.kind == kValueText) return field.text;
  return std::string_view(isoStore, format_iso(field, isoStore));
}

ValueKind parse_date_time(const unsigned char* bytes, std::size_t length, bool withTime,
                          CivilTime& when) {
  if (length != 8 && !(withTime && length == 12)) return kValueText;
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return kValueText;
  }
  CivilTime t;
  t.year = digits(bytes, 4);
  t.month = digits(bytes + 4, 2);
  t.day = digits(bytes + 6, 2);
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > days_in_month(t.year, t.month)) {
    return kValueText;
  }
  if (length == 12) {
    t.hour = digits(bytes + 8, 2);
    t.minute = digits(bytes + 10, 2);
    if (t.hour > 23 || t.minute > 59) return kValueText;
  }
  when = t;
  return length == 12 ? kValueDateTime : kValueDate;
}

void hash128(const unsigned char* bytes, std::size_t length, uint64_t seed, uint64_t out[2]) {
  constexpr uint64_t c1 = 0x87c37b91114253d5ULL;
  constexpr uint64_t c2 = 0x4cf5ad432745937fULL;
  uint64_t h1 = seed;
  uint64_t h2 = seed;
  const std::size_t blocks = length / 16;
  for (std::size_t i = 0; i < blocks; ++i) {
    uint64_t k1 = load64_full(bytes + i * 16);
    uint64_t k2 = load64_full(bytes + i * 16 + 8);
    k1 *= c1;
    k1 = rotl(k1, 31);
    k1 *= c2;
    h1 ^= k1;
    h1 = rotl(h1, 27);
    h1 += h2;
    h1 = h1 * 5 + 0x52dce729;
    k2 *= c2;
    k2 = rotl(k2, 33);
    k2 *= c1;
    h2 ^= k2;
    h2 = rotl(h2, 31);
    h2 += h1;
    h2 = h2 * 5 + 0x38495ab5;
  }
  const unsigned char* tail = bytes + blocks * 16;
  const std::size_t rest = length & 15;
  if (rest > 8) {
    uint64_t k2 = load64(tail + 8, rest - 8);
    k2 *= c2;
    k2 = rotl(k2, 33);
    k2 *= c1;
    h2 ^= k2;
  }
  if (rest > 0) {
    uint64_t k1 = load64(tail, rest < 8 ? rest : 8);
    k1 *= c1;
    k1 = rotl(k1, 31);
    k1 *= c2;
    h1 ^= k1;
  }
  h1 ^= length;
  h2 ^= length;
  h1 += h2;
  h2 += h1;
  h1 = fmix(h1);
  h2 = fmix(h2);
  h1 += h2;
  h2 += h1;
  out[0] = h1;
  out[1] = h2;
}

void make_uid(const uint64_t lineHash[2], uint64_t repeats, char* out) {
  uint64_t h[2] = {lineHash[0], lineHash[1]};
  if (repeats > 0) {
    // The n-th copy of a line: the hash of its hash and n.
    unsigned char mixed[24];
    for (int i = 0; i < 8; ++i) {
      mixed[i] = static_cast<unsigned char>(h[0] >> (8 * i));
      mixed[8 + i] = static_cast<unsigned char>(h[1] >> (8 * i));
      mixed[16 + i] = static_cast<unsigned char>(repeats >> (8 * i));
    }
    hash128(mixed, sizeof mixed, 0, h);
  }
  unsigned char u[16];
  for (int i = 0; i < 8; ++i) {
    u[i] = static_cast<unsigned char>(h[0] >> (56 - 8 * i));
    u[8 + i] = static_cast<unsigned char>(h[1] >> (56 - 8 * i));
  }
  u[6] = static_cast<unsigned char>((u[6] & 0x0F) | 0x80);  // version 8
  u[8] = static_cast<unsigned char>((u[8] & 0x3F) | 0x80);  // variant 10
  static constexpr char kHex[] = "0123456789abcdef";
  char* o = out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *o++ = '-';
    *o++ = kHex[u[i] >> 4];
    *o++ = kHex[u[i] & 15];
  }
  *o = '\0';
}

bool export_begin(bool useItems) {
  State.useItems = useItems;
  State.header.clear();
  State.kind = kKindMemo;
  Seen = SeenLines();
  State.text.clear();
  State.notesWritten = 0;
  ExportRun.stamp = CivilTime{1970, 1, 1, 0, 0, 0};
  if (Settings.exportKind == kExportIcal) {
    CivilTime now;
    if (clock_run_time(now)) ExportRun.stamp = now;
  }
  ical_reset();
  if (!Settings.folder.empty()) folder_begin();
  if (!utf8_table_init()) return false;
  if (DevicePairs.empty()) make_device_pairs();
  return true;
}

void export_header_line() {
  State.header.clear();
  State.header.emplace_back();  // field 0, the "i"
  std::unordered_map<std::string, int32_t> counts;
  const unsigned char* line = LineBuffer.bytes.data();
  walk_fields([&](int32_t field, std::size_t begin, std::size_t end) {
    header_tag(field - 1);  // "#N" for unquoted fields before this one
    HeaderTag entry;
    const std::size_t length = end - begin;
    if (length == 0) {
      entry.name = field_number_name(static_cast<std::size_t>(field));
    } else {
      sjis_to_utf8(line + begin, length, entry.name);
      Utf8UserCodesReplaced += utf8_count_user_codes(line + begin, length);
      std::string folded(reinterpret_cast<const char*>(line + begin), length);
      for (char& c : folded) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
      entry.repeat = ++counts[folded];
    }
    entry.tag = tag_of(line + begin, length);
    entry.taken = taken_by_items(line + begin, length);
    if (Settings.exportKind == kExportJson) entry.jsonKey = json_key(entry);
    if (State.header.size() == static_cast<std::size_t>(field)) {
      State.header.push_back(std::move(entry));
    } else {
      State.header[static_cast<std::size_t>(field)] = std::move(entry);
    }
  });
  if (Settings.exportKind == kExportJson) unique_json_keys();
  State.kind = kind_of_header();
}

void export_title_line(long long lineNumber, BufioHandle textHandle) {
  if (Settings.exportKind != kExportJson) return;
  std::string& title = State.title;
  title.clear();
  walk_fields([&](int32_t field, std::size_t begin, std::size_t end) {
    if (field == 1) field_text(begin, end, false, false, title);
  });
  State.text.clear();
  json_write_title(title, lineNumber, State.text);
  bufio_write(reinterpret_cast<const unsigned char*>(State.text.data()), State.text.size(),
              textHandle);
}

void export_record_line(long long recordNumber, long long lineNumber, BufioHandle textHandle) {
  if (!export_writes(State.kind)) return;
  ExportRecord& record = State.record;
  record.kind = State.kind;
  record.number = recordNumber;
  record.line = lineNumber;
  record.count = 0;

  const unsigned char* line = LineBuffer.bytes.data();
  if (Settings.exportKind != kExportJson) {
    // From the bytes as read, before the organizer characters are converted in place.
    std::size_t length = line_length();
    if (length > 0 && line[length - 1] == '\n') --length;
    uint64_t h[2];
    hash128(line, length, 0, h);
    make_uid(h, seen_count(h[0]), record.uid);
  }

  walk_fields([&](int32_t field, std::size_t begin, std::size_t end) {
    const HeaderTag& header = header_tag(field);
    if (!header.taken) return;
    if (record.count == record.fields.size()) record.fields.emplace_back();
    ExportField& f = record.fields[record.count++];
    f.header = &header;
    f.kind = kValueText;
    switch (header.tag) {
      case kTagEtdy:
      case kTagBrth:
      case kTagLtdy:
      case kTagFndy:
        f.kind = parse_date_time(line + begin, end - begin, false, f.when);
        break;
      case kTagTim1:
      case kTagTim2:
      case kTagAlrm:
        f.kind = parse_date_time(line + begin, end - begin, true, f.when);
        break;
      default:
        break;
    }
    field_text(begin, end, header.tag == kTagMem1, Settings.exportKind == kExportJson, f.text);
  });

  State.text.clear();
  const bool folder = !Settings.folder.empty();
  switch (Settings.exportKind) {
    case kExportJson:
      json_write_record(record, State.text);
      break;
    case kExportVcard:
      vcard_write_record(record, State.text);
      if (folder) folder_write(std::string(record.uid) + ".vcf", State.text, true);
      break;
    case kExportIcal:
      ical_write_record(record, State.text);
      if (folder) {
        // A file of its own holds a whole calendar.
        ical_finish(State.text);
        folder_write(std::string(record.uid) + ".ics", State.text, true);
      }
      break;
    case kExportNotes:
      if (!ical_is_journal(record)) return;
      if (folder) {
        State.text.append("---\nuid: ").append(record.uid).append("\n---\n\n");
        notes_write_record(record, State.text);
        folder_write(folder_note_name(notes_file_base(record), record.uid), State.text, false);
      } else {
        // Sections of one document, a blank line between them.
        if (State.notesWritten++ > 0) State.text.push_back('\n');
        notes_write_record(record, State.text);
      }
      break;
    default:
      break;
  }
  if (folder) return;
  bufio_write(reinterpret_cast<const unsigned char*>(State.text.data()), State.text.size(),
              textHandle);
}

void export_end(BufioHandle textHandle) {
  State.text.clear();
  if (!Settings.folder.empty()) return;
  if (Settings.exportKind == kExportIcal) ical_finish(State.text);
  bufio_write(reinterpret_cast<const unsigned char*>(State.text.data()), State.text.size(),
              textHandle);
}
