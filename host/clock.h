// The clocks: a monotonic one for pacing work that must not run at every step, and the
// wall clock and local time zone that the calendar export needs (host/clock_civil.cc, on
// the C library alone, serves every host).
#pragma once

// Microseconds since an arbitrary fixed point; never goes back.
long long clock_monotonic_us();

// A moment in UTC, or a local wall-clock time, field by field.
struct CivilTime {
  int year = 0;    // 1 to 9999
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 60
};

// The time that stamps this run's output, in UTC: SOURCE_DATE_EPOCH (seconds since
// 1970-01-01 UTC, digits only) when it is set, so that a build or a test can repeat a
// run byte for byte; otherwise now. False when neither can be had.
bool clock_run_time(CivilTime& utc);

// The UTC moment of a local wall-clock time (the TZ environment variable or the system's
// zone). False when the C library cannot place it.
bool clock_local_to_utc(const CivilTime& local, CivilTime& utc);

// True when this host has the IANA zone `name` ("Asia/Tokyo"): on POSIX a zone file of
// that name under $TZDIR (by default /usr/share/zoneinfo), since the C library would
// take an unknown name for UTC without a word; never on Windows, which has no such names.
bool clock_has_zone(const char* name);
// Makes the zone `name` the zone of this run's local times, when clock_has_zone says the
// host has it. False, nothing changed, otherwise.
bool clock_select_zone(const char* name);
