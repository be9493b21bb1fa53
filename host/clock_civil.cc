#include <cstdlib>
#include <ctime>

#include "host/clock.h"

namespace {

constexpr int kTmYearBase = 1900;

bool to_civil(std::time_t when, CivilTime& utc) {
  const std::tm* parts = std::gmtime(&when);
  if (parts == nullptr) return false;
  utc.year = parts->tm_year + kTmYearBase;
  utc.month = parts->tm_mon + 1;
  utc.day = parts->tm_mday;
  utc.hour = parts->tm_hour;
  utc.minute = parts->tm_min;
  utc.second = parts->tm_sec;
  return utc.year >= 1 && utc.year <= 9999;
}

// SOURCE_DATE_EPOCH as a time, when it is a plain decimal number.
bool source_date_epoch(std::time_t& when) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return false;
  long long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
    // Past year 9999 it is no date any calendar accepts; checked at every digit, so that
    // the value never overflows.
    if (value > 253402300799LL) return false;
  }
  when = static_cast<std::time_t>(value);
  return true;
}

}  // namespace

bool clock_run_time(CivilTime& utc) {
  std::time_t when = 0;
  if (!source_date_epoch(when)) {
    when = std::time(nullptr);
    if (when == static_cast<std::time_t>(-1)) return false;
  }
  return to_civil(when, utc);
}

bool clock_local_to_utc(const CivilTime& wall, CivilTime& utc) {
  std::tm local = {};
  local.tm_year = wall.year - kTmYearBase;
  local.tm_mon = wall.month - 1;
  local.tm_mday = wall.day;
  local.tm_hour = wall.hour;
  local.tm_min = wall.minute;
  local.tm_sec = wall.second;
  local.tm_isdst = -1;  // whatever the zone's rule is on that day
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return false;
  return to_civil(when, utc);
}
