#include "driver/itempath.h"

#include <cstddef>
#include <string>
#include <vector>

#include "host/fs.h"
#include "host/path.h"
#include "host/sjis.h"

namespace {

// Paths are split by character (char_bytes): the file system splits a path at every
// separator, and so must we, or a name ending in a stray lead byte would swallow the
// separator after it.

// Splits `s` at every single-byte character that `is_separator` takes; empty pieces are
// kept.
template <typename IsSeparator>
std::vector<std::string> split(const std::string& s, IsSeparator is_separator) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = char_bytes(s, i);
    if (n == 1 && is_separator(static_cast<unsigned char>(s[i]))) {
      pieces.emplace_back();
    } else {
      pieces.back().append(s, i, n);
    }
    i += n;
  }
  return pieces;
}

bool joins_directly(const std::string& dir) {
  bool last = false;
  for (std::size_t i = 0; i < dir.size();) {
    std::size_t n = char_bytes(dir, i);
    last = n == 1 && path_joins_directly(static_cast<unsigned char>(dir[i]));
    i += n;
  }
  return last;
}

std::string join(const std::string& dir, const std::string& name) {
  return joins_directly(dir) ? dir + name : dir + kPathSeparator + name;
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
  // A link stands for the program it leads to: the item file lies beside that one.
  std::string linkDir;
  std::string here = fs_current_dir();
  if (!here.empty()) {
    // The searched name, not the spelling on disk: the item path is made of it.
    if (fs_find_program_entry("", name, linkDir)) {
      store = join(linkDir.empty() ? here : linkDir, name);
      return true;
    }
  }
  std::string path;
  if (fs_search_path(path)) {
    auto is_list_separator = [](unsigned char c) { return c == kPathListSeparator; };
    for (const std::string& dir : split(path, is_list_separator)) {
      if (dir.empty()) continue;  // the current directory was searched already
      if (fs_find_program_entry(dir, name, linkDir)) {
        store = join(linkDir.empty() ? dir : linkDir, name);
        return true;
      }
    }
  }
  store.clear();
  return false;
}

bool derive_item_path(std::string path, const char* extension, std::string& store) {
  path = fs_absolute_path(path);
  const std::size_t rootLength = path_root_length(path);
  if (rootLength == 0) return false;
  // The root stands as written, its separators in the host's own spelling.
  std::string dir;
  for (std::size_t i = 0; i < rootLength;) {
    std::size_t n = char_bytes(path, i);
    if (n == 1 && path_is_separator(static_cast<unsigned char>(path[i]))) {
      dir += kPathSeparator;
    } else {
      dir.append(path, i, n);
    }
    i += n;
  }
  // "." and ".." are resolved by name, as the target system does.
  std::vector<std::string> parts;
  for (std::string& part : split(path.substr(rootLength), path_is_separator)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return false;  // the root: no file name to change

  for (std::size_t i = 0; i + 1 < parts.size(); ++i) dir += parts[i] + kPathSeparator;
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
  // Opened case-blind by the driver; the path names it as derived, whatever the spelling
  // on disk.
  store = dir + base + wanted;
  return true;
}
