#include "host/clock.h"

#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <string>

long long clock_monotonic_us() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

namespace {

// A zone name that stays inside the zone folder: no absolute path, no "..", no option
// of the C library's (a leading ':'), only the characters zone names are made of.
bool is_zone_name(const char* name) {
  if (name[0] == '\0' || name[0] == '/') return false;
  std::string part;
  for (const char* c = name;; ++c) {
    if (*c == '/' || *c == '\0') {
      if (part.empty() || part == "." || part == "..") return false;
      if (*c == '\0') return true;
      part.clear();
      continue;
    }
    const bool allowed = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') ||
                         (*c >= '0' && *c <= '9') || *c == '_' || *c == '-' || *c == '+' ||
                         *c == '.';
    if (!allowed) return false;
    part.push_back(*c);
  }
}

}  // namespace

bool clock_has_zone(const char* name) {
  if (!is_zone_name(name)) return false;
  const char* dir = std::getenv("TZDIR");
  std::string path = dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
  path += '/';
  path += name;
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool clock_select_zone(const char* name) {
  if (!clock_has_zone(name)) return false;
  if (::setenv("TZ", name, 1) != 0) return false;
  tzset();
  return true;
}
