// The calendar's lines made on the stack: alarm durations of every form, dates and times
// at the edges of their fields, priorities and completion, as the bytes of the export.
#include <string>
#include <vector>

#include "record/settings.h"
#include "testutil.h"

namespace {

// Builds small records in memory, runs them through the converter as an iCalendar export, and
// searches the resulting bytes for whole lines. A search proves that a line is present, not its
// position or which record made it.
class IcalLinesTest : public EngineTest {
 protected:
  std::string export_of(const std::string& utf8Data) {
    // Must come before the conversion: epoch 0 pins DTSTAMP to 19700101T000000Z, which the second
    // test expects.
    set_env("SOURCE_DATE_EPOCH", "0");
    Settings.exportKind = kExportIcal;
    std::string text;
    convert_memory(nullptr, crlf(sjis(utf8Data)), text);
    set_env("SOURCE_DATE_EPOCH", nullptr);
    return text;
  }
};

TEST_F(IcalLinesTest, AlarmsBeforeAndAfterTheStartInDaysHoursAndMinutes) {
  struct Case {
    const char* alarm;
    const char* trigger;
  };
  // Start minus alarm gives the sign and size: 07:00 on the 15th is 10 days 3 hours before 10:00
  // on the 25th, hence -P10DT3H.
  const Case cases[] = {
      {"199403251000", "TRIGGER:PT0M\r\n"},      {"199403250950", "TRIGGER:-PT10M\r\n"},
      {"199403250900", "TRIGGER:-PT1H\r\n"},     {"199403250830", "TRIGGER:-PT1H30M\r\n"},
      {"199403241000", "TRIGGER:-P1D\r\n"},      {"199403150700", "TRIGGER:-P10DT3H\r\n"},
      {"199403261105", "TRIGGER:P1DT1H5M\r\n"},  {"199503251000", "TRIGGER:P365D\r\n"},
      {"000103251000", "TRIGGER:-P727928D\r\n"}, {"999912312359", "TRIGGER:P2924047DT13H59M\r\n"},
  };
  for (const Case& c : cases) {
    const std::string text =
        export_of("\"i\",\"TIM1\",\"ALRM\",\"MEM1\"\n\"D\",\"199403251000\",\"" +
                  std::string(c.alarm) + "\",\"会議\"\n");
    // The CR LF in the trigger matters: without it, -PT1H would also match -PT1H30M.
    EXPECT_NE(std::string::npos, text.find(c.trigger)) << c.alarm << "\n" << utf8(text);
  }
}

TEST_F(IcalLinesTest, DatesTimesPrioritiesAndCompletion) {
  // The second "i" row replaces the column list for the "D" row after it.
  const std::string text = export_of(
      "\"i\",\"TIM1\",\"TIM2\",\"MEM1\"\n"
      "\"D\",\"000101010000\",\"999912312359\",\"端\"\n"
      "\"D\",\"19940325\",\"19940327\",\"旅行\"\n"
      "\"i\",\"LTDY\",\"FNDY\",\"PRTY\",\"MEM1\"\n"
      "\"D\",\"19940410\",\"19940409\",\"02\",\"書類\"\n");
  // An all-day DTEND is exclusive, so a last day of 19940327 is written as 19940328.
  for (const char* line :
       {"BEGIN:VEVENT\r\nUID:", "DTSTART:00010101T000000\r\n", "DTEND:99991231T235900\r\n",
        "DTSTART;VALUE=DATE:19940325\r\n", "DTEND;VALUE=DATE:19940328\r\n", "END:VEVENT\r\n",
        "BEGIN:VTODO\r\nUID:", "DUE;VALUE=DATE:19940410\r\n", "STATUS:COMPLETED\r\n",
        "PRIORITY:5\r\n", "END:VTODO\r\n", "DTSTAMP:19700101T000000Z\r\n"}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << utf8(text);
  }
}

}  // namespace
