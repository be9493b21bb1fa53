#include "host/path.h"

// Installed as "lumarin", looked for without regard to case.
const char kExeName[] = "lumarin";
const char kPathListSeparator = ':';
const char kPathSeparator = '/';

bool path_is_separator(unsigned char c) {
  return c == '/';
}

bool path_joins_directly(unsigned char c) {
  return c == '/';
}

std::size_t path_root_length(const std::string& path) {
  return !path.empty() && path[0] == '/' ? 1 : 0;
}
