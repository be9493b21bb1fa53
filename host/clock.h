// A monotonic clock, for pacing work that must not run at every step.
#pragma once

// Microseconds since an arbitrary fixed point; never goes back.
long long clock_monotonic_us();
