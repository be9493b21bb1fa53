#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "host/fs.h"
#include "host/sjis.h"

namespace {

// getcwd's first try; it grows by doubling for deeper directories.
constexpr std::size_t kCwdStartBytes = 256;

// Names compare as the target system compares them: A-Z fold onto a-z in single-byte
// characters only. The second byte of a double-byte character is compared as it stands,
// since folding it would turn one character into another.
bool same_name_caseblind(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  while (i < a.size()) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (char_bytes(a, i) == 2) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      i += 2;
      continue;
    }
    if (ascii_lower(x) != ascii_lower(y)) return false;
    ++i;
  }
  return true;
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string fs_current_dir() {
  std::string buf(kCwdStartBytes, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(buf.find('\0'));
      return buf;
    }
    if (errno != ERANGE) return "";
    buf.assign(buf.size() * 2, '\0');
  }
}

std::string fs_caseblind_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  const std::string dir = path.substr(0, slash + 1);
  const std::string entry = fs_find_entry_caseblind(dir, path.substr(slash + 1));
  return entry.empty() ? path : dir + entry;
}

std::string fs_find_entry_caseblind(const std::string& dir, const std::string& name) {
  // A name with a separator would reach into another directory.
  if (name.empty() || name.find('/') != std::string::npos) return "";
  std::string prefix = dir;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  if (entry_exists(prefix + name)) return name;

  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return "";
  // Several spellings may match; the smallest in byte order is taken so that the result
  // does not hang on the order in which the directory lists them.
  std::string found;
  while (const dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (same_name_caseblind(entry, name) && (found.empty() || entry < found)) found = entry;
  }
  ::closedir(d);
  return found;
}
