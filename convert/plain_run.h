// The fast scanner of the free-text layout: where a run of plain characters ends, and
// where the look-ahead for a further TAB stops. Both look at many bytes at a time (SSE2
// where the compiler offers it, a portable classification of the same 64-byte windows
// elsewhere or when the build sets LUMARIN_PORTABLE_SCAN); the bytewise forms beside
// them are the reference that tests hold them equal to.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "convert/buffers.h"
#include "convert/devchar.h"
#include "host/sjis.h"

#if defined(__SSE2__) && !defined(LUMARIN_PORTABLE_SCAN)
#define LUMARIN_SCAN_SSE2 1
#include <emmintrin.h>
#endif

// 1 (the default): format_text copies plain characters a run at a time. 0: every
// character takes the rules one at a time, for tests to compare against.
extern bool TextPlainRuns;

// The lead bytes of the organizer's codes (DeviceCharMap's rows and the hiragana block):
// only characters with these leads can change, so they end a plain run.
inline constexpr unsigned char kRowLeads[] = {0x84, 0x98, 0xEB, 0xEC, 0xFC};

// The scanner is inline: format_text calls it for every run, and as a call of its own it
// would cost some 2 % more instructions (the constants and registers it sets up).
namespace plain_run_detail {

inline constexpr unsigned char kTab = 0x09;
inline constexpr unsigned char kLineBreak = 0x1F;  // in-field line break
inline constexpr unsigned char kQuote = 0x22;

inline constexpr Cursor kWindowBytes = 64;

// What a byte means to a run of plain characters, as flags: one that needs its own rule
// (a control byte, a quote that may end the field), a lead-range byte, a lead whose
// characters may be organizer codes (converted on the slow path), a byte that cannot
// follow a lead byte; and whether the TAB look-ahead may stop on it.
inline constexpr unsigned char kRunStop = 1;
inline constexpr unsigned char kRunLead = 2;
inline constexpr unsigned char kRunRows = 4;
inline constexpr unsigned char kRunBadTrail = 8;
inline constexpr unsigned char kTabStop = 16;
struct ByteClasses {
  unsigned char flags[256] = {};
  constexpr ByteClasses() {
    for (int b = 0; b < 256; ++b) {
      const auto c = static_cast<unsigned char>(b);
      if (c < 0x20 || c == kQuote) flags[b] |= kRunStop;
      if (is_lead_byte(c)) flags[b] |= kRunLead;
      if (!is_trail_byte(c)) flags[b] |= kRunBadTrail;
    }
    for (unsigned char lead : kRowLeads) flags[lead] |= kRunRows;
    for (unsigned char stop : {kTab, kLineBreak, kQuote, static_cast<unsigned char>(0)}) {
      flags[stop] |= kTabStop;
    }
  }
};
inline constexpr ByteClasses kByteClasses;

// One bit per byte of a 64-byte window.
struct WindowMasks {
  uint64_t lead;      // lead-range bytes
  uint64_t stop;      // control bytes and quotes
  uint64_t rows;      // leads that may begin an organizer code
  uint64_t badTrail;  // bytes that cannot follow a lead byte
};

#if LUMARIN_SCAN_SSE2
inline WindowMasks classify_window(const unsigned char* p) {
  WindowMasks m{0, 0, 0, 0};
  const auto below_or_at = [](__m128i v, int limit) {  // unsigned v <= limit
    const __m128i l = _mm_set1_epi8(static_cast<char>(limit));
    return _mm_cmpeq_epi8(_mm_min_epu8(v, l), v);
  };
  const auto is = [](__m128i v, int byte) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte)));
  };
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    // Lead bytes are exactly those that XOR 0x20 and minus 0xA1 move into 00-3B.
    const __m128i moved =
        _mm_sub_epi8(_mm_xor_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(static_cast<char>(0xA1)));
    const __m128i lead = below_or_at(moved, 0x3B);
    const __m128i stop = _mm_or_si128(below_or_at(v, 0x1F), is(v, kQuote));
    __m128i rows = _mm_setzero_si128();
    for (unsigned char r : kRowLeads) rows = _mm_or_si128(rows, is(v, r));
    const __m128i badTrail =
        _mm_or_si128(_mm_or_si128(below_or_at(v, 0x3F), is(v, 0x7F)),
                     _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(0xFD))), v));
    const int shift = 16 * part;
    m.lead |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(lead))) << shift;
    m.stop |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(stop))) << shift;
    m.rows |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(rows))) << shift;
    m.badTrail |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(badTrail)))
                  << shift;
  }
  return m;
}

// The first stop of the 16 bytes at `p`, or 16.
inline Cursor first_tab_stop_of_16(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto is = [v](unsigned char byte) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte)));
  };
  const __m128i hit =
      _mm_or_si128(_mm_or_si128(is(kTab), is(kLineBreak)), _mm_or_si128(is(0), is(kQuote)));
  const int mask = _mm_movemask_epi8(hit);
  return mask != 0 ? std::countr_zero(static_cast<unsigned>(mask)) : 16;
}
#else
// The same masks from the byte table, for hosts without SSE2.
inline WindowMasks classify_window(const unsigned char* p) {
  WindowMasks m{0, 0, 0, 0};
  for (int i = 0; i < kWindowBytes; ++i) {
    const unsigned flags = kByteClasses.flags[p[i]];
    const uint64_t bit = uint64_t{1} << i;
    if (flags & kRunLead) m.lead |= bit;
    if (flags & kRunStop) m.stop |= bit;
    if (flags & kRunRows) m.rows |= bit;
    if (flags & kRunBadTrail) m.badTrail |= bit;
  }
  return m;
}

inline Cursor first_tab_stop_of_16(const unsigned char* p) {
  Cursor i = 0;
  while (i < 16 && !(kByteClasses.flags[p[i]] & kTabStop)) ++i;
  return i;
}
#endif

// The trail bytes of a window whose first byte begins a character. Every maximal run of
// lead-range bytes begins a character (the byte before it is a one-byte character or a
// trail), so within a run and the byte after it the trails are those at odd offsets
// from the run's start. Adding a run's first bit to the mask ripples through the run and
// marks the byte after it: the XOR is the run and that byte.
inline uint64_t trail_positions(uint64_t lead) {
  constexpr uint64_t kEven = 0x5555555555555555ull;
  const uint64_t runStarts = lead & ~(lead << 1);
  const uint64_t fromEven = lead ^ (lead + (runStarts & kEven));
  const uint64_t fromOdd = lead ^ (lead + (runStarts & ~kEven));
  return (fromEven & ~kEven) | (fromOdd & kEven);
}

// From `j` on, the first stop in `line` before `end`, or `end`.
inline Cursor scan_tab_stops(const unsigned char* line, Cursor j, Cursor end) {
  for (; j < end; ++j) {
    if (!(kByteClasses.flags[line[j]] & kTabStop)) continue;
    if (line[j] != kQuote || at_field_end(j)) break;
  }
  return j;
}

}  // namespace plain_run_detail

// The first position from `from` on (from 0 when negative) where a TAB, an in-field line
// break, the field's end or the line's end stands in LineBuffer; the line's end when
// none does.
inline Cursor next_stop(Cursor from) {
  using namespace plain_run_detail;
  const unsigned char* line = LineBuffer.bytes.data();
  const Cursor end = line_end();
  Cursor j = std::max<Cursor>(from, 0);
  // Sixteen bytes at a time while none of them can stop the scan (a field after a TAB is
  // looked through again at every line break).
  while (j + 16 <= end) {
    const Cursor hit = first_tab_stop_of_16(line + j);
    j += hit;
    if (hit < 16) break;
  }
  return scan_tab_stops(line, j, end);
}

// The same, one byte at a time.
inline Cursor next_stop_bytewise(Cursor from) {
  return plain_run_detail::scan_tab_stops(LineBuffer.bytes.data(), std::max<Cursor>(from, 0),
                                          line_end());
}

// The end of the run of plain characters that starts at `run` (a character's first byte)
// in `line` (LineBuffer's bytes), one character at a time. The run takes no character
// that starts at or past `runEnd`, and ends at the first character that needs a rule of
// its own: a control byte or quote, a lead byte whose trail is not valid or lies at or
// past `lineLength`, a lead byte that may begin an organizer code.
// REQUIRES: run <= runEnd < LineBuffer.bytes.size(), lineLength <= LineBuffer.length.
inline Cursor plain_run_end_bytewise(const unsigned char* line, Cursor run, Cursor runEnd,
                                     Cursor lineLength) {
  using namespace plain_run_detail;
  while (run < runEnd) {
    const unsigned flags = kByteClasses.flags[line[run]];
    const unsigned lead = (flags & kRunLead) ? 1u : 0u;
    // A lead byte's trail: the byte at lineLength is still inside the store.
    const unsigned badTrail = ((kByteClasses.flags[line[run + 1]] & kRunBadTrail) ? 1u : 0u) |
                              (run + 1 >= lineLength ? 1u : 0u);
    if ((flags & (kRunStop | kRunRows)) || (badTrail & lead)) break;
    run += 1 + static_cast<Cursor>(lead);
  }
  return run;
}

// The same end, found 64 bytes at a time.
inline Cursor plain_run_end(const unsigned char* line, Cursor run, Cursor runEnd,
                            Cursor lineLength) {
  using namespace plain_run_detail;
  // The character boundaries are worked out from a mask of the lead-range bytes instead
  // of byte by byte (a chain of dependent loads otherwise).
  const Cursor storeSize = static_cast<Cursor>(LineBuffer.bytes.size());
  while (run < runEnd && run + kWindowBytes <= storeSize) {
    const WindowMasks m = classify_window(line + run);
    const uint64_t trails = trail_positions(m.lead);
    const uint64_t starts = ~trails;
    const uint64_t leadStarts = starts & m.lead;
    uint64_t bad = (starts & m.stop) | (leadStarts & m.rows) | (leadStarts & (m.badTrail >> 1));
    const Cursor lastLead = lineLength - 1 - run;  // a lead here has its trail past the line
    if (lastLead >= 0 && lastLead < kWindowBytes) bad |= leadStarts & (uint64_t{1} << lastLead);
    // Starts below `limit` only: the trail of a lead at 62 is the window's last byte.
    const Cursor limit = std::min<Cursor>(runEnd - run, kWindowBytes - 1);
    const uint64_t below = (uint64_t{1} << limit) - 1;
    if (bad & below) return run + std::countr_zero(bad & below);
    // Every character starting below the limit is plain; the first one at or past it
    // starts at the limit unless a lead just before took it as its trail.
    run += limit + static_cast<Cursor>((trails >> limit) & 1);
  }
  return plain_run_end_bytewise(line, run, runEnd, lineLength);
}
