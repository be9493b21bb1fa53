#include "charset/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "host/charconv.h"
#include "host/simd.h"
#include "host/sjis.h"

namespace {

// A character's UTF-8 bytes packed into one word, first byte lowest, and its length in
// the top byte where it has three bytes or fewer (every character of code page 932); a
// four-byte one fills the word, its top byte a continuation byte (0x80 or above). 0 in a
// pair entry marks a trail byte that is not valid.
using Packed = Utf8Packed;

constexpr int kLengthShift = kUtf8LengthShift;
constexpr Packed kNoCharacter = kUtf8NoCharacter;
constexpr Packed kUnmapped = kUtf8Unmapped;

// Code page 932's user-defined area, which converters give private-use code points that
// some phones draw as pictures.
constexpr bool is_user_defined_lead(unsigned char b) {
  return b >= 0xF0 && b <= 0xF9;
}

constexpr Packed packed_byte(unsigned char b) {
  return b | 1u << kLengthShift;
}

struct Utf8Tables {
  bool ready = false;
  bool asciiAsIs = false;  // every byte below 0x80 is its own character
  bool fourBytes = false;  // some character takes four bytes of UTF-8
  Packed single[256];      // a byte on its own (a lead byte: one without a valid trail)
  // By the two bytes as they stand, first + 256 * second (one 16-bit load on most hosts);
  // 0 where the first is no lead, the second no valid trail, the converter has no
  // character for them or they are a user-defined one (U+3013, written by the slow path,
  // which counts it).
  Packed pair[256 * 256];
};
Utf8Tables Tables;

long long Replaced = 0;  // characters put U+FFFD or U+3013 in place of, this run

bool is_no_character(unsigned char b) {
  return b == 0x80 || b == 0xA0 || b >= 0xFD || is_lead_byte(b);
}

// The converter's answer for one character, packed; `otherwise` when it has none.
Packed ask(const unsigned char* bytes, std::size_t length, Packed otherwise) {
  unsigned char out[kMaxUtf8Char] = {};
  const std::size_t written = charconv_char(bytes, length, out);
  if (written == 0) return otherwise;
  Packed packed = 0;
  for (std::size_t i = 0; i < written; ++i) packed |= static_cast<Packed>(out[i]) << (8 * i);
  if (written < sizeof packed) packed |= static_cast<Packed>(written) << kLengthShift;
  return packed;
}

// Stores the packed bytes at `next` (room for four) and returns the place after them.
// kFour: the tables hold four-byte characters (no code page 932 converter gives one,
// but the rule takes what it says), whose length the top byte does not hold.
template <bool kFour = true>
inline unsigned char* put(unsigned char* next, Packed packed) {
  if constexpr (kFour) return utf8_put(next, packed);
  return utf8_put_short(next, packed);
}

// A valid pair that the converter has no character for: U+3013, counted. Only the slow
// paths meet it, since its pair entry is 0.
inline bool is_unmapped_pair(const unsigned char* at) {
  return is_lead_byte(at[0]) && is_trail_byte(at[1]);
}
inline Packed unmapped_pair() {
  ++Replaced;
  return kUnmapped;
}
// A byte on its own that is no character is counted.
inline Packed counted_single(unsigned char b) {
  const Packed packed = Tables.single[b];
  if (packed == kNoCharacter) ++Replaced;
  return packed;
}

// The one character at bytes[i] (a pair only when its second byte is a valid trail).
inline Packed character_at(const unsigned char* bytes, std::size_t length, std::size_t& i) {
  const unsigned char b = bytes[i];
  if (i + 1 < length) {
    const Packed pair = Tables.pair[utf8_pair_index(bytes + i)];
    if (pair != 0 || is_unmapped_pair(bytes + i)) {
      i += 2;
      return pair != 0 ? pair : unmapped_pair();
    }
  }
  ++i;
  return counted_single(b);
}

constexpr std::size_t kChunkBytes = 4096;  // Shift-JIS bytes converted per piece
// A chunk's UTF-8: at most four bytes for every byte taken (a pair may reach one byte
// past the chunk), and room for the last four-byte store or ASCII step.
constexpr std::size_t kChunkRoom = kMaxUtf8Char * (kChunkBytes + 1) + kAsciiStep;

// How many of the bytes at `bytes` (at least kAsciiStep of them) begin a run of ASCII,
// up to kAsciiStep; the step's bytes are copied to `out` whatever it finds.
inline std::size_t ascii_step(const unsigned char* bytes, unsigned char* out) {
#if LUMARIN_SSE2
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
  return high == 0 ? kAsciiStep : static_cast<std::size_t>(std::countr_zero(high));
#else
  uint64_t words[2];
  std::memcpy(words, bytes, sizeof words);
  std::memcpy(out, words, sizeof words);
  for (std::size_t w = 0; w < 2; ++w) {
    const uint64_t high = words[w] & 0x8080808080808080ULL;
    if (high == 0) continue;
    std::size_t first = 0;
    // The first byte with its high bit set, in memory order.
    for (; first < sizeof(uint64_t); ++first) {
      if (bytes[w * sizeof(uint64_t) + first] & 0x80) break;
    }
    return w * sizeof(uint64_t) + first;
  }
  return kAsciiStep;
#endif
}

// Converts [bytes, bytes + length) a chunk at a time, handing each chunk's UTF-8 to
// `emit(first, count)`.
template <bool kFour, typename Emit>
void convert_chunks_as(const unsigned char* bytes, std::size_t length, Emit emit) {
  unsigned char chunk[kChunkRoom];
  // Read once: the stores into `chunk` could otherwise be taken to change it.
  const bool asciiAsIs = Tables.asciiAsIs;
  std::size_t i = 0;
  while (i < length) {
    const std::size_t end = std::min(length, i + kChunkBytes);
    unsigned char* next = chunk;
    // Up to `pairEnd` a byte has a byte after it; only the very last one of all has not.
    const std::size_t pairEnd = std::min(end, length - 1);
    while (i < pairEnd) {
      // A double-byte character first: it is the common case in Japanese text, and a
      // pair entry is 0 wherever the two bytes are no character.
      Packed pair = Tables.pair[utf8_pair_index(bytes + i)];
      if (!kFour && pair != 0) {
        next = put<kFour>(next, pair);
        i = utf8_pair_run(bytes, i + 2, pairEnd, Tables.pair, next);
        continue;
      }
      if (pair != 0) {
        // Two characters a step while two more pairs fit: one bound test for both.
        for (;;) {
          next = put<kFour>(next, pair);
          i += 2;
          if (i + 2 >= pairEnd) break;
          const Packed second = Tables.pair[utf8_pair_index(bytes + i)];
          pair = Tables.pair[utf8_pair_index(bytes + i + 2)];
          if (second == 0) break;
          next = put<kFour>(next, second);
          i += 2;
          if (pair == 0) break;
        }
        continue;
      }
      const unsigned char b = bytes[i];
      if (asciiAsIs && b < 0x80) {
        // Runs of ASCII, the dates, digits, indentation and line feeds, go over many
        // bytes at a time.
        while (i + kAsciiStep <= end) {
          const std::size_t run = ascii_step(bytes + i, next);
          next += run;
          i += run;
          if (run < kAsciiStep) break;
        }
        while (i < end && bytes[i] < 0x80) *next++ = bytes[i++];
        continue;
      }
      if (is_unmapped_pair(bytes + i)) {
        next = put<kFour>(next, unmapped_pair());
        i += 2;
        continue;
      }
      next = put<kFour>(next, counted_single(b));
      ++i;
    }
    if (i < end) next = put<kFour>(next, counted_single(bytes[i++]));
    emit(chunk, static_cast<std::size_t>(next - chunk));
  }
}

template <typename Emit>
void convert_chunks(const unsigned char* bytes, std::size_t length, Emit emit) {
  if (Tables.fourBytes) {
    convert_chunks_as<true>(bytes, length, emit);
  } else {
    convert_chunks_as<false>(bytes, length, emit);
  }
}

}  // namespace

long long utf8_replaced() {
  return Replaced;
}
void utf8_replaced_add(long long count) {
  Replaced += count;
}
void utf8_replaced_reset() {
  Replaced = 0;
}

bool utf8_table_init() {
  if (Tables.ready) return true;
  if (!charconv_open()) return false;
  for (int value = 0; value < 256; ++value) {
    const auto b = static_cast<unsigned char>(value);
    Packed& entry = Tables.single[b];
    if (b < 0x20 || b == 0x7F) {
      entry = packed_byte(b);
    } else if (is_no_character(b)) {
      entry = kNoCharacter;
    } else {
      entry = ask(&b, 1, kNoCharacter);
    }
    if (!is_lead_byte(b)) continue;
    for (int trail = 0; trail < 256; ++trail) {
      const unsigned char pairBytes[2] = {b, static_cast<unsigned char>(trail)};
      // A user-defined character is left 0 like a pair without a character: the slow
      // path writes U+3013 and counts it.
      Tables.pair[utf8_pair_index(pairBytes)] =
          is_trail_byte(pairBytes[1]) && !is_user_defined_lead(b) ? ask(pairBytes, 2, 0) : 0;
    }
  }
  charconv_close();
  // A four-byte character's top byte is a continuation byte, not a length.
  Tables.fourBytes = false;
  for (const Packed entry : Tables.single) Tables.fourBytes |= (entry >> kLengthShift) > 3;
  for (const Packed entry : Tables.pair) Tables.fourBytes |= (entry >> kLengthShift) > 3;
  Tables.asciiAsIs = true;
  for (int b = 0; b < 0x80; ++b) {
    const Packed own = packed_byte(static_cast<unsigned char>(b));
    Tables.asciiAsIs = Tables.asciiAsIs && Tables.single[b] == own;
  }
  Tables.ready = true;
  return true;
}

void sjis_to_utf8(const unsigned char* bytes, std::size_t length, std::string& out) {
  convert_chunks(bytes, length, [&out](const unsigned char* first, std::size_t count) {
    out.append(reinterpret_cast<const char*>(first), count);
  });
}

void sjis_to_utf8_write(const unsigned char* bytes, std::size_t length, BufioHandle handle) {
  convert_chunks(bytes, length, [handle](const unsigned char* first, std::size_t count) {
    bufio_write(first, count, handle);
  });
}

void sjis_to_utf8_plain(const unsigned char* bytes, std::size_t length, std::string& out) {
  std::size_t i = 0;
  while (i < length) {
    unsigned char one[sizeof(Packed)];
    const unsigned char* after = put(one, character_at(bytes, length, i));
    out.append(reinterpret_cast<const char*>(one), static_cast<std::size_t>(after - one));
  }
}

const Utf8Packed* utf8_single_table() {
  return Tables.single;
}
const Utf8Packed* utf8_pair_table() {
  return Tables.pair;
}
bool utf8_ascii_as_is() {
  return Tables.asciiAsIs;
}
bool utf8_four_bytes() {
  return Tables.fourBytes;
}
