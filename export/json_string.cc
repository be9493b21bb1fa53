/*
 * Builds quoted JSON strings by copying runs of plain bytes whole and escaping the single bytes
 * between them, through one routine that writes to a raw buffer.
 */
#include "export/json_string.h"

#include "charset/word_scan.h"

unsigned char* json_put_escape(unsigned char b, unsigned char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out++ = '\\';
  switch (b) {
    case '"':
    case '\\':
      *out++ = b;
      break;
    case '\n':
      *out++ = 'n';
      break;
    case '\t':
      *out++ = 't';
      break;
    default:
      *out++ = 'u';
      *out++ = '0';
      *out++ = '0';
      *out++ = static_cast<unsigned char>(kHex[b >> 4]);
      *out++ = static_cast<unsigned char>(kHex[b & 15]);
      break;
  }
  return out;
}

void json_append_escape(unsigned char b, std::string& out) {
  unsigned char escape[kJsonEscapeMax];
  const unsigned char* after = json_put_escape(b, escape);
  out.append(reinterpret_cast<const char*>(escape), static_cast<std::size_t>(after - escape));
}

void json_append_string(std::string_view text, std::string& out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t run = plain_prefix(bytes + at, text.size() - at, '"', '\\', '\\');
    out.append(text.substr(at, run));
    at += run;
    // When the text ends in a plain run no byte is left to escape, and bytes[at] would lie past
    // its end.
    if (at == text.size()) break;
    json_append_escape(bytes[at++], out);
  }
  out.push_back('"');
}
