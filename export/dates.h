// The dates and times of the exports: read from a field's digits, counted in days and
// minutes, written in their ISO 8601 form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/clock.h"

enum ValueKind : int16_t {
  kValueText,
  kValueDate,      // YYYYMMDD, a real calendar date
  kValueDateTime,  // YYYYMMDDHHMM, a real date and time of day
};

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(int year, int month, int day);
// Minutes since 1970-01-01 00:00 of a date and time (a date counts as its 00:00).
long long minutes_of(const CivilTime& when);
// The date and time (seconds 0) of minutes since 1970-01-01 00:00.
void civil_from_minutes(long long minutes, CivilTime& when);

// Writes "1994-03-25" (kValueDate) or "1994-03-25T10:00" (kValueDateTime) into `out` (at
// least 17 bytes) and returns its length.
std::size_t format_iso(ValueKind kind, const CivilTime& when, char* out);

// Every number from 00 to 99 as two digits, one after the other.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
// Writes `value` (not negative, below 10 to the `width`) in `width` digits, an even count,
// at `out`, two at a time; returns the place after them.
inline char* put_digits(int value, int width, char* out) {
  auto rest = static_cast<unsigned>(value);
  for (int i = width - 2; i >= 0; i -= 2) {
    const unsigned pair = rest % 100;
    rest /= 100;
    out[i] = kDigitPairs[2 * pair];
    out[i + 1] = kDigitPairs[2 * pair + 1];
  }
  return out + width;
}

// Reads an 8-digit date or, with `withTime`, also a 12-digit date and time. Returns the
// kind it found; kValueText when the bytes are anything else or no real date or time.
ValueKind parse_date_time(const unsigned char* bytes, std::size_t length, bool withTime,
                          CivilTime& when);
