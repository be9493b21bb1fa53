#include "convert/content_line.h"

#include "convert/word_scan.h"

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
        break;
    }
  }
}

void content_append_raw(std::string& line, std::string_view ascii) {
  line.append(ascii);
}

void content_line_fold(std::string_view line, std::string& out) {
  std::size_t at = 0;
  // The first line holds 75 octets; each continuation its blank and 74 more.
  std::size_t room = kFoldOctets;
  while (line.size() - at > room) {
    std::size_t cut = at + room;
    // Back to the first octet of the character that would be split.
    while (cut > at && is_utf8_continuation(static_cast<unsigned char>(line[cut]))) --cut;
    if (cut == at) cut = at + room;  // no character boundary at all: not UTF-8
    out.append(line.substr(at, cut - at));
    out.append("\n ");
    at = cut;
    room = kFoldOctets - 1;
  }
  out.append(line.substr(at));
  out.push_back('\n');
}
