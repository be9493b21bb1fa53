// What the processor offers the byte scanners, decided here alone: SSE2 where the compiler
// targets it, unless the build asks for the portable forms (LUMARIN_PORTABLE_SCAN), which
// then compile and run everywhere, as on a host without it.
#pragma once

#if defined(__SSE2__) && !defined(LUMARIN_PORTABLE_SCAN)
#define LUMARIN_SSE2 1
#include <emmintrin.h>
#else
#define LUMARIN_SSE2 0
#endif

// 32-byte windows (AVX2, chosen at run time) where the compiler can target them per function.
#if LUMARIN_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LUMARIN_SSE2_WIDE 1
#include <immintrin.h>
#else
#define LUMARIN_SSE2_WIDE 0
#endif

// Whether the processor runs the 32-byte forms (AVX2, with BMI1 for their bit steps): asked
// once, in one place for every scanner. Safe during static initialization too.
inline bool simd_has_wide_vectors() {
#if LUMARIN_SSE2_WIDE
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
  }();
  return has;
#else
  return false;
#endif
}

// A hint that `address` will be read soon (a table slot found by a hash), so that the
// memory is on its way while other work runs. Does nothing where the compiler has no such hint.
inline void simd_prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}
