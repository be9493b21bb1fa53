#include "host/path.h"

#include "host/sjis.h"

// As the program's own system names it; Windows compares names without regard to case.
const char kExeName[] = "Lumarin.EXE";
const char kPathListSeparator = ';';
const char kPathSeparator = '\\';

bool path_is_separator(unsigned char c) {
  return c == '\\' || c == '/';
}

bool path_joins_directly(unsigned char c) {
  return path_is_separator(c) || c == ':';
}

namespace {

// Where the component that starts at `at` ends: at its separator, or at the end.
std::size_t component_end(const std::string& path, std::size_t at) {
  while (at < path.size()) {
    std::size_t n = char_bytes(path, at);
    if (n == 1 && path_is_separator(static_cast<unsigned char>(path[at]))) return at;
    at += n;
  }
  return at;
}

bool is_drive_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::size_t path_root_length(const std::string& path) {
  const auto byte = [&](std::size_t i) {
    return i < path.size() ? static_cast<unsigned char>(path[i]) : 0;
  };
  if (is_drive_letter(byte(0)) && byte(1) == ':' && path_is_separator(byte(2))) return 3;
  // "\\server\share\" is one root: nothing above the share can be reached.
  if (path_is_separator(byte(0)) && path_is_separator(byte(1))) {
    const std::size_t server = component_end(path, 2);
    if (server == 2 || server == path.size()) return 0;
    const std::size_t share = component_end(path, server + 1);
    if (share == server + 1) return 0;
    return share < path.size() ? share + 1 : share;
  }
  return 0;
}
