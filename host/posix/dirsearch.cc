#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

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

// A name with a separator would reach into another directory.
bool is_plain_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos;
}

std::string with_slash(const std::string& dir) {
  return dir.empty() || dir.back() == '/' ? dir : dir + '/';
}

// The entries of `dir` that match `name` case-blind, in byte order, so that the choice
// among several spellings does not hang on the order in which the directory lists them.
std::vector<std::string> caseblind_entries(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return found;
  while (const dirent* e = ::readdir(d)) {
    if (same_name_caseblind(e->d_name, name)) found.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

bool can_be_program(const std::string& path, std::string& linkDir) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) {
    linkDir.clear();
    return !S_ISDIR(st.st_mode);
  }
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string target = real;
  std::free(real);
  if (::stat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  const std::size_t slash = target.rfind('/');
  linkDir = slash == 0 ? "/" : target.substr(0, slash);
  return true;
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

std::string fs_find_entry_caseblind(const std::string& dir, const std::string& name) {
  if (!is_plain_name(name)) return "";
  if (entry_exists(with_slash(dir) + name)) return name;
  const std::vector<std::string> found = caseblind_entries(dir, name);
  return found.empty() ? "" : found.front();
}

bool fs_find_program_entry(const std::string& dir, const std::string& name, std::string& linkDir) {
  if (!is_plain_name(name)) return false;
  const std::string prefix = with_slash(dir);
  if (can_be_program(prefix + name, linkDir)) return true;
  for (const std::string& entry : caseblind_entries(dir, name)) {
    if (entry != name && can_be_program(prefix + entry, linkDir)) return true;
  }
  return false;
}
