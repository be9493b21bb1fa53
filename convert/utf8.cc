#include "convert/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "host/charconv.h"
#include "host/sjis.h"

namespace {

// A character's UTF-8 bytes packed into one word, first byte lowest; its length follows
// from the first byte. 0 in a pair entry marks a trail byte that is not valid.
using Packed = uint32_t;

constexpr Packed kNoCharacter = 0xBDBFEF;  // U+FFFD
constexpr Packed kUnmapped = 0x9380E3;     // U+3013

struct Utf8Tables {
  bool ready = false;
  bool asciiAsIs = false;  // every byte below 0x80 is its own character
  Packed single[256];      // a byte on its own (a lead byte: one without a valid trail)
  // By the two bytes as they stand, first + 256 * second (one 16-bit load on most hosts);
  // 0 where the first is no lead or the second no valid trail.
  Packed pair[256 * 256];
};
Utf8Tables Tables;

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
  return packed;
}

// A character's length in UTF-8, by the high four bits of its first byte.
constexpr uint8_t kLengthByHighBits[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 4};

// Stores the packed bytes at `next` (room for four) and returns the place after them.
inline unsigned char* put(unsigned char* next, Packed packed) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(next, &packed, sizeof packed);
  } else {
    for (std::size_t i = 0; i < sizeof packed; ++i) {
      next[i] = static_cast<unsigned char>(packed >> (8 * i));
    }
  }
  return next + kLengthByHighBits[(packed & 0xFF) >> 4];
}

// The pair table's index of the two bytes at `two`.
inline std::size_t pair_index(const unsigned char* two) {
  return static_cast<std::size_t>(two[0]) | static_cast<std::size_t>(two[1]) << 8;
}

// The one character at bytes[i] (a pair only when its second byte is a valid trail).
inline Packed character_at(const unsigned char* bytes, std::size_t length, std::size_t& i) {
  const unsigned char b = bytes[i];
  if (i + 1 < length) {
    const Packed pair = Tables.pair[pair_index(bytes + i)];
    if (pair != 0) {
      i += 2;
      return pair;
    }
  }
  ++i;
  return Tables.single[b];
}

inline bool all_ascii(const unsigned char* eight) {
  uint64_t word;
  std::memcpy(&word, eight, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

constexpr std::size_t kChunkBytes = 4096;  // Shift-JIS bytes converted per append

}  // namespace

bool utf8_table_init() {
  if (Tables.ready) return true;
  if (!charconv_open()) return false;
  for (int value = 0; value < 256; ++value) {
    const auto b = static_cast<unsigned char>(value);
    Packed& entry = Tables.single[b];
    if (b < 0x20 || b == 0x7F) {
      entry = b;
    } else if (is_no_character(b)) {
      entry = kNoCharacter;
    } else {
      entry = ask(&b, 1, kNoCharacter);
    }
    if (!is_lead_byte(b)) continue;
    for (int trail = 0; trail < 256; ++trail) {
      const unsigned char pairBytes[2] = {b, static_cast<unsigned char>(trail)};
      Tables.pair[pair_index(pairBytes)] =
          is_trail_byte(pairBytes[1]) ? ask(pairBytes, 2, kUnmapped) : 0;
    }
  }
  charconv_close();
  Tables.asciiAsIs = true;
  for (Packed b = 0; b < 0x80; ++b) Tables.asciiAsIs = Tables.asciiAsIs && Tables.single[b] == b;
  Tables.ready = true;
  return true;
}

void sjis_to_utf8(const unsigned char* bytes, std::size_t length, std::string& out) {
  // Each chunk's UTF-8, at most four bytes for every byte taken (a pair may reach one byte
  // past the chunk), and room for the last four-byte store.
  unsigned char chunk[kMaxUtf8Char * (kChunkBytes + 1) + sizeof(Packed)];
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
      const Packed pair = Tables.pair[pair_index(bytes + i)];
      if (pair != 0) {
        next = put(next, pair);
        i += 2;
        continue;
      }
      const unsigned char b = bytes[i];
      if (asciiAsIs && b < 0x80) {
        // Runs of ASCII, the dates, digits, TABs and line feeds, go over eight at a time.
        while (i + 8 <= end && all_ascii(bytes + i)) {
          std::memcpy(next, bytes + i, 8);
          next += 8;
          i += 8;
        }
        while (i < end && bytes[i] < 0x80) *next++ = bytes[i++];
        continue;
      }
      next = put(next, Tables.single[b]);
      ++i;
    }
    if (i < end) next = put(next, Tables.single[bytes[i++]]);
    out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(next - chunk));
  }
}

void sjis_to_utf8_plain(const unsigned char* bytes, std::size_t length, std::string& out) {
  std::size_t i = 0;
  while (i < length) {
    unsigned char one[sizeof(Packed)];
    const unsigned char* after = put(one, character_at(bytes, length, i));
    out.append(reinterpret_cast<const char*>(one), static_cast<std::size_t>(after - one));
  }
}
