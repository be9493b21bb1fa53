/*
 * Checks the encoding helpers against fixed bytes, and line-end expansion.
 */
#include "testutil.h"

TEST(TestUtil, SjisRoundTrip) {
  EXPECT_BYTES(bytes({0x82, 0xA0, 'a', 0x81, 0x60}), sjis("あa～"));
  EXPECT_EQ("あa～", utf8(sjis("あa～")));
  EXPECT_BYTES("a\r\nb\r\n", crlf("a\nb\n"));
}
