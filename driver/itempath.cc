#include "driver/itempath.h"

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/fs.h"
#include "host/sjis.h"

namespace {

constexpr char kSeparator = '/';
constexpr char kPathListSeparator = ':';

// Paths are split by character (char_bytes): the file system splits a path on every "/",
// and so must we, or a name ending in a stray lead byte would swallow the separator
// after it.

// Splits `s` at every single-byte `separator`; empty pieces are kept.
std::vector<std::string> split(const std::string& s, char separator) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = char_bytes(s, i);
    if (n == 1 && s[i] == separator) {
      pieces.emplace_back();
    } else {
      pieces.back().append(s, i, n);
    }
    i += n;
  }
  return pieces;
}

bool ends_in_separator(const std::string& dir) {
  bool last = false;
  for (std::size_t i = 0; i < dir.size();) {
    std::size_t n = char_bytes(dir, i);
    last = n == 1 && dir[i] == kSeparator;
    i += n;
  }
  return last;
}

std::string join(const std::string& dir, const std::string& name) {
  return ends_in_separator(dir) ? dir + name : dir + kSeparator + name;
}

// Where the extension of a file name starts (its last dot), or npos. The dots that open
// a hidden name belong to the name.
std::size_t extension_start(const std::string& name) {
  std::size_t i = 0;
  while (i < name.size() && name[i] == '.') ++i;
  std::size_t dot = std::string::npos;
  while (i < name.size()) {
    std::size_t n = char_bytes(name, i);
    if (n == 1 && name[i] == '.') dot = i;
    i += n;
  }
  return dot;
}

}  // namespace

bool find_on_path(std::string name, std::string& store) {
  std::string here = fs_current_dir();
  if (!here.empty()) {
    std::string entry = fs_find_entry_caseblind("", name);
    if (!entry.empty()) {
      store = join(here, entry);
      return true;
    }
  }
  if (const char* path = std::getenv("PATH")) {
    for (const std::string& dir : split(path, kPathListSeparator)) {
      if (dir.empty()) continue;  // the current directory was searched already
      std::string entry = fs_find_entry_caseblind(dir, name);
      if (!entry.empty()) {
        store = join(dir, entry);
        return true;
      }
    }
  }
  store.clear();
  return false;
}

bool derive_item_path(std::string path, const char* extension, std::string& store) {
  if (path.empty() || path[0] != kSeparator) {
    std::string here = fs_current_dir();
    if (here.empty()) return false;
    path = join(here, path);
  }
  // "." and ".." are resolved by name, as the target system does.
  std::vector<std::string> parts;
  for (std::string& part : split(path, kSeparator)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return false;  // the root: no file name to change

  std::string dir(1, kSeparator);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) dir += parts[i] + kSeparator;
  std::string base = parts.back();
  std::string wanted(extension);
  std::size_t dot = extension_start(base);
  if (dot != std::string::npos) {
    std::string current = base.substr(dot);
    if (current.size() == wanted.size() &&
        equal_caseblind(reinterpret_cast<const unsigned char*>(current.data()),
                        reinterpret_cast<const unsigned char*>(wanted.data()), wanted.size())) {
      return false;
    }
    base.resize(dot);
  }
  std::string name = base + wanted;
  // The target system opens names case-blind: take the spelling the directory holds.
  std::string entry = fs_find_entry_caseblind(dir, name);
  store = dir + (entry.empty() ? name : entry);
  return true;
}
