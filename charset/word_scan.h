// Eight bytes at a time: whether a word of text holds a byte of some class, so that the
// exports step over plain text without looking at each byte. Exact tests, any byte order;
// plain_prefix also 16 bytes at a time with SSE2.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset/state.h"
#include "host/simd.h"

inline constexpr std::size_t kWordBytes = 8;
inline constexpr uint64_t kEveryByte = 0x0101010101010101ULL;
inline constexpr uint64_t kEveryHighBit = 0x8080808080808080ULL;

inline uint64_t load_word(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Copies `text` to `out` and returns the place after it: from 4 bytes to 16 as two
// overlapping words, without a call; a longer one by memcpy.
inline char* copy_short(char* out, const char* text, std::size_t n) {
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) out[i] = text[i];
  } else if (n < 8) {
    std::memcpy(out, text, 4);
    std::memcpy(out + n - 4, text + n - 4, 4);
  } else if (n <= 16) {
    std::memcpy(out, text, 8);
    std::memcpy(out + n - 8, text + n - 8, 8);
  } else {
    std::memcpy(out, text, n);
  }
  return out + n;
}

// A byte of 0x80 or above.
inline bool word_has_high(uint64_t word) {
  return (word & kEveryHighBit) != 0;
}

// A byte below `limit` (at most 0x80).
inline bool word_has_below(uint64_t word, unsigned limit) {
  return ((word - kEveryByte * limit) & ~word & kEveryHighBit) != 0;
}

// A byte equal to `value`.
inline bool word_has(uint64_t word, unsigned char value) {
  return word_has_below(word ^ (kEveryByte * value), 1);
}

// How many bytes from the start of [bytes, bytes + length) are neither control bytes
// (below 0x20, or 0x7F) nor one of `a`, `b`, `c`: the run that an escaper copies whole.
inline std::size_t plain_prefix(const unsigned char* bytes, std::size_t length, unsigned char a,
                                unsigned char b, unsigned char c) {
  std::size_t i = 0;
#if LUMARIN_SSE2
  if (Charset.wordScanVectors) {
    const __m128i control = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
    while (i + 16 <= length) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      // Bytes of multi-byte UTF-8 characters all have the high bit: the common case first.
      if (_mm_movemask_epi8(v) == 0xFFFF) {
        i += 16;
        continue;
      }
      // Unsigned: a byte is a control byte when the smaller of it and 0x1F is itself.
      const __m128i stop = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, control), v), _mm_cmpeq_epi8(v, del)),
          _mm_or_si128(_mm_cmpeq_epi8(v, va),
                       _mm_or_si128(_mm_cmpeq_epi8(v, vb), _mm_cmpeq_epi8(v, vc))));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
      if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
      i += 16;
    }
  }
#endif
  while (i + kWordBytes <= length) {
    const uint64_t word = load_word(bytes + i);
    // Bytes of multi-byte UTF-8 characters all have the high bit: the common case first.
    if ((word & kEveryHighBit) == kEveryHighBit) {
      i += kWordBytes;
      continue;
    }
    if (word_has_below(word, 0x20) || word_has(word, 0x7F) || word_has(word, a) ||
        word_has(word, b) || word_has(word, c)) {
      break;
    }
    i += kWordBytes;
  }
  while (i < length) {
    const unsigned char x = bytes[i];
    if (x < 0x20 || x == 0x7F || x == a || x == b || x == c) break;
    ++i;
  }
  return i;
}
