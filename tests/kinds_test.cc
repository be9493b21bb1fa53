#include <string>

#include "bufio/BUFIO.h"
#include "record/convert.h"
#include "record/settings.h"
#include "testutil.h"

namespace {

// One item file for three kinds of data; MEM1 and ETDY serve more than one kind.
constexpr char kItems[] =
    "# 住所録\n"
    "NAME\n"
    "NAPR\n"
    "TEL1\n"
    "FAX1\n"
    "ZIPC\n"
    "ADR1\n"
    "MEM1\n"
    "# 予定\n"
    "ETDY\n"
    "TIM1\n"
    "TIM2\n"
    "ALRM\n"
    "# ToDo\n"
    "LTDY\n"
    "FNDY\n"
    "PRTY\n"
    "CHK1\n"
    "SCRT\n";

// Addresses, a schedule and a to-do list, one after the other. The second address leaves
// its reading, fax and memo out; the to-do memo holds an in-field line break (0x1F).
constexpr char kData[] =
    "\"T\",\"住所録\"\n"
    "\"i\",\"NAME\",\"NAPR\",\"TEL1\",\"FAX1\",\"ZIPC\",\"ADR1\",\"MEM1\"\n"
    "\"D\",\"見本花子\",\"みほんはなこ\",\"03-0000-0001\",\"03-0000-0002\",\"150-0001\","
    "\"東京都見本区1-2-3\",\"会議は月曜\"\n"
    "\"D\",\"見本一郎\",,\"06-0000-0003\",,\"530-0001\",\"大阪府見本市4-5-6\",\n"
    "\"T\",\"予定\"\n"
    "\"i\",\"ETDY\",\"TIM1\",\"TIM2\",\"ALRM\",\"MEM1\"\n"
    "\"D\",\"19940325\",\"199403251000\",\"199403251130\",\"199403250950\",\"打ち合わせ\"\n"
    "\"D\",\"19940401\",\"19940401\",\"\",\"199404010930\",\"歯医者\"\n"
    "\"T\",\"ToDo\"\n"
    "\"i\",\"LTDY\",\"ETDY\",\"FNDY\",\"PRTY\",\"CHK1\",\"SCRT\",\"MEM1\"\n"
    "\"D\",\"19940410\",\"19940401\",\"19940405\",\"00\",\"1\",\"*\",\"見積書を送る\"\n"
    "\"D\",\"19940420\",\"19940415\",\"\",\"02\",\"\",\"\",\"買い物\x1F牛乳\"\n";

constexpr long long kRecords = 6;

class KindsTest : public EngineTest {
 protected:
  // The text file's bytes for the data and item files above, as stored on disk.
  std::string convert() {
    const std::string items = crlf(sjis(kItems));
    std::string text;
    EXPECT_EQ(kRecords, convert_memory(&items, crlf(sjis(kData)), text));
    return text;
  }
};

TEST_F(KindsTest, NormalMode) {
  const char* expected =
      // The reading joins the name; the fax stands under its label in the telephone's
      // column; the address shares the postal code's column.
      "見本花子  [みほんはなこ]\n"
      "\t03-0000-0001\n"
      "\t[FAX]\n"
      "\t03-0000-0002\n"
      "\t\t〒150-0001\n"
      "\t\t東京都見本区1-2-3\n"
      "\t\t\t会議は月曜\n"
      "\n"
      "見本一郎\n"
      "\t06-0000-0003\n"
      "\t\t〒530-0001\n"
      "\t\t大阪府見本市4-5-6\n"
      "\n"
      // End time and alarm join the start time; an empty end time takes nothing away.
      "1994/03/25\n"
      "\t1994/03/25 10:00～11:30  ♪09:50\n"
      "\t\t打ち合わせ\n"
      "\n"
      "1994/04/01\n"
      "\t1994/04/01  ♪09:30\n"
      "\t\t歯医者\n"
      "\n"
      // Done date, priority and check join the date; only a secret record gets [秘].
      "1994/04/10迄\n"
      "\t1994/04/01  1994/04/05済  [緊急] [暑1]\n"
      "\t[秘]\n"
      "\t\t見積書を送る\n"
      "\n"
      "1994/04/20迄\n"
      "\t1994/04/15  [Ｂ] [暑]\n"
      "\t\t買い物\n"
      "\t\t牛乳\n"
      "\n";
  EXPECT_BYTES(crlf(sjis(expected)), convert());
}

TEST_F(KindsTest, DataFormat) {
  Settings.dataFormat = 1;
  const char* expected =
      "\"T\",\"住所録\"\n"
      "\"i\",\"NAME\",\"NAPR\",\"TEL1\",\"FAX1\",\"ZIPC\",\"ADR1\",\"MEM1\"\n"
      "NAME:見本花子\n"
      "NAPR:みほんはなこ\n"
      "TEL1:03-0000-0001\n"
      "FAX1:03-0000-0002\n"
      "ZIPC:150-0001\n"
      "ADR1:東京都見本区1-2-3\n"
      "MEM1:会議は月曜\n"
      "\n"
      "NAME:見本一郎\n"
      "TEL1:06-0000-0003\n"
      "ZIPC:530-0001\n"
      "ADR1:大阪府見本市4-5-6\n"
      "\n"
      "\"T\",\"予定\"\n"
      "\"i\",\"ETDY\",\"TIM1\",\"TIM2\",\"ALRM\",\"MEM1\"\n"
      "ETDY:19940325\n"
      "TIM1:199403251000\n"
      "TIM2:199403251130\n"
      "ALRM:199403250950\n"
      "MEM1:打ち合わせ\n"
      "\n"
      "ETDY:19940401\n"
      "TIM1:19940401\n"
      "TIM2:\n"
      "ALRM:199404010930\n"
      "MEM1:歯医者\n"
      "\n"
      "\"T\",\"ToDo\"\n"
      "\"i\",\"LTDY\",\"ETDY\",\"FNDY\",\"PRTY\",\"CHK1\",\"SCRT\",\"MEM1\"\n"
      "LTDY:19940410\n"
      "ETDY:19940401\n"
      "FNDY:19940405\n"
      "PRTY:00\n"
      "CHK1:1\n"
      "SCRT:*\n"
      "MEM1:見積書を送る\n"
      "\n"
      "LTDY:19940420\n"
      "ETDY:19940415\n"
      "FNDY:\n"
      "PRTY:02\n"
      "CHK1:\n"
      "SCRT:\n"
      "MEM1:買い物\n"
      "MEM1:牛乳\n"
      "\n";
  EXPECT_BYTES(crlf(sjis(expected)), convert());
}

// The tag goes out as the item file spells it, and a separator of the user's own ends
// every record in either mode.
TEST_F(KindsTest, TagSpellingAndSeparator) {
  const std::string items = crlf(sjis("Etdy\nalrm\n"));
  const std::string data =
      crlf(sjis("\"i\",\"ETDY\",\"ALRM\"\n"
                "\"D\",\"19940325\",\"199403250950\"\n"));
  Settings.separator = "--\n";
  std::string text;
  EXPECT_EQ(1, convert_memory(&items, data, text));
  EXPECT_BYTES(crlf(sjis("1994/03/25  ♪09:50\n--\n")), text);

  Settings.dataFormat = 1;
  EXPECT_EQ(1, convert_memory(&items, data, text));
  EXPECT_BYTES(crlf(sjis("\"i\",\"ETDY\",\"ALRM\"\nEtdy:19940325\nalrm:199403250950\n--\n")), text);
}

}  // namespace
