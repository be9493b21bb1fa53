#include "export/content_line.h"

#include <cstring>
#include <vector>

#include "charset/utf8.h"
#include "charset/word_scan.h"

bool WordScanVectors = true;

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool is_utf8_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

void content_line_start(std::string& line, std::string_view nameAndParameters) {
  line.assign(nameAndParameters);
  line.push_back(':');
}

void content_append_text(std::string& line, std::string_view text) {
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
  static std::vector<char> folded;
  const std::size_t bound = line.size() + 2 * (line.size() / (kFoldOctets - 4) + 1) + kFoldOctets;
  if (folded.size() < bound) folded.resize(bound);
  char* first = folded.data();
  char* o = first;
  const char* const bytes = line.data();
  std::size_t at = 0;
  // The first line holds 75 octets; each continuation its blank and 74 more.
  std::size_t room = kFoldOctets;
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
    std::memcpy(o, bytes + at, kFoldOctets);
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
