#include "export/content_line.h"

#include <bit>
#include <cstring>
#include <vector>

#include "charset/state.h"
#include "charset/utf8.h"
#include "charset/word_scan.h"
#include "host/simd.h"

namespace {

// The scratch stores of content_line_fold and of the escaper, reused from line to line;
// they only grow.
std::vector<char> FoldStore;
std::vector<unsigned char> EscapeStore;

constexpr char kReplacement[] = "\xEF\xBF\xBD";                 // U+FFFD
constexpr std::size_t kEscapeGrowth = sizeof kReplacement - 1;  // octets out for one in, at most
constexpr std::size_t kBlock = 16;                              // octets the escaper stores at once

bool is_utf8_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Writes the escape of the byte `b`, which needs one, at `out` and returns the place
// after it; a replacement is counted with the run's.
inline unsigned char* put_escape(unsigned char b, unsigned char* out) {
  long long replaced = 0;
  out = content_put_escape(b, out, replaced);
  if (replaced != 0) utf8_replaced_add(replaced);
  return out;
}

// Writes the TEXT escape of [in, in + length) at `out` (room for kEscapeGrowth octets a
// byte and kBlock more) and returns the place after it. Blocks of 16 are stored whole as
// they are scanned, the escapes put in where a block holds one; the rest a run at a time.
unsigned char* escape_text(const unsigned char* in, std::size_t length, unsigned char* out) {
  std::size_t at = 0;
#if LUMARIN_SSE2
  if (Charset.wordScanVectors) {
    const __m128i control = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i comma = _mm_set1_epi8(',');
    while (at + kBlock <= length) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
      // Octets of multi-byte characters all have the high bit: the common case first.
      if (_mm_movemask_epi8(v) == 0xFFFF) {
        at += kBlock;
        out += kBlock;
        continue;
      }
      const __m128i stop = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, control), v), _mm_cmpeq_epi8(v, del)),
          _mm_or_si128(_mm_cmpeq_epi8(v, backslash),
                       _mm_or_si128(_mm_cmpeq_epi8(v, semicolon), _mm_cmpeq_epi8(v, comma))));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
      if (mask == 0) {
        at += kBlock;
        out += kBlock;
        continue;
      }
      const auto run = static_cast<std::size_t>(std::countr_zero(mask));
      out = put_escape(in[at + run], out + run);
      at += run + 1;
    }
  }
#endif
  while (at < length) {
    const std::size_t run = plain_prefix(in + at, length - at, '\\', ';', ',');
    std::memcpy(out, in + at, run);
    out += run;
    at += run;
    if (at == length) break;
    out = put_escape(in[at++], out);
  }
  return out;
}

// Room in EscapeStore for `prefix` octets and the escape of `length` more.
unsigned char* escape_room(std::size_t prefix, std::size_t length) {
  const std::size_t room = prefix + kEscapeGrowth * length + kBlock;
  if (EscapeStore.size() < room) EscapeStore.resize(room);
  return EscapeStore.data();
}

// Copies kFoldOctets octets in fixed blocks, the last one overlapping, without a call.
void copy_fold_octets(char* out, const char* in) {
  static_assert(kFoldOctets > 4 * kBlock && kFoldOctets <= 5 * kBlock);
  for (std::size_t i = 0; i < 4 * kBlock; i += kBlock) std::memcpy(out + i, in + i, kBlock);
  std::memcpy(out + kFoldOctets - kBlock, in + kFoldOctets - kBlock, kBlock);
}

}  // namespace

void content_line_start(std::string& line, std::string_view nameAndParameters) {
  line.assign(nameAndParameters);
  line.push_back(':');
}

void content_append_text(std::string& line, std::string_view text) {
  unsigned char* first = escape_room(0, text.size());
  const unsigned char* after =
      escape_text(reinterpret_cast<const unsigned char*>(text.data()), text.size(), first);
  line.append(reinterpret_cast<const char*>(first), static_cast<std::size_t>(after - first));
}

// The same a run at a time through the string: the reference that a test holds
// content_append_text to.
void content_append_text_plain(std::string& line, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t run = plain_prefix(bytes + at, text.size() - at, '\\', ';', ',');
    line.append(text.substr(at, run));
    at += run;
    if (at == text.size()) break;
    const unsigned char b = bytes[at++];
    switch (b) {
      case '\\':
      case ';':
      case ',':
        line.push_back('\\');
        line.push_back(static_cast<char>(b));
        break;
      case '\n':
        line.append("\\n");
        break;
      case '\t':
        line.push_back('\t');
        break;
      default:
        line.append(kReplacement);  // any other control character
        utf8_replaced_add(1);
        break;
    }
  }
}

void content_append_raw(std::string& line, std::string_view ascii) {
  line.append(ascii);
}

void content_line_fold(std::string_view line, std::string& out) {
  if (line.size() <= kFoldOctets) {
    out.append(line);
    out.push_back('\n');
    return;
  }
  // The folded line is made in a scratch store and appended whole. In UTF-8 each fold
  // adds a line feed and a blank after at least kFoldOctets - 4 octets (a cut moves back
  // by at most three continuation octets); text that is no UTF-8 may fold more often,
  // and the store grows for it. Every copy takes kFoldOctets octets.
  std::vector<char>& folded = FoldStore;
  const std::size_t bound = line.size() + 2 * (line.size() / (kFoldOctets - 4) + 1) + kFoldOctets;
  if (folded.size() < bound) folded.resize(bound);
  char* first = folded.data();
  char* o = first;
  const char* const bytes = line.data();
  std::size_t at = 0;
  // The first line holds 75 octets; each continuation its blank and 74 more.
  std::size_t room = kFoldOctets;
  // UTF-8 first: a cut moves back by three continuation octets at most, and `bound`
  // holds every fold of such text without a look at the store's size.
  while (line.size() - at > room) {
    std::size_t cut = at + room;
    for (int back = 0; back < 3 && is_utf8_continuation(static_cast<unsigned char>(bytes[cut]));
         ++back) {
      --cut;
    }
    if (is_utf8_continuation(static_cast<unsigned char>(bytes[cut]))) break;  // not UTF-8
    copy_fold_octets(o, bytes + at);
    o += cut - at;
    *o++ = '\n';
    *o++ = ' ';
    at = cut;
    room = kFoldOctets - 1;
  }
  while (line.size() - at > room) {
    std::size_t cut = at + room;
    // Back to the first octet of the character that would be split.
    while (cut > at && is_utf8_continuation(static_cast<unsigned char>(bytes[cut]))) --cut;
    if (cut == at) cut = at + room;  // no character boundary at all: not UTF-8
    // More than `room` octets are left, so kFoldOctets can be read; those past the cut
    // are written over by the fold and copied again with the next line.
    if (folded.size() - static_cast<std::size_t>(o - first) <
        kFoldOctets + (line.size() - at) + 1) {
      const auto written = static_cast<std::size_t>(o - first);
      folded.resize(written + kFoldOctets + 2 * (line.size() - at) + 1);
      first = folded.data();
      o = first + written;
    }
    copy_fold_octets(o, bytes + at);
    o += cut - at;
    *o++ = '\n';
    *o++ = ' ';
    at = cut;
    room = kFoldOctets - 1;
  }
  std::memcpy(o, bytes + at, line.size() - at);
  o += line.size() - at;
  *o++ = '\n';
  out.append(first, static_cast<std::size_t>(o - first));
}

void content_text_line(std::string_view nameAndParameters, std::string_view value,
                       std::string& out) {
  // Name, colon and escaped value in one store, folded from there.
  const std::size_t prefix = nameAndParameters.size() + 1;
  unsigned char* first = escape_room(prefix, value.size());
  std::memcpy(first, nameAndParameters.data(), nameAndParameters.size());
  first[prefix - 1] = ':';
  const unsigned char* after = escape_text(reinterpret_cast<const unsigned char*>(value.data()),
                                           value.size(), first + prefix);
  content_line_fold(std::string_view(reinterpret_cast<const char*>(first),
                                     static_cast<std::size_t>(after - first)),
                    out);
}

void content_escaped_line(std::string_view nameAndParameters, std::string_view escaped,
                          std::string& out) {
  const std::size_t prefix = nameAndParameters.size() + 1;
  unsigned char* first = escape_room(prefix + escaped.size(), 0);
  std::memcpy(first, nameAndParameters.data(), nameAndParameters.size());
  first[prefix - 1] = ':';
  std::memcpy(first + prefix, escaped.data(), escaped.size());
  content_line_fold(std::string_view(reinterpret_cast<const char*>(first), prefix + escaped.size()),
                    out);
}
