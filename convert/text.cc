#include "convert/text.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/devchar.h"
#include "convert/items.h"
#include "driver/settings.h"
#include "host/sjis.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LUMARIN_WIDE_WINDOWS 1
#endif

bool TextPlainRuns = true;
bool TextWideWindows = true;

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

// What a byte means to a run of ordinary characters, as flags: a byte that needs its own
// rule (a control byte, a quote that may end the field), and a lead byte whose characters
// may be organizer codes (converted on the slow path); and which bytes cannot follow a
// lead byte.
constexpr unsigned char kRunStop = 1;
constexpr unsigned char kRunRows = 4;
struct RunBytes {
  unsigned char flags[256] = {};
  bool badTrail[256] = {};
  constexpr RunBytes() {
    for (int b = 0; b < 256; ++b) {
      const auto c = static_cast<unsigned char>(b);
      if (c < 0x20 || c == kQuote) flags[b] = kRunStop;
      badTrail[b] = !is_device_trail_byte(c);
    }
    for (unsigned char lead : kRowLeads) flags[lead] = kRunRows;
  }
};
constexpr RunBytes kRunBytes;

#if defined(__SSE2__)
constexpr Cursor kWindowBytes = 64;

struct WindowMasks {
  uint64_t lead;      // lead-range bytes
  uint64_t special;   // control bytes, quotes, and leads that may begin an organizer code
  uint64_t badTrail;  // bytes that cannot follow a lead byte
};

// The vector tests below find the organizer's leads as 0x84, 0x98 and everything from 0xEB.
constexpr bool rows_are_covered() {
  for (unsigned char lead : kRowLeads) {
    if (lead != 0x84 && lead != 0x98 && lead < 0xEB) return false;
  }
  return true;
}
static_assert(rows_are_covered(), "a new organizer lead needs its own vector test");

// One bit per byte of the 64 at `p`. Unsigned ranges are tested as signed ones on the
// bytes with their top bit flipped. `special` may hold more leads than the organizer's
// (every lead from 0xEB on, one test instead of three): such a character only takes the
// slow path, which leaves it as it is.
WindowMasks classify_window(const unsigned char* p) {
  WindowMasks m{0, 0, 0};
  const auto bytes = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
  const __m128i flip = bytes(0x80);
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const __m128i w = _mm_xor_si128(v, flip);  // v - 0x80 as a signed byte
    // Lead bytes are exactly those that XOR 0x20 and minus 0xA1 move into 00-3B; minus
    // 0x21 instead, into 80-BB, below 0xBC as signed bytes.
    const __m128i moved = _mm_sub_epi8(_mm_xor_si128(v, bytes(0x20)), bytes(0x21));
    const __m128i lead = _mm_cmpgt_epi8(bytes(0x3C ^ 0x80), moved);
    const __m128i control = _mm_cmpgt_epi8(bytes(0x20 ^ 0x80), w);  // 00-1F
    const __m128i rows =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, bytes(0x84)), _mm_cmpeq_epi8(v, bytes(0x98))),
                     _mm_cmpgt_epi8(w, bytes(0xEA ^ 0x80)));  // EB-FF
    const __m128i special =
        _mm_or_si128(_mm_or_si128(control, _mm_cmpeq_epi8(v, bytes(kQuote))), rows);
    // Not a trail: 00-3F, 7F, FD-FF, which plus 3 are 00-42 and 82.
    const __m128i badTrail =
        _mm_or_si128(_mm_cmpgt_epi8(bytes(0x43 ^ 0x80), _mm_add_epi8(w, bytes(3))),
                     _mm_cmpeq_epi8(v, bytes(0x7F)));
    const int shift = 16 * part;
    m.lead |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(lead))) << shift;
    m.special |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(special))) << shift;
    m.badTrail |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(badTrail)))
                  << shift;
  }
  return m;
}

#if defined(LUMARIN_WIDE_WINDOWS)
// The byte values the wide classification compares with, 32 copies each: read from
// memory, they cost no instruction of their own instead of three each at every call.
enum WideByte {
  kWideFlip,
  kWideLeadShift,
  kWideLeadOffset,
  kWideLeadLimit,
  kWideControlLimit,
  kWideRow84,
  kWideRow98,
  kWideHighLeads,
  kWideQuote,
  kWideTrailOffset,
  kWideTrailLimit,
  kWideDelete,
  kWideByteCount
};
struct alignas(32) WideBytes {
  unsigned char rows[kWideByteCount][32] = {};
  constexpr WideBytes() {
    constexpr unsigned char values[kWideByteCount] = {0x80,        0x20, 0x21,        0x3C ^ 0x80,
                                                      0x20 ^ 0x80, 0x84, 0x98,        0xEA ^ 0x80,
                                                      kQuote,      3,    0x43 ^ 0x80, 0x7F};
    for (int r = 0; r < kWideByteCount; ++r) {
      for (int i = 0; i < 32; ++i) rows[r][i] = values[r];
    }
  }
};
constexpr WideBytes kWideBytes;

// The same masks 32 bytes at a time, for processors that have the 32-byte vector unit.
__attribute__((target("avx2"))) WindowMasks classify_window_wide(const unsigned char* p) {
  // Hidden from the optimizer, which would otherwise build every value in registers again.
  const unsigned char(*values)[32] = kWideBytes.rows;
  __asm__("" : "+r"(values));
#define LUMARIN_WIDE(name) _mm256_load_si256(reinterpret_cast<const __m256i*>(values[kWide##name]))
  WindowMasks m{0, 0, 0};
  for (int part = 0; part < 2; ++part) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
    const __m256i w = _mm256_xor_si256(v, LUMARIN_WIDE(Flip));
    const __m256i moved =
        _mm256_sub_epi8(_mm256_xor_si256(v, LUMARIN_WIDE(LeadShift)), LUMARIN_WIDE(LeadOffset));
    const __m256i lead = _mm256_cmpgt_epi8(LUMARIN_WIDE(LeadLimit), moved);
    const __m256i control = _mm256_cmpgt_epi8(LUMARIN_WIDE(ControlLimit), w);
    const __m256i rows = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, LUMARIN_WIDE(Row84)),
                                                         _mm256_cmpeq_epi8(v, LUMARIN_WIDE(Row98))),
                                         _mm256_cmpgt_epi8(w, LUMARIN_WIDE(HighLeads)));
    const __m256i special =
        _mm256_or_si256(_mm256_or_si256(control, _mm256_cmpeq_epi8(v, LUMARIN_WIDE(Quote))), rows);
    const __m256i badTrail = _mm256_or_si256(
        _mm256_cmpgt_epi8(LUMARIN_WIDE(TrailLimit), _mm256_add_epi8(w, LUMARIN_WIDE(TrailOffset))),
        _mm256_cmpeq_epi8(v, LUMARIN_WIDE(Delete)));
    const int shift = 32 * part;
    m.lead |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lead))) << shift;
    m.special |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(special)))
                 << shift;
    m.badTrail |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(badTrail)))
                  << shift;
  }
  return m;
#undef LUMARIN_WIDE
}

bool has_wide_vectors() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
bool has_wide_vectors() {
  return false;
}
WindowMasks classify_window_wide(const unsigned char* p) {
  return classify_window(p);
}
#endif

// The trail bytes of a window whose first byte begins a character. Every maximal run of
// lead-range bytes begins a character (the byte before it is a one-byte character or a
// trail), so within a run and the byte after it the trails are those at odd offsets
// from the run's start. Adding a run's first bit to the mask ripples through the run and
// marks the byte after it: the XOR is the run and that byte.
uint64_t trail_positions(uint64_t lead) {
  constexpr uint64_t kEven = 0x5555555555555555ull;
  const uint64_t runStarts = lead & ~(lead << 1);
  const uint64_t fromEven = lead ^ (lead + (runStarts & kEven));
  const uint64_t fromOdd = lead ^ (lead + (runStarts & ~kEven));
  return (fromEven & ~kEven) | (fromOdd & kEven);
}
#endif

// Bytes at which the look-ahead for a further TAB may stop.
struct StopBytes {
  bool at[256] = {};
  constexpr StopBytes() { at[kTab] = at[kLineBreak] = at[0] = at[kQuote] = true; }
};
constexpr StopBytes kStopBytes;

// The first position from `from` on where a TAB, an in-field line break, the field's end
// or the line's end stands.
Cursor next_stop(Cursor from) {
  const unsigned char* line = LineBuffer.bytes.data();
  const Cursor end = static_cast<Cursor>(std::min(LineBuffer.length, LineBuffer.bytes.size()));
  Cursor j = std::max<Cursor>(from, 0);
  // Sixteen bytes at a time while none of them can stop the scan (a field after a TAB is
  // looked through again at every line break).
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8(static_cast<char>(kTab));
  const __m128i lineBreak = _mm_set1_epi8(static_cast<char>(kLineBreak));
  const __m128i nul = _mm_setzero_si128();
  const __m128i quote = _mm_set1_epi8(static_cast<char>(kQuote));
  while (j + 16 <= end) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + j));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lineBreak)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, quote)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) {
      j += std::countr_zero(static_cast<unsigned>(mask));
      break;
    }
    j += 16;
  }
#endif
  for (; j < end; ++j) {
    if (!kStopBytes.at[line[j]]) continue;
    if (line[j] != kQuote || at_field_end(j)) break;
  }
  return j;
}

// What the scan of a field knows about the 64 bytes from `base`: the first bytes of the
// characters that need a rule of their own, and the trail bytes. A field is classified a
// window at a time, once, however often its runs stop: a run that starts where the
// window says a character starts reads its answer from there.
struct RunWindow {
  Cursor base = -1;
  uint64_t bad = 0;
  uint64_t trails = 0;
  bool wide = false;  // classified 32 bytes at a time
};

// The end of the run of plain characters that starts at `run` (a character's first byte)
// and takes no character that starts at or past `runEnd`: the first character that needs
// a rule of its own (a control byte or quote, a lead byte whose trail is not valid or
// lies at or past lineLength, a lead byte that may begin an organizer code).
// `window` carries the classification from one call to the next within one field; only
// bytes before `run` may have changed since (the rules convert in place what they pass).
Cursor plain_run_end(const unsigned char* line, Cursor run, Cursor runEnd, Cursor lineLength,
                     RunWindow& window) {
#if defined(__SSE2__)
  // 64 bytes at a time, with the character boundaries worked out from a mask of the
  // lead-range bytes instead of byte by byte (a chain of dependent loads otherwise).
  const Cursor storeSize = static_cast<Cursor>(LineBuffer.bytes.size());
  while (run < runEnd && run + kWindowBytes <= storeSize) {
    // A window's characters are known up to its 63rd byte: the trail of a lead there is
    // the window's last byte. A run that starts on what the window took for a trail (a
    // code the rules split into two characters, a lead with no valid trail) starts a
    // window of its own.
    Cursor offset = run - window.base;
    if (window.base < 0 || offset < 0 || offset >= kWindowBytes - 1 ||
        ((window.trails >> offset) & 1) != 0) {
      const WindowMasks m =
          window.wide ? classify_window_wide(line + run) : classify_window(line + run);
      const uint64_t trails = trail_positions(m.lead);
      const uint64_t leadStarts = ~trails & m.lead;
      uint64_t bad = (~trails & m.special) | (leadStarts & (m.badTrail >> 1));
      const Cursor lastLead = lineLength - 1 - run;  // a lead here has its trail past the line
      if (lastLead >= 0 && lastLead < kWindowBytes) bad |= leadStarts & (uint64_t{1} << lastLead);
      window.base = run;
      window.bad = bad;
      window.trails = trails;
      offset = 0;
    }
    // Starts below `limit` only.
    const Cursor limit = std::min<Cursor>(runEnd - window.base, kWindowBytes - 1);
    const uint64_t ahead = ((uint64_t{1} << limit) - 1) & ~((uint64_t{1} << offset) - 1);
    if (window.bad & ahead) return window.base + std::countr_zero(window.bad & ahead);
    // Every character starting below the limit is plain; the first one at or past it
    // starts at the limit unless a lead just before took it as its trail.
    run = window.base + limit + static_cast<Cursor>((window.trails >> limit) & 1);
  }
#else
  (void)window;
#endif
  while (run < runEnd) {
    const unsigned char b = line[run];
    const unsigned char flags = kRunBytes.flags[b];
    const unsigned lead = is_lead_byte(b) ? 1u : 0u;
    // A lead byte's trail: the byte at lineLength is still inside the store.
    const unsigned badTrail =
        (kRunBytes.badTrail[line[run + 1]] | (run + 1 >= lineLength ? 1u : 0u)) & lead;
    if ((flags & (kRunStop | kRunRows)) | badTrail) break;
    run += 1 + static_cast<Cursor>(lead);
  }
  return run;
}

void append_blanks(Cursor& outIndex, Cursor columns, bool useSpaces) {
  if (useSpaces) {
    for (Cursor i = 0; i < columns; ++i) out_append(outIndex, ' ');
  } else {
    for (Cursor i = 0; i < columns; i += kTabStop) out_append(outIndex, kTab);
  }
}

// The continuation indentation after a TAB, unless the next TAB of the field moves the
// text out again. Out of line: most lines are not continued after a TAB.
[[gnu::noinline]] Cursor continuation_indent(Cursor& outIndex, Cursor pos, Cursor& stop,
                                             bool useSpaces) {
  if (stop <= pos) stop = next_stop(pos + 1);
  const Cursor end = static_cast<Cursor>(std::min(LineBuffer.length, LineBuffer.bytes.size()));
  if (stop < end && LineBuffer.bytes[static_cast<std::size_t>(stop)] == kTab) return 0;
  append_blanks(outIndex, kContinuationIndent, useSpaces);
  return kContinuationIndent;
}

// indent_to_column with the look-ahead's last answer kept in `stop`: every wrap of a long
// field after a TAB would otherwise scan the rest of the field again. A stop beyond `pos`
// is still the first one after it, since the loop has not passed it.
inline Cursor indent_line(int32_t column, Cursor& outIndex, int afterTab, Cursor pos,
                          Cursor& stop) {
  const bool useSpaces = Settings.useSpaces != 0;
  const Cursor written = column > 1 ? kTabStop * (static_cast<Cursor>(column) - 1) : 0;
  append_blanks(outIndex, written, useSpaces);
  if (afterTab != 1) return written;
  return written + continuation_indent(outIndex, pos, stop, useSpaces);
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
  // The run below reads one byte ahead: it stays before the store's last byte.
  const Cursor storeEnd = static_cast<Cursor>(LineBuffer.bytes.size()) - 1;
  const bool dataFormat = Settings.dataFormat != 0;
  const bool useSpaces = Settings.useSpaces != 0;
  const Cursor wrapStart = Settings.margin - kWrapStart;
  const Cursor wrapAlways = Settings.margin - kWrapAlways;
  const Cursor tabTarget = kTabStop * (static_cast<Cursor>(column) + 1);

  int afterTab = 0;
  Cursor stop = -1;
  RunWindow window;
  window.wide = TextWideWindows && has_wide_vectors();
  Cursor width = 0;
  if (typed == 0 && !dataFormat) width = indent_line(column, outIndex, 0, pos, stop);

  if (pos >= 0 && lineLength - pos >= kMemPrefixBytes &&
      equal_caseblind(line + pos, kMemPrefix, sizeof kMemPrefix)) {
    pos += kMemPrefixBytes;
  }

  for (; pos < lineLength; ++pos) {
    // Most of a field is characters that start below the wrap threshold and mean nothing
    // special: they go out as one run. Whatever needs a rule stops the run and takes the
    // path below, which converts again harmlessly (a converted code converts to itself).
    // Every character of the run starts below the wrap threshold; its width grows with
    // its bytes, so the threshold is a bound on the position.
    const Cursor room = dataFormat ? lineLength : pos + std::max<Cursor>(wrapStart - width, 0);
    const Cursor runEnd = std::min({lineLength, room, storeEnd});
    const Cursor run = TextPlainRuns ? plain_run_end(line, pos, runEnd, lineLength, window) : pos;
    const Cursor runWidth = width + (run - pos);
    if (run > pos) {
      out_append(outIndex, line + pos, run - pos);
      width = runWidth;
      pos = run;
      if (pos >= lineLength) break;
    }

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
