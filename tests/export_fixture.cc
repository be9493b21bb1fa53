#include "export_fixture.h"

::testing::AssertionResult Utf8Equal(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const std::size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
  return ::testing::AssertionFailure()
         << "texts part at byte " << at << ", in the line that begins at byte "
         << (lineStart == std::string::npos ? 0 : lineStart + 1) << "\n--- expected ---\n"
         << expected << "\n--- actual ---\n"
         << actual << "\n---";
}

bool python_has(const std::vector<std::string>& modules) {
  RunOptions options;
  options.exe = kSystemPython;
  std::string script;
  for (const std::string& module : modules) script += "import " + module + "\n";
  return run_lumarin_exe({"-c", script}, options).status == 0;
}

RunResult read_back(const std::string& mode, const std::string& file) {
  RunOptions options;
  options.exe = kSystemPython;
  return run_lumarin_exe({source_dir() + "/tests/read_exports.py", mode, file}, options);
}

std::string long_line() {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "長い行を折り返す";
  return text;
}

std::string every_tag_data() {
  std::string d;
  d += sjis("\"D\",\"前置きの行\"\n");
  d += sjis("\"T\",\"住所録\"\n");
  d += sjis(
      "\"i\",\"NAME\",\"NAPR\",\"OFCE\",\"SCTN\",\"OFPR\",\"PSTN\",\"TEL1\",\"FAX1\",\"ZIPC\","
      "\"ADR1\",\"BRTH\",\"CHK1\",\"SCRT\",\"MEM1\",\"XTRA\",\"tel1\"\n");
  d += sjis(
      "\"D\",\"見本　花子\",\"みほん　はなこ\",\"見本商事\",\"営業部\",\"みほんしょうじ\","
      "\"課長\",\"03-0000-0001\",\"03-0000-0002\",\"150-0001\",\"東京都見本区1-2-3\","
      "\"19650412\",\"1\",\"*\",\"MEM1:一行目\x1F二行目; 記号, \\ 終わり\",\"自由\","
      "\"090-0000-0000\",\"余り\"\n");
  // No name: the office names the card. A birthday that is no date.
  d += sjis("\"D\",,\"\",\"見本商事\",,,,\"03-1111-1111\",,,,\"19650230\",\"\",,,\n");
  // Neither name nor office; eight digits in a telephone field stay text.
  d += sjis("\"D\",\"\",,,,,,\"12345678\"\n");
  d += sjis("\"T\",\"予定\"\n");
  d += sjis("\"i\",\"ETDY\",\"TIM1\",\"TIM2\",\"ALRM\",\"MEM1\",\"TEL1\"\n");
  d += sjis(
      "\"D\",\"19940325\",\"199403251000\",\"199403251130\",\"199403250950\","
      "\"打ち合わせ\x1F会議室\",\"19940325\"\n");
  // An all-day start: the end goes to the description; the alarm rings the evening before.
  d += sjis("\"D\",\"19940401\",\"19940401\",\"199404011200\",\"199403312100\",\"歯医者\"\n");
  // No real time in TIM1: the start is ETDY's date.
  d += sjis("\"D\",\"19940302\",\"199402301000\",,,\"休み\"\n");
  // The end before the start, and an ETDY of another day.
  d += sjis("\"D\",\"19940310\",\"199403121500\",\"199403121400\",\"\",\"逆さま\"\n");
  // No date at all.
  d += sjis("\"D\",\"未定\",\"\",,,\"いつか\"\n");
  d += sjis("\"T\",\"ToDo\"\n");
  d += sjis("\"i\",\"LTDY\",\"ETDY\",\"FNDY\",\"PRTY\",\"CHK1\",\"SCRT\",\"MEM1\"\n");
  d += sjis("\"D\",\"19940410\",\"19940401\",\"19940405\",\"00\",\"1\",\"*\",\"見積書を送る\"\n");
  // A start after the due date, a done mark that is no date, a code with another first byte.
  d += sjis("\"D\",\"19940420\",\"19940425\",\"済\",\"13\",\"\",\"\",\"買い物\x1F牛乳\"\n");
  d += sjis("\"D\",\"\",\"\",\"\",\"09\",\"\",\"秘\",\"電話\"\n");
  d += sjis("\"D\",,,,\"01\",,,\"手紙\"\n");
  d += sjis("\"i\",\"MEM1\"\n");
  d += sjis("\"D\",\"MEM1:メモ\tタブ\x0C\x1E改ページ\x07鐘\"\n");
  // Organizer codes (ぁ, 人, F x, one with no standard character) and a broken lead byte.
  d += sjis("\"D\",\"") + bytes({0xEC, 0x40, 0x84, 0xDF, 0xEB, 0x5B, 0xEC, 0x94}) + sjis("と") +
       bytes({0x82}) + "\"\n";
  d += sjis("\"D\",\"" + long_line() + "\"\n");
  d += sjis("\"D\",\"同じ行\"\n");
  d += sjis("\"D\",\"同じ行\"\n");
  return crlf(d);
}
