// UIDs: the line hash and the UUID made of it.
#include "export/uid.h"

#include <cstdint>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

TEST(ExportUid, HashGivesTheKnownAnswers) {
  // This input starts with a zero byte, so it is built as a std::string and hashed with an
  // explicit size; read as a C string it would be empty.
  std::string counting;
  for (int i = 0; i < 40; ++i) counting.push_back(static_cast<char>(i));
  const struct {
    std::string bytes;
    uint64_t h1;
    uint64_t h2;
  } cases[] = {
      {"", 0, 0},
      {"hello", 0xcbd8a7b341bd9b02ULL, 0x5b1e906a48ae1d19ULL},
      {"The quick brown fox jumps over the lazy dog", 0xe34bbc7bbc071b6cULL, 0x7a433ca9c49a9347ULL},
      {counting, 0xc3a054d8418c8064ULL, 0xa001ca30974c12adULL},
  };
  for (const auto& c : cases) {
    uint64_t h[2];
    hash128(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), 0, h);
    // The size names the failing case: 0, 5, 43 or 40 bytes.
    EXPECT_EQ(c.h1, h[0]) << c.bytes.size();
    EXPECT_EQ(c.h2, h[1]) << c.bytes.size();
  }
}

TEST(ExportUid, StableVersion8AndDistinctForIdenticalLines) {
  const std::string line = sjis("\"D\",\"同じ行\"");
  uint64_t h[2];
  hash128(reinterpret_cast<const unsigned char*>(line.data()), line.size(), 0, h);
  // 36 characters and the terminating NUL, which the string comparisons below rely on.
  char first[37];
  char again[37];
  char second[37];
  make_uid(h, 0, first);
  make_uid(h, 0, again);
  make_uid(h, 1, second);
  EXPECT_STREQ(first, again);
  EXPECT_STRNE(first, second);
  for (const char* uid : {first, second}) {
    ASSERT_EQ(36u, std::string(uid).size());
    // Groups of 8, 4 and 4 digits with their hyphens put the third group at offset 14 and the
    // fourth at 19.
    EXPECT_EQ('8', uid[14]) << uid;                                          // version
    EXPECT_NE(std::string("89ab").find(uid[19]), std::string::npos) << uid;  // variant
  }
  // One byte more changes it.
  const std::string other = line + " ";
  uint64_t g[2];
  hash128(reinterpret_cast<const unsigned char*>(other.data()), other.size(), 0, g);
  char changed[37];
  // The number stays 0 as for `first`, so only the changed hash can make the difference.
  make_uid(g, 0, changed);
  EXPECT_STRNE(first, changed);
}

}  // namespace
