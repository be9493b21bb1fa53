#include "export/uid.h"

#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "host/simd.h"

namespace {

// The record lines written so far, by a 64-bit fingerprint, so that identical lines get
// UIDs of their own: an open-addressed set (8 bytes a slot, at most 3/4 full; 0 marks a
// free slot), and the counts of the few lines that came more than once.
struct SeenLines {
  std::vector<uint64_t> slots;
  std::size_t used = 0;
  std::unordered_map<uint64_t, uint64_t> repeats;
};
SeenLines Seen;

constexpr std::size_t kSeenInitialSlots = 1024;

// The key a fingerprint is kept under: 0 marks a free slot.
uint64_t key_of(uint64_t fingerprint) {
  return fingerprint == 0 ? 1 : fingerprint;
}

// The slot where the search for `key` begins. REQUIRES: the table has slots.
std::size_t home_slot(uint64_t key) {
  return static_cast<std::size_t>(key) & (Seen.slots.size() - 1);
}

void seen_insert(uint64_t key) {
  const std::size_t mask = Seen.slots.size() - 1;
  std::size_t at = home_slot(key);
  while (Seen.slots[at] != 0) at = (at + 1) & mask;
  Seen.slots[at] = key;
}

}  // namespace

void uid_reset() {
  Seen = SeenLines();
}

void seen_prefetch(uint64_t fingerprint) {
  if (!Seen.slots.empty()) simd_prefetch(&Seen.slots[home_slot(key_of(fingerprint))]);
}

uint64_t seen_count(uint64_t fingerprint) {
  const uint64_t key = key_of(fingerprint);
  if (Seen.slots.empty()) Seen.slots.assign(kSeenInitialSlots, 0);
  const std::size_t mask = Seen.slots.size() - 1;
  for (std::size_t at = home_slot(key); Seen.slots[at] != 0; at = (at + 1) & mask) {
    if (Seen.slots[at] == key) return Seen.repeats[key]++ + 1;
  }
  if ((Seen.used + 1) * 4 > Seen.slots.size() * 3) {
    std::vector<uint64_t> old;
    old.swap(Seen.slots);
    Seen.slots.assign(old.size() * 2, 0);
    for (const uint64_t kept : old) {
      if (kept != 0) seen_insert(kept);
    }
  }
  seen_insert(key);
  ++Seen.used;
  return 0;
}

namespace {

uint64_t rotl(uint64_t x, int r) {
  return (x << r) | (x >> (64 - r));
}

uint64_t fmix(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

// Little-endian on every host, so that a file gives the same UIDs everywhere.
uint64_t load64(const unsigned char* p, std::size_t count) {
  uint64_t value = 0;
  for (std::size_t i = count; i-- > 0;) value = (value << 8) | p[i];
  return value;
}

// The same of eight bytes: one load where the host is little-endian.
uint64_t load64_full(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
  } else {
    return load64(p, 8);
  }
}

}  // namespace

void hash128(const unsigned char* bytes, std::size_t length, uint64_t seed, uint64_t out[2]) {
  constexpr uint64_t c1 = 0x87c37b91114253d5ULL;
  constexpr uint64_t c2 = 0x4cf5ad432745937fULL;
  uint64_t h1 = seed;
  uint64_t h2 = seed;
  const std::size_t blocks = length / 16;
  for (std::size_t i = 0; i < blocks; ++i) {
    uint64_t k1 = load64_full(bytes + i * 16);
    uint64_t k2 = load64_full(bytes + i * 16 + 8);
    k1 *= c1;
    k1 = rotl(k1, 31);
    k1 *= c2;
    h1 ^= k1;
    h1 = rotl(h1, 27);
    h1 += h2;
    h1 = h1 * 5 + 0x52dce729;
    k2 *= c2;
    k2 = rotl(k2, 33);
    k2 *= c1;
    h2 ^= k2;
    h2 = rotl(h2, 31);
    h2 += h1;
    h2 = h2 * 5 + 0x38495ab5;
  }
  const unsigned char* tail = bytes + blocks * 16;
  const std::size_t rest = length & 15;
  if (rest > 8) {
    uint64_t k2 = load64(tail + 8, rest - 8);
    k2 *= c2;
    k2 = rotl(k2, 33);
    k2 *= c1;
    h2 ^= k2;
  }
  if (rest > 0) {
    uint64_t k1 = load64(tail, rest < 8 ? rest : 8);
    k1 *= c1;
    k1 = rotl(k1, 31);
    k1 *= c2;
    h1 ^= k1;
  }
  h1 ^= length;
  h2 ^= length;
  h1 += h2;
  h2 += h1;
  h1 = fmix(h1);
  h2 = fmix(h2);
  h1 += h2;
  h2 += h1;
  out[0] = h1;
  out[1] = h2;
}

void make_uid(const uint64_t lineHash[2], uint64_t repeats, char* out) {
  uint64_t h[2] = {lineHash[0], lineHash[1]};
  if (repeats > 0) {
    // The n-th copy of a line: the hash of its hash and n.
    unsigned char mixed[24];
    for (int i = 0; i < 8; ++i) {
      mixed[i] = static_cast<unsigned char>(h[0] >> (8 * i));
      mixed[8 + i] = static_cast<unsigned char>(h[1] >> (8 * i));
      mixed[16 + i] = static_cast<unsigned char>(repeats >> (8 * i));
    }
    hash128(mixed, sizeof mixed, 0, h);
  }
  unsigned char u[16];
  for (int i = 0; i < 8; ++i) {
    u[i] = static_cast<unsigned char>(h[0] >> (56 - 8 * i));
    u[8 + i] = static_cast<unsigned char>(h[1] >> (56 - 8 * i));
  }
  u[6] = static_cast<unsigned char>((u[6] & 0x0F) | 0x80);  // version 8
  u[8] = static_cast<unsigned char>((u[8] & 0x3F) | 0x80);  // variant 10
  // Two hex digits a byte from one table, the hyphens where the groups end.
  static constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t b = 0; b < 256; ++b) {
      pairs[2 * b] = kHex[b >> 4];
      pairs[2 * b + 1] = kHex[b & 15];
    }
    return pairs;
  }();
  char* o = out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *o++ = '-';
    std::memcpy(o, &kHexPairs[2 * std::size_t{u[i]}], 2);
    o += 2;
  }
  *o = '\0';
}
