// The UID of an exported record: a hash of its line, and the count of identical lines
// before it, so that every record of a file gets a UID of its own and keeps it from run
// to run.
#pragma once

#include <cstddef>
#include <cstdint>

// Forgets the lines of an earlier run.
void uid_reset();
// How many lines with this fingerprint (a line's hash) came before in this run; notes
// this one.
uint64_t seen_count(uint64_t fingerprint);
// Starts fetching the table slot where seen_count(fingerprint) looks first: on a large
// file the table outgrows the caches, and the record's other work hides the wait.
void seen_prefetch(uint64_t fingerprint);

// A fast 128-bit hash (MurmurHash3 x64, 128 bits) of `length` bytes.
void hash128(const unsigned char* bytes, std::size_t length, uint64_t seed, uint64_t out[2]);
// The UUID text (36 characters and a NUL) made of the hash128 of a record line's bytes
// and the number of identical lines before it: version 8 and the RFC 9562 variant.
void make_uid(const uint64_t lineHash[2], uint64_t repeats, char* out);
