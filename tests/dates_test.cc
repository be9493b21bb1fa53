// The exports' dates and times.
#include "export/dates.h"

#include <cstdint>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

TEST(ExportDates, OnlyRealDatesAndTimesOfTheRightLength) {
  struct Case {
    const char* value;
    bool withTime;
    ValueKind kind;
  };
  const Case cases[] = {
      {"19940325", false, kValueDate},
      {"20000229", false, kValueDate},  // a leap day
      {"19000229", false, kValueText},  // no leap day in 1900
      {"19940230", false, kValueText},
      {"19941301", false, kValueText},
      {"00000101", false, kValueText},      // there was no year 0
      {"199403251000", false, kValueText},  // a date tag takes no time
      {"199403251000", true, kValueDateTime},
      {"19940325", true, kValueDate},  // TIM1 of 8 digits is a date
      {"199403252400", true, kValueText},
      {"199403251060", true, kValueText},
      {"1994032510", true, kValueText},
      {"1994-03-25", false, kValueText},
      {"", false, kValueText},
      {"１９９４０３２５", false, kValueText},  // full-width digits are text
  };
  for (const Case& c : cases) {
    const std::string value = sjis(c.value);
    CivilTime when;
    EXPECT_EQ(c.kind, parse_date_time(reinterpret_cast<const unsigned char*>(value.data()),
                                      value.size(), c.withTime, when))
        << c.value;
  }
}

// The digits are tested eight bytes at a time: against the test a byte at a time, on
// values of digits with a byte of any value at any place.
TEST(ExportDates, EveryByteThatIsNoDigitMakesText) {
  for (const std::size_t length : {std::size_t{8}, std::size_t{12}}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (unsigned b = 0; b < 256; ++b) {
        std::string value = length == 8 ? "19940325" : "199403251000";
        value[at] = static_cast<char>(b);
        const bool digit = b >= '0' && b <= '9';
        CivilTime when;
        const ValueKind kind = parse_date_time(reinterpret_cast<const unsigned char*>(value.data()),
                                               value.size(), true, when);
        if (!digit) {
          ASSERT_EQ(kValueText, kind) << at << " " << b;
        } else if (kind != kValueText) {
          ASSERT_EQ(std::stoi(value.substr(0, 4)), when.year) << at << " " << b;
        }
      }
    }
  }
}

// UIDs must not change between versions, or a re-import duplicates every record: the
// hash against published MurmurHash3 x64 128 answers, with tails of every length class.

}  // namespace
