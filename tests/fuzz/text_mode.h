// What the fuzz targets compare BUFIO against: text-mode translation done the plain way,
// one byte at a time over the whole input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fuzz {

// The bytes a read slot delivers for `raw`: CR LF becomes LF, a lone CR stays, a Ctrl-Z
// ends the data, every other byte (0xFF and NUL included) is ordinary.
inline std::string read_translation(const std::string& raw) {
  std::string out(raw.size(), '\0');
  std::size_t n = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == 0x1A) break;
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out[n++] = static_cast<char>(c);
  }
  out.resize(n);
  return out;
}

// The bytes a write slot stores for `text`: every LF as CR LF.
inline std::string write_translation(const std::string& text) {
  std::string out(2 * text.size(), '\0');
  std::size_t n = 0;
  for (char c : text) {
    if (c == '\n') out[n++] = '\r';
    out[n++] = c;
  }
  out.resize(n);
  return out;
}

// Translated data cut into lines, each with its LF where it had one.
inline std::vector<std::string> split_lines(const std::string& translated) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < translated.size()) {
    std::size_t end = translated.find('\n', start);
    end = end == std::string::npos ? translated.size() : end + 1;
    lines.push_back(translated.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Every LF of a text file on disk comes behind a CR.
inline bool every_lf_after_cr(const std::string& stored) {
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\n' && (i == 0 || stored[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace fuzz
