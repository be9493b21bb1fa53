// The free-text layout's exception bytes found 16 at a time, and whether an offset begins
// a character, found by stepping back from it instead of walking from the line's start.
// Between exceptions the layout only copies; the bytewise forms beside the fast ones are
// the reference that tests hold them equal to.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "charset/controls.h"
#include "host/simd.h"
#include "host/sjis.h"
#include "layout/out_buffer.h"

namespace char_scan_detail {

// A byte that needs a rule of its own wherever it stands: a control byte, a quote that
// may end the field, a lead of the organizer's codes (0x84, 0xEB, 0xEC, 0xFC; the bytes
// above 0xFC share the last test and pass the rules unchanged). The lead 0x98 is one only
// before a trail of its row's gap (is_gap_code): the row's kanji are plain.
constexpr bool is_exception_byte(unsigned char c) {
  return c < 0x20 || c == kQuote || c == 0x84 || c == 0xEB || c == 0xEC || c >= 0xFC;
}

inline constexpr unsigned char kGapLead = 0x98;
inline constexpr unsigned char kGapFirstTrail = 0x73;
inline constexpr unsigned char kGapLastTrail = 0x9E;
constexpr bool is_gap_code(unsigned char lead, unsigned char trail) {
  return lead == kGapLead && trail >= kGapFirstTrail && trail <= kGapLastTrail;
}

constexpr bool rows_are_exceptions() {
  for (unsigned char lead : kRowLeads) {
    if (!is_exception_byte(lead) && lead != kGapLead) return false;
  }
  return true;
}
static_assert(rows_are_exceptions(), "a new organizer lead needs its own vector test");

}  // namespace char_scan_detail

// The exception rule for the byte at p[0], with p[1] behind it: an exception byte, or a
// lead-range byte whose next byte cannot be a trail (a stray lead, if it begins a
// character). A trail byte can match too; the scan sorts those out by the boundary test.
inline bool is_layout_exception(const unsigned char* p) {
  return char_scan_detail::is_exception_byte(p[0]) || char_scan_detail::is_gap_code(p[0], p[1]) ||
         (is_lead_byte(p[0]) && !is_trail_byte(p[1]));
}

#if LUMARIN_SSE2
// Bit i set when is_layout_exception(p + i), for i from 0 to 15; reads p[0] to p[16].
inline uint32_t layout_exceptions16(const unsigned char* p) {
  const auto bytes = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
  const __m128i flip = bytes(0x80);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  // Unsigned ranges tested as signed ones on the bytes with their top bit flipped.
  const __m128i w = _mm_xor_si128(v, flip);
  const __m128i control = _mm_cmpgt_epi8(bytes(0x20 ^ 0x80), w);
  const __m128i high = _mm_cmpgt_epi8(w, bytes(0xFB ^ 0x80));  // FC-FF
  using namespace char_scan_detail;
  const __m128i nextFlipped = _mm_xor_si128(n, flip);
  const __m128i gap =
      _mm_and_si128(_mm_cmpeq_epi8(v, bytes(kGapLead)),
                    _mm_and_si128(_mm_cmpgt_epi8(nextFlipped, bytes((kGapFirstTrail - 1) ^ 0x80)),
                                  _mm_cmpgt_epi8(bytes((kGapLastTrail + 1) ^ 0x80), nextFlipped)));
  const __m128i rows =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, bytes(0x84)), gap),
                   _mm_or_si128(_mm_cmpeq_epi8(v, bytes(0xEB)), _mm_cmpeq_epi8(v, bytes(0xEC))));
  const __m128i single = _mm_or_si128(_mm_or_si128(control, high),
                                      _mm_or_si128(rows, _mm_cmpeq_epi8(v, bytes(kQuote))));
  // Lead bytes are those that XOR 0x20 and minus 0x21 move below 0xBC as signed bytes.
  const __m128i moved = _mm_sub_epi8(_mm_xor_si128(v, bytes(0x20)), bytes(0x21));
  const __m128i lead = _mm_cmpgt_epi8(bytes(0x3C ^ 0x80), moved);
  // Not a trail: 00-3F, 7F, FD-FF, which plus 3 are 00-42 and 82.
  const __m128i badNext =
      _mm_or_si128(_mm_cmpgt_epi8(bytes(0x43 ^ 0x80), _mm_add_epi8(nextFlipped, bytes(3))),
                   _mm_cmpeq_epi8(n, bytes(0x7F)));
  const __m128i hit = _mm_or_si128(single, _mm_and_si128(lead, badNext));
  return static_cast<uint32_t>(static_cast<uint16_t>(_mm_movemask_epi8(hit)));
}
#else
inline uint32_t layout_exceptions16(const unsigned char* p) {
  uint32_t mask = 0;
  for (int i = 0; i < 16; ++i) {
    if (is_layout_exception(p + i)) mask |= uint32_t{1} << i;
  }
  return mask;
}
#endif

// Whether a character begins at `at`, given one that begins at `from` (at >= from): the
// bytes before `at` that can be leads pair up from the first byte before them that
// cannot, which always ends a character. An odd count leaves a lead just before `at`,
// which takes the byte there unless it is no trail.
inline bool starts_character(const unsigned char* line, Cursor from, Cursor at) {
  Cursor k = at;
  while (k > from && is_lead_byte(line[k - 1])) --k;
  return ((at - k) & 1) == 0 || !is_trail_byte(line[at]);
}

// The same, walking forward from `from` one character at a time.
inline bool starts_character_forward(const unsigned char* line, Cursor from, Cursor at) {
  Cursor k = from;
  while (k < at) k += (is_lead_byte(line[k]) && is_trail_byte(line[k + 1])) ? 2 : 1;
  return k == at;
}

// The end of the run of plain characters that starts at `run` in `line` (LineBuffer's
// bytes), one character at a time: the run takes no character that starts at or past
// `runEnd`, and ends at the first character that is a layout exception or a lead whose
// trail lies at or past `lineLength`.
// REQUIRES: run <= runEnd < LineBuffer.bytes.size(), lineLength <= LineBuffer.length.
inline Cursor plain_run_end_exceptions_bytewise(const unsigned char* line, Cursor run,
                                                Cursor runEnd, Cursor lineLength) {
  while (run < runEnd) {
    if (is_layout_exception(line + run)) break;
    if (!is_lead_byte(line[run])) {
      ++run;
      continue;
    }
    if (run + 1 >= lineLength) break;
    run += 2;
  }
  return run;
}

// The same end, found 16 bytes at a time: only the exceptions and the run's end need the
// boundary test.
inline Cursor plain_run_end_blocks(const unsigned char* line, Cursor run, Cursor runEnd,
                                   Cursor lineLength) {
  constexpr Cursor kBlock = 16;
  const Cursor storeSize = static_cast<Cursor>(LineBuffer.bytes.size());
  Cursor from = run;  // a character begins here
  Cursor at = run;    // every exception before it has been sorted out
  while (at < runEnd) {
    if (at + kBlock + 1 > storeSize) {
      const Cursor start = starts_character(line, from, at) ? at : at + 1;
      return plain_run_end_exceptions_bytewise(line, start, runEnd, lineLength);
    }
    const Cursor n = std::min(kBlock, runEnd - at);
    uint32_t hits = layout_exceptions16(line + at) & ((uint32_t{1} << n) - 1);
    while (hits != 0) {
      const Cursor e = at + std::countr_zero(hits);
      if (starts_character(line, from, e)) return e;
      from = e + 1;  // a trail: its character is plain, the next one begins behind it
      hits &= hits - 1;
    }
    at += n;
  }
  if (starts_character(line, from, runEnd)) return runEnd;
  // A lead just before the end takes its trail with it, unless the trail is past the line.
  return runEnd >= lineLength ? runEnd - 1 : runEnd + 1;
}
