#include "convert/utf8.h"

#include <iconv.h>

#include <cstdint>
#include <cstring>

#include "convert/word_scan.h"
#include "host/sjis.h"

namespace {

// One character's UTF-8 form: `length` bytes (1 to 3; code page 932 lies in the BMP),
// stored four at a time.
struct Utf8Form {
  unsigned char bytes[4];
  uint8_t length;
};

constexpr Utf8Form kNoCharacter = {{0xEF, 0xBF, 0xBD, 0}, 3};  // U+FFFD
constexpr Utf8Form kGeta = {{0xE3, 0x80, 0x93, 0}, 3};         // U+3013, an unmapped pair

constexpr std::size_t kLeadCount = 0x1F + 0x1D;  // 0x81-0x9F and 0xE0-0xFC

// Every single byte, and every lead byte with every trail byte, by the one rule: what
// the converter gives, except no character for 0x80, 0xA0, 0xFD-0xFF and a lead without
// a valid trail, and 〓 for a valid pair the converter cannot map.
struct Utf8Table {
  bool ready = false;
  Utf8Form single[256];
  Utf8Form pair[kLeadCount][256];
  const Utf8Form* row[256];  // by lead byte: its pairs; null for every other byte
};
Utf8Table Table;

constexpr bool is_valid_trail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

constexpr std::size_t lead_index(unsigned char lead) {
  return lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + 0x1Fu;
}

// The converter's UTF-8 for `length` bytes, or false when it maps them to nothing.
bool convert(iconv_t cd, const unsigned char* in, std::size_t length, Utf8Form& form) {
  char inBytes[2];
  std::memcpy(inBytes, in, length);
  char outBytes[8];
  char* inNext = inBytes;
  char* outNext = outBytes;
  std::size_t inLeft = length;
  std::size_t outLeft = sizeof outBytes;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inNext, &inLeft, &outNext, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    return false;
  }
  const std::size_t produced = sizeof outBytes - outLeft;
  if (produced == 0 || produced > 3) return false;  // the output reserves 3 a byte
  form = Utf8Form{};
  form.length = static_cast<uint8_t>(produced);
  std::memcpy(form.bytes, outBytes, produced);
  return true;
}

}  // namespace

bool utf8_table_init() {
  if (Table.ready) return true;
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "WINDOWS-31J");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;

  for (unsigned value = 0; value < 256; ++value) {
    const auto b = static_cast<unsigned char>(value);
    Utf8Form& form = Table.single[value];
    if (b < 0x80) {
      // Control bytes and ASCII as they are.
      form = {{b, 0, 0, 0}, 1};
    } else if (is_lead_byte(b) || b == 0x80 || b == 0xA0 || b >= 0xFD ||
               !convert(cd, &b, 1, form)) {
      // A lead byte reaches here only without a valid trail.
      form = kNoCharacter;
    }
  }
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!is_lead_byte(static_cast<unsigned char>(lead))) continue;
    Utf8Form* row = Table.pair[lead_index(static_cast<unsigned char>(lead))];
    Table.row[lead] = row;
    for (unsigned trail = 0; trail < 256; ++trail) {
      const unsigned char pair[2] = {static_cast<unsigned char>(lead),
                                     static_cast<unsigned char>(trail)};
      if (!is_valid_trail(pair[1])) {
        row[trail] = kNoCharacter;
      } else if (!convert(cd, pair, 2, row[trail])) {
        row[trail] = kGeta;
      }
    }
  }
  iconv_close(cd);
  Table.ready = true;
  return true;
}

void sjis_to_utf8(const unsigned char* bytes, std::size_t length, std::string& out) {
  // Room for the longest form, three bytes a byte (a half-width katakana), cut back at
  // the end: characters are stored straight into the string.
  const std::size_t start = out.size();
  out.resize(start + 3 * length + 1);
  unsigned char* const base = reinterpret_cast<unsigned char*>(out.data());
  unsigned char* to = base + start;
  std::size_t i = 0;
  while (i < length) {
    const unsigned char b = bytes[i];
    const Utf8Form* row = Table.row[b];
    const Utf8Form* form;
    // How far a character reaches comes from a well-guessed branch, not from its table
    // entry, so that the next character need not wait for this one's look-up.
    std::size_t used = 1;
    if (row != nullptr && i + 1 < length && is_valid_trail(bytes[i + 1])) {
      form = &row[bytes[i + 1]];
      used = 2;
    } else if (b < 0x80) {
      *to++ = b;
      ++i;
      // ASCII goes a word at a time.
      while (i + kWordBytes <= length && !word_has_high(load_word(bytes + i))) {
        std::memcpy(to, bytes + i, kWordBytes);
        to += kWordBytes;
        i += kWordBytes;
      }
      continue;
    } else {
      form = &Table.single[b];
    }
    std::memcpy(to, form->bytes, sizeof form->bytes);
    to += form->length;
    i += used;
  }
  out.resize(static_cast<std::size_t>(to - base));
}
