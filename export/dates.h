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

// Reads an 8-digit date or, with `withTime`, also a 12-digit date and time. Returns the
// kind it found; kValueText when the bytes are anything else or no real date or time.
ValueKind parse_date_time(const unsigned char* bytes, std::size_t length, bool withTime,
                          CivilTime& when);
