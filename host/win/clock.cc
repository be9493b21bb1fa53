/*
 * Turns the performance counter into microseconds; time zones are refused.
 */
#include "host/clock.h"

#include <windows.h>

long long clock_monotonic_us() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Whole seconds and the remainder are scaled apart, so that multiplying a large count by 1000000
  // does not overflow.
  return static_cast<long long>(now.QuadPart / frequency.QuadPart * 1000000 +
                                now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

bool clock_has_zone(const char*) {
  return false;  // fixed offsets only
}

bool clock_select_zone(const char*) {
  return false;
}
