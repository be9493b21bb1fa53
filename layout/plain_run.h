// The fast scanner of the free-text layout: where a run of plain characters ends, and
// where the look-ahead for a further TAB stops. Both look at many bytes at a time (SSE2
// where the compiler offers it, a portable classification of the same 64-byte windows
// elsewhere or when the build sets LUMARIN_PORTABLE_SCAN); the bytewise forms beside
// them are the reference that tests hold them equal to.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "charset/controls.h"
#include "charset/devchar.h"
#include "host/simd.h"
#include "host/sjis.h"
#include "layout/out_buffer.h"

// The scanner is inline: format_text calls it for every run, and as a call of its own it
// would cost some 2 % more instructions (the constants and registers it sets up).
namespace plain_run_detail {

inline constexpr Cursor kWindowBytes = 64;

// The vector tests find the organizer's leads as 0x84, every byte from 0xEB (one test
// instead of three) and 0x98 before a byte of 0x73-0x9E, the gap behind the first kanji
// level where its codes lie (the kanji of that row, common in names and words, are
// never converted): a character with another lead from 0xEB on, or a byte from 0xFD on,
// only takes the slow path, which leaves it as it is. The byte table and
// is_row_start say the same, so that every form of the scan ends its runs at the same
// places.
constexpr bool rows_are_covered() {
  for (unsigned char lead : kRowLeads) {
    if (lead != 0x84 && lead != 0x98 && lead < 0xEB) return false;
  }
  return true;
}
static_assert(rows_are_covered(), "a new organizer lead needs its own vector test");
inline constexpr unsigned char kFirstHighRow = 0xEB;
inline constexpr unsigned char kGapRow = 0x98;
inline constexpr unsigned char kGapFirst = 0x73;  // the trails of kGapRow that may be codes
inline constexpr unsigned char kGapLast = 0x9E;

// What a byte means to a run of plain characters, as flags: one that needs its own rule
// (a control byte, a quote that may end the field), a lead-range byte, a byte that may
// begin an organizer code (converted on the slow path), a byte that cannot follow a lead
// byte; and whether the TAB look-ahead may stop on it.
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
    for (unsigned char lead : kRowLeads) {
      if (lead != kGapRow) flags[lead] |= kRunRows;
    }
    for (int b = kFirstHighRow; b < 256; ++b) flags[b] |= kRunRows;
    for (unsigned char stop : {kTab, kLineBreak, kQuote, static_cast<unsigned char>(0)}) {
      flags[stop] |= kTabStop;
    }
  }
};
inline constexpr ByteClasses kByteClasses;

// Whether the character at p[0] (p[1] behind it) may be one of the organizer's codes.
inline bool is_row_start(const unsigned char* p) {
  return (kByteClasses.flags[p[0]] & kRunRows) ||
         (p[0] == kGapRow && p[1] >= kGapFirst && p[1] <= kGapLast);
}

// One bit per byte of a 64-byte window: two masks, so that they come back in registers.
struct WindowMasks {
  uint64_t lead;  // lead-range bytes
  // control bytes, quotes, bytes that may begin an organizer code, and lead-range bytes
  // whose next byte cannot be a trail
  uint64_t special;
};

#if LUMARIN_SSE2
// One bit per byte of the kBytes (64 or 32) at `p`; reads p[kBytes] too. Unsigned ranges
// are tested as signed ones on the bytes with their top bit flipped.
template <int kBytes = kWindowBytes>
inline WindowMasks classify_window(const unsigned char* p) {
  WindowMasks m{0, 0};
  const auto bytes = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
  const __m128i flip = bytes(0x80);
  for (int part = 0; part < kBytes / 16; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const __m128i w = _mm_xor_si128(v, flip);  // v - 0x80 as a signed byte
    const __m128i next =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part + 1)), flip);
    const __m128i gap =
        _mm_and_si128(_mm_cmpeq_epi8(v, bytes(kGapRow)),
                      _mm_and_si128(_mm_cmpgt_epi8(next, bytes((kGapFirst - 1) ^ 0x80)),
                                    _mm_cmpgt_epi8(bytes((kGapLast + 1) ^ 0x80), next)));
    // Lead bytes are exactly those that XOR 0x20 and minus 0xA1 move into 00-3B; minus
    // 0x21 instead, into 80-BB, below 0xBC as signed bytes.
    const __m128i moved = _mm_sub_epi8(_mm_xor_si128(v, bytes(0x20)), bytes(0x21));
    const __m128i lead = _mm_cmpgt_epi8(bytes(0x3C ^ 0x80), moved);
    const __m128i control = _mm_cmpgt_epi8(bytes(0x20 ^ 0x80), w);  // 00-1F
    const __m128i rows =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, bytes(0x84)), gap),
                     _mm_cmpgt_epi8(w, bytes((kFirstHighRow - 1) ^ 0x80)));  // EB-FF
    // Not a trail: 00-3F, 7F, FD-FF, which plus 3 are 00-42 and 82.
    const __m128i badNext =
        _mm_or_si128(_mm_cmpgt_epi8(bytes(0x43 ^ 0x80), _mm_add_epi8(next, bytes(3))),
                     _mm_cmpeq_epi8(next, bytes(0x7F ^ 0x80)));
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(control, _mm_cmpeq_epi8(v, bytes(kQuote))), rows),
                     _mm_and_si128(lead, badNext));
    const int shift = 16 * part;
    m.lead |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(lead))) << shift;
    m.special |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(special))) << shift;
  }
  return m;
}

// The first byte of the 16 at `p` that may stop the look-ahead (a control byte or a
// quote: every stop is one, and few others occur), or 16.
inline Cursor first_tab_candidate_of_16(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
  const __m128i hit = _mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8(kQuote)));
  const int mask = _mm_movemask_epi8(hit);
  return mask != 0 ? std::countr_zero(static_cast<unsigned>(mask)) : 16;
}
#else
// The same masks from the byte table, for hosts without SSE2; reads p[kBytes] too.
template <int kBytes = kWindowBytes>
inline WindowMasks classify_window(const unsigned char* p) {
  WindowMasks m{0, 0};
  for (int i = 0; i < kBytes; ++i) {
    const unsigned flags = kByteClasses.flags[p[i]];
    const uint64_t bit = uint64_t{1} << i;
    const bool lead = (flags & kRunLead) != 0;
    if (lead) m.lead |= bit;
    if ((flags & kRunStop) || is_row_start(p + i) ||
        (lead && (kByteClasses.flags[p[i + 1]] & kRunBadTrail))) {
      m.special |= bit;
    }
  }
  return m;
}

inline Cursor first_tab_candidate_of_16(const unsigned char* p) {
  Cursor i = 0;
  while (i < 16 && p[i] >= 0x20 && p[i] != kQuote) ++i;
  return i;
}
#endif

#if LUMARIN_SSE2_WIDE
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
  kWideGapLow,
  kWideGapHigh,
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
    constexpr unsigned char values[kWideByteCount] = {0x80,
                                                      0x20,
                                                      0x21,
                                                      0x3C ^ 0x80,
                                                      0x20 ^ 0x80,
                                                      0x84,
                                                      kGapRow,
                                                      (kGapFirst - 1) ^ 0x80,
                                                      (kGapLast + 1) ^ 0x80,
                                                      (kFirstHighRow - 1) ^ 0x80,
                                                      kQuote,
                                                      3,
                                                      0x43 ^ 0x80,
                                                      0x7F ^ 0x80};
    for (int r = 0; r < kWideByteCount; ++r) {
      for (int i = 0; i < 32; ++i) rows[r][i] = values[r];
    }
  }
};
inline constexpr WideBytes kWideBytes;

// The same masks 32 bytes at a time, for processors that have the 32-byte vector unit;
// reads p[kBytes] too.
template <int kBytes = kWindowBytes>
__attribute__((target("avx2"))) inline WindowMasks classify_window_wide(const unsigned char* p) {
#define LUMARIN_AT(row) _mm256_load_si256(reinterpret_cast<const __m256i*>(values[row]))
  WindowMasks m{0, 0};
  for (int part = 0; part < kBytes / 32; ++part) {
    // Hidden from the optimizer, which would otherwise build every value in registers
    // again; anew for each part, so that the values are read where they are used instead
    // of being kept in registers, which run short and spill.
    const unsigned char(*values)[32] = kWideBytes.rows;
    __asm__("" : "+r"(values));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
    const __m256i w = _mm256_xor_si256(v, LUMARIN_AT(kWideFlip));
    const __m256i next =
        _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part + 1)),
                         LUMARIN_AT(kWideFlip));
    const __m256i gap =
        _mm256_and_si256(_mm256_cmpeq_epi8(v, LUMARIN_AT(kWideRow98)),
                         _mm256_and_si256(_mm256_cmpgt_epi8(next, LUMARIN_AT(kWideGapLow)),
                                          _mm256_cmpgt_epi8(LUMARIN_AT(kWideGapHigh), next)));
    const __m256i moved = _mm256_sub_epi8(_mm256_xor_si256(v, LUMARIN_AT(kWideLeadShift)),
                                          LUMARIN_AT(kWideLeadOffset));
    const __m256i lead = _mm256_cmpgt_epi8(LUMARIN_AT(kWideLeadLimit), moved);
    const __m256i control = _mm256_cmpgt_epi8(LUMARIN_AT(kWideControlLimit), w);
    const __m256i rows =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, LUMARIN_AT(kWideRow84)), gap),
                        _mm256_cmpgt_epi8(w, LUMARIN_AT(kWideHighLeads)));
    const __m256i badNext =
        _mm256_or_si256(_mm256_cmpgt_epi8(LUMARIN_AT(kWideTrailLimit),
                                          _mm256_add_epi8(next, LUMARIN_AT(kWideTrailOffset))),
                        _mm256_cmpeq_epi8(next, LUMARIN_AT(kWideDelete)));
    const __m256i special = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(control, _mm256_cmpeq_epi8(v, LUMARIN_AT(kWideQuote))),
                        rows),
        _mm256_and_si256(lead, badNext));
    const int shift = 32 * part;
    m.lead |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lead))) << shift;
    m.special |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(special)))
                 << shift;
  }
  return m;
#undef LUMARIN_AT
}

#else
template <int kBytes = kWindowBytes>
inline WindowMasks classify_window_wide(const unsigned char* p) {
  return classify_window<kBytes>(p);
}
#endif

// classify_window as a call, like the wide one: inline, its constants would be kept in
// vector registers that every call in the field's loop clobbers, and loaded again.
template <int kBytes = kWindowBytes>
[[gnu::noinline]] inline WindowMasks classify_window_apart(const unsigned char* p) {
  return classify_window<kBytes>(p);
}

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
  for (;;) {
    Cursor hit = 16;
    while (j + 16 <= end && (hit = first_tab_candidate_of_16(line + j)) == 16) j += 16;
    if (hit == 16) return scan_tab_stops(line, j, end);
    j += hit;
    if ((kByteClasses.flags[line[j]] & kTabStop) && (line[j] != kQuote || at_field_end(j))) {
      return j;
    }
    ++j;
  }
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
    if ((flags & kRunStop) || is_row_start(line + run) || (badTrail & lead)) break;
    run += 1 + static_cast<Cursor>(lead);
  }
  return run;
}

// What the scan of a field knows about the 64 bytes from `base`: the first bytes of the
// characters that need a rule of their own, and the trail bytes. A field is classified a
// window at a time, once, however often its runs stop: a run that starts where the
// window says a character starts reads its answer from there.
struct RunWindow {
  // None yet: so far below every position that no offset from it falls in a window.
  Cursor base = std::numeric_limits<Cursor>::min() / 2;
  uint64_t bad = 0;
  uint64_t trails = 0;
  bool wide = false;  // classified 32 bytes at a time
};

// Whether the window knows the character at `pos` (below the field's end) to need no
// rule of its own: a run that stopped at the wrap threshold goes on with it.
inline bool window_says_plain(const RunWindow& window, Cursor pos) {
  // A negative offset compares as a large one.
  const auto offset = static_cast<uint64_t>(pos - window.base);
  return offset < plain_run_detail::kWindowBytes - 1 &&
         (((window.bad | window.trails) >> offset) & 1) == 0;
}

// Where the first character from `run` (a character's first byte) in `line` (LineBuffer's
// bytes) that needs a rule of its own stands among the 32 bytes there, as the windows
// classify them (a lead whose trail lies at or past `lineLength` among them): its offset,
// or 32 or more when there is none; of offsets at or past the line's length it says
// nothing. For the short values, which most often end before.
// REQUIRES: run + 32 < LineBuffer.bytes.size() (it reads one byte past them).
inline Cursor first_rule_of_32(const unsigned char* line, Cursor run, Cursor lineLength,
                               bool wide) {
  using namespace plain_run_detail;
  constexpr int kBytes = 32;
  const WindowMasks m =
      wide ? classify_window_wide<kBytes>(line + run) : classify_window_apart<kBytes>(line + run);
  const uint64_t trails = trail_positions(m.lead);
  uint64_t bad = ~trails & m.special;
  const Cursor lastLead = lineLength - 1 - run;
  if (lastLead >= 0 && lastLead < kBytes) bad |= ~trails & m.lead & (uint64_t{1} << lastLead);
  return std::countr_zero(bad);
}

// The same end, found 64 bytes at a time. `window` carries the classification from one
// call to the next within one field; only bytes before `run` may have changed since (the
// rules convert in place what they pass).
inline Cursor plain_run_end(const unsigned char* line, Cursor run, Cursor runEnd, Cursor lineLength,
                            RunWindow& window) {
  using namespace plain_run_detail;
  // The character boundaries are worked out from a mask of the lead-range bytes instead
  // of byte by byte (a chain of dependent loads otherwise).
  const Cursor storeSize = static_cast<Cursor>(LineBuffer.bytes.size());
  // A window reads one byte past its end.
  while (run < runEnd && run + kWindowBytes < storeSize) {
    // A window's characters are known up to its 63rd byte: the trail of a lead there is
    // the window's last byte. A run that starts on what the window took for a trail (a
    // code the rules split into two characters, a lead with no valid trail) starts a
    // window of its own.
    Cursor offset = run - window.base;
    if (static_cast<uint64_t>(offset) >= kWindowBytes - 1 ||  // a negative one too
        ((window.trails >> offset) & 1) != 0) {
      const WindowMasks m =
          window.wide ? classify_window_wide(line + run) : classify_window_apart(line + run);
      const uint64_t trails = trail_positions(m.lead);
      const uint64_t leadStarts = ~trails & m.lead;
      uint64_t bad = ~trails & m.special;
      const Cursor lastLead = lineLength - 1 - run;  // a lead here has its trail past the line
      if (lastLead >= 0 && lastLead < kWindowBytes) bad |= leadStarts & (uint64_t{1} << lastLead);
      window.base = run;
      window.bad = bad;
      window.trails = trails;
      offset = 0;
    }
    // Starts below `limit` only; the first one that needs a rule from `offset` on (64 past
    // it when none does).
    const Cursor limit = std::min<Cursor>(runEnd - window.base, kWindowBytes - 1);
    const Cursor bad = offset + std::countr_zero(window.bad >> offset);
    if (bad < limit) return window.base + bad;
    // Every character starting below the limit is plain; the first one at or past it
    // starts at the limit unless a lead just before took it as its trail.
    run = window.base + limit + static_cast<Cursor>((window.trails >> limit) & 1);
  }
  return plain_run_end_bytewise(line, run, runEnd, lineLength);
}

// The same for a run with nothing known yet.
inline Cursor plain_run_end(const unsigned char* line, Cursor run, Cursor runEnd,
                            Cursor lineLength) {
  RunWindow fresh;
  return plain_run_end(line, run, runEnd, lineLength, fresh);
}
