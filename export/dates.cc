/*
 * Converts between calendar dates and counts of days or minutes from 1970-01-01, prints dates in
 * ISO form and reads them from digit fields. parse_date_time checks the bytes and the calendar
 * limits before it fills a CivilTime, which minutes_of can turn into a count and
 * civil_from_minutes can restore, without the seconds. The functions share no changing state.
 */
#include "export/dates.h"

#include <cstdint>

namespace {

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

int digits(const unsigned char* bytes, std::size_t count) {
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value * 10 + (bytes[i] - '0');
  return value;
}

}  // namespace

long long days_from_civil(int year, int month, int day) {
  // Howard Hinnant's days_from_civil: years begin in March, so the leap day ends one.
  const long long y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too, so that yoe stays within 0 to 399: y = -1 gives era -1 and
  // yoe 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Days since 1 March: 0 for 1 March itself, 306 for 1 January, whose month counts as 10.
  const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

long long minutes_of(const CivilTime& when) {
  return days_from_civil(when.year, when.month, when.day) * 1440 + when.hour * 60 + when.minute;
}

void civil_from_minutes(long long minutes, CivilTime& when) {
  // Howard Hinnant's civil_from_days.
  long long days = minutes >= 0 ? minutes / 1440 : (minutes - 1439) / 1440;
  // Not negative, since days was rounded down: minute -1 is day -1 with rest 1439, or 23:59 on
  // 1969-12-31.
  const long long rest = minutes - days * 1440;
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  // Leap days come out before the division, or a leap day would open the next year: doe 1460 gives
  // 1459 / 365 = 3, not 4.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  when.year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  when.month = static_cast<int>(month);
  when.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  when.hour = static_cast<int>(rest / 60);
  when.minute = static_cast<int>(rest % 60);
  when.second = 0;
}

std::size_t format_iso(ValueKind kind, const CivilTime& t, char* out) {
  char* const first = out;
  out = put_digits(t.year, 4, out);
  *out++ = '-';
  out = put_digits(t.month, 2, out);
  *out++ = '-';
  out = put_digits(t.day, 2, out);
  if (kind == kValueDateTime) {
    *out++ = 'T';
    out = put_digits(t.hour, 2, out);
    *out++ = ':';
    out = put_digits(t.minute, 2, out);
  }
  *out = '\0';
  return static_cast<std::size_t>(out - first);
}

ValueKind parse_date_time(const unsigned char* bytes, std::size_t length, bool withTime,
                          CivilTime& when) {
  if (length != 8 && !(withTime && length == 12)) return kValueText;
  // Eight bytes at once: a byte below '0' borrows from its high bit, one above '9' carries
  // into it; ASCII bytes only, so that neither reaches the next byte.
  uint64_t word = 0;
  for (std::size_t i = 0; i < 8; ++i) word |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  constexpr uint64_t kEvery = 0x0101010101010101ULL;
  // '9' + 0x46 is 0x7F and passes, ':' reaches 0x80 and fails; '/' - '0' wraps to 0xFF; word
  // itself catches bytes from 0x80 on.
  if (((word | (word - kEvery * '0') | (word + kEvery * (0x7F - '9'))) & (kEvery * 0x80)) != 0) {
    return kValueText;
  }
  for (std::size_t i = 8; i < length; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return kValueText;
  }
  CivilTime t;
  t.year = digits(bytes, 4);
  t.month = digits(bytes + 4, 2);
  t.day = digits(bytes + 6, 2);
  // The month is checked first because days_in_month indexes its table with it.
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > days_in_month(t.year, t.month)) {
    return kValueText;
  }
  if (length == 12) {
    t.hour = digits(bytes + 8, 2);
    t.minute = digits(bytes + 10, 2);
    if (t.hour > 23 || t.minute > 59) return kValueText;
  }
  // Stored only after every check, so a rejected field leaves the caller's value untouched.
  when = t;
  return length == 12 ? kValueDateTime : kValueDate;
}
