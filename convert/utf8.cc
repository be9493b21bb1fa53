#include "convert/utf8.h"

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
constexpr int kLeadSlots = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr uint8_t kNotLead = 0xFF;

struct Utf8Tables {
  bool ready = false;
  Packed single[256];            // a byte on its own (a lead byte: one without a trail)
  uint8_t leadSlot[256];         // row of `pair` for a lead byte, else kNotLead
  Packed pair[kLeadSlots][256];  // lead row by trail byte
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

std::size_t packed_length(Packed packed) {
  const unsigned char first = static_cast<unsigned char>(packed);
  if (first < 0x80) return 1;
  if (first < 0xE0) return 2;
  if (first < 0xF0) return 3;
  return 4;
}

}  // namespace

bool utf8_table_init() {
  if (Tables.ready) return true;
  if (!charconv_open()) return false;
  uint8_t slot = 0;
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
    Tables.leadSlot[b] = kNotLead;
    if (!is_lead_byte(b)) continue;
    Tables.leadSlot[b] = slot;
    for (int trail = 0; trail < 256; ++trail) {
      const unsigned char pairBytes[2] = {b, static_cast<unsigned char>(trail)};
      Tables.pair[slot][trail] = is_trail_byte(pairBytes[1]) ? ask(pairBytes, 2, kUnmapped) : 0;
    }
    ++slot;
  }
  charconv_close();
  Tables.ready = true;
  return true;
}

void sjis_to_utf8(const unsigned char* bytes, std::size_t length, std::string& out) {
  const std::size_t start = out.size();
  // Every byte gives at most four bytes; each character is stored as a whole word.
  out.resize(start + kMaxUtf8Char * length + sizeof(Packed));
  auto* next = reinterpret_cast<unsigned char*>(out.data()) + start;
  std::size_t i = 0;
  while (i < length) {
    const unsigned char b = bytes[i];
    const uint8_t slot = Tables.leadSlot[b];
    Packed packed = 0;
    if (slot != kNotLead && i + 1 < length) packed = Tables.pair[slot][bytes[i + 1]];
    if (packed != 0) {
      i += 2;
    } else {
      packed = Tables.single[b];
      ++i;
    }
    // Little-endian store of the packed bytes, whatever the host's order.
    const unsigned char word[4] = {
        static_cast<unsigned char>(packed), static_cast<unsigned char>(packed >> 8),
        static_cast<unsigned char>(packed >> 16), static_cast<unsigned char>(packed >> 24)};
    std::memcpy(next, word, sizeof word);
    next += packed_length(packed);
  }
  out.resize(static_cast<std::size_t>(next - reinterpret_cast<unsigned char*>(out.data())));
}
