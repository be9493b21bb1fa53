// A JSON Lines record as the writer assembles it: keys and values of every short length
// (copied in words) and long ones, record and line numbers of every digit count, dates.
#include <string>
#include <vector>

#include "export/json.h"
#include "testutil.h"

namespace {

TEST(JsonRecord, PiecesOfEveryLengthAndNumbersOfEveryWidth) {
  std::vector<HeaderTag> headers(40);
  ExportRecord record;
  record.kind = kKindMemo;
  record.fields.resize(headers.size() + 1);
  for (std::size_t n = 0; n < headers.size(); ++n) {
    headers[n].name = std::string(n, 'k');
    headers[n].jsonKey = json_key(headers[n]);
    record.fields[n].header = &headers[n];
    record.fields[n].text = std::string(n, static_cast<char>('a' + n % 26));
  }
  ExportField& date = record.fields[headers.size()];
  date.header = &headers[3];
  date.kind = kValueDateTime;
  date.when = CivilTime{1994, 3, 25, 10, 0, 0};
  record.count = record.fields.size();
  for (long long number = 1; number <= 1000000000000000000LL; number *= 7) {
    record.number = number;
    record.line = number + 1;
    std::string expected = "{\"kind\":\"memo\",\"record\":" + std::to_string(number) +
                           ",\"line\":" + std::to_string(number + 1) + ",\"fields\":{";
    for (std::size_t n = 0; n < headers.size(); ++n) {
      expected += "\"" + headers[n].name + "\":\"" + record.fields[n].text + "\",";
    }
    expected += "\"kkk\":\"1994-03-25T10:00\"}}\n";
    std::string out = "kept";
    json_write_record(record, out);
    ASSERT_BYTES("kept" + expected, out) << number;
  }
}

}  // namespace
