#include <string>
#include <vector>

#include "bufio/BUFIO.h"
#include "charset/utf8.h"
#include "driver/sink.h"
#include "layout/char_scan.h"
#include "layout/plain_run.h"
#include "layout/state.h"
#include "layout/text.h"
#include "record/convert.h"
#include "record/items.h"
#include "record/settings.h"
#include "testutil.h"

namespace {

class ConvertFileTest : public EngineTest {
 protected:
  static void reset() { reset_engine(); }
};

struct Converted {
  long long records;
  std::string text;
};

// `data` and `items` are written as on disk (CR LF).
Converted convert(const std::string& data, const std::string* items = nullptr) {
  Converted result;
  const std::string itemFile = items != nullptr ? crlf(*items) : "";
  result.records = convert_memory(items != nullptr ? &itemFile : nullptr, crlf(data), result.text);
  return result;
}

// Without an item file only MEM1 is listed, and none of these headers names it: every
// record's text is empty, so the text file shows what the loop itself writes.
constexpr char kNameHeader[] = "\"i\",\"NAME\"\n";

TEST_F(ConvertFileTest, LineKinds) {
  struct Case {
    std::string line;
    long long records;
    bool copiedInDataFormat;
  } cases[] = {
      {"\"i\",\"NAME\"\n", 0, true},
      {"\"I\",\"NAME\"\n", 0, true},
      {"\"i\"\n", 0, true},
      {"\"i\",\"NAME\"", 0, true},
      {"\"T\",\"title\"\n", 0, true},
      {"\"t\"\n", 0, true},
      {"\"T", 0, true},
      {"\"Tx,,\n", 0, true},
      {"\"D\"\n", 1, false},
      {"\"d\",\"x\"\n", 1, false},
      {"\"Dx,\n", 1, false},
      {"\"D", 1, false},
      // Ignored.
      {"", 0, false},
      {std::string("\0\"D\"\n", 5), 0, false},
      {"\"i,\"NAME\"\n", 0, false},
      {"\"i\n", 0, false},
      {"\"\n", 0, false},
      {"\"", 0, false},
      {"\n", 0, false},
      {" \"D\"\n", 0, false},
      {"D\"\n", 0, false},
      {"\"\"D\"\n", 0, false},
      {"\"X\",\"D\"\n", 0, false},
      {bytes({0xFF, '"', 'D', '"', '\n'}), 0, false},
      {sjis("\"Ｄ\"\n"), 0, false},
  };
  for (const Case& c : cases) {
    for (int16_t dataFormat : {0, 1}) {
      settings_reset();
      Settings.dataFormat = dataFormat;
      Converted out = convert(c.line);
      EXPECT_EQ(c.records, out.records) << utf8(c.line) << " dataFormat " << dataFormat;

      std::string expected = repeat("\r\n", static_cast<int>(c.records));
      if (dataFormat && c.copiedInDataFormat) expected = crlf(c.line);
      EXPECT_BYTES(expected, out.text) << utf8(c.line) << " dataFormat " << dataFormat;
    }
  }
}

TEST_F(ConvertFileTest, SeparatorFollowsEveryRecord) {
  const std::string data = std::string(kNameHeader) + "\"D\",\"a\"\n\"D\",\"b\"\n\"D\",\"c\"\n";
  for (const std::string& separator :
       {std::string("\n"), std::string(""), std::string("----\n"), std::string("a\nb"),
        std::string(255, '='), sjis("＊\n\n")}) {
    Settings.separator = separator;
    Converted out = convert(data);
    EXPECT_EQ(3, out.records);
    EXPECT_BYTES(crlf(repeat(separator, 3)), out.text) << utf8(separator);
  }
}

TEST_F(ConvertFileTest, DataFormatCopiesHeaderAndTLinesInPlace) {
  const std::string header1 = std::string("\"i\",\"NAME\",\"X\0Y\"\n", 17);
  const std::string title = sjis("\"T\",\"住所録\"\n");
  const std::string header2 = "\"I\",\"TEL1\"\n";
  const std::string data = header1 + title + "\"D\",\"a\"\n\"x\"\n" + header2 +
                           "\"D\",\"b\"\n\"D\",\"c\"\n\"T\",\"last\"";
  Settings.separator = "--\n";

  Settings.dataFormat = 1;
  Converted out = convert(data);
  EXPECT_EQ(3, out.records);
  EXPECT_BYTES(crlf(header1 + title + "--\n" + header2 + "--\n--\n\"T\",\"last\""), out.text);

  Settings.dataFormat = 0;
  out = convert(data);
  EXPECT_EQ(3, out.records);
  EXPECT_BYTES(crlf("--\n--\n--\n"), out.text);
}

TEST_F(ConvertFileTest, LastLineWithoutLineFeedIsConverted) {
  Converted out = convert(std::string(kNameHeader) + "\"D\",\"a\"\n\"D\",\"b\"");
  EXPECT_EQ(2, out.records);
  EXPECT_BYTES("\r\n\r\n", out.text);
}

TEST_F(ConvertFileTest, RecordBeforeAnyHeaderIsCountedWithEmptyText) {
  // MEM1 is listed and field 1 is quoted: only an unmapped MEM1 keeps the text empty.
  Converted out = convert("\"D\",\"abc\"\n\"D\",\"def\"\n");
  EXPECT_EQ(2, out.records);
  EXPECT_BYTES("\r\n\r\n", out.text);

  // Nor does the previous run's mapping carry over.
  convert("\"i\",\"MEM1\"\n\"D\",\"abc\"\n");
  out = convert("\"D\",\"abc\"\n");
  EXPECT_EQ(1, out.records);
  EXPECT_BYTES("\r\n", out.text);
}

TEST_F(ConvertFileTest, LongLinesAreReadWhole) {
  // If a line were cut at 5999 bytes or at a 60000-byte block, its rest would begin with
  // "D" and be counted as a record of its own.
  for (std::size_t length : {6000, 6001, 60000, 200000}) {
    std::string line = "\"D\",\"" + std::string(length, 'x') + "\"\n";
    for (std::size_t marker : {5999, 60000}) {
      if (marker + 3 <= line.size() - 2) line.replace(marker, 3, "\"D\"");
    }
    Converted out = convert(std::string(kNameHeader) + line + "\"D\"\n");
    EXPECT_EQ(2, out.records) << length;
    EXPECT_BYTES("\r\n\r\n", out.text) << length;
  }
}

TEST_F(ConvertFileTest, ByteFFIsOrdinaryData) {
  const std::string data = bytes({0xFF, '\n', '"', 'D', 0xFF, '"', '\n', 0xFF}) + "\n\"D\"\n";
  Converted out = convert(data);
  EXPECT_EQ(2, out.records);
  EXPECT_BYTES("\r\n\r\n", out.text);
}

TEST_F(ConvertFileTest, CountsPast32767Records) {
  Settings.separator = "";
  Converted out = convert(std::string(kNameHeader) + repeat("\"D\",\"x\"\n", 40000));
  EXPECT_EQ(40000, out.records);
  EXPECT_BYTES("", out.text);
}

TEST_F(ConvertFileTest, WriteFailureDoesNotStopTheLoop) {
  const std::string data = std::string(kNameHeader) + repeat("\"D\"\n", 1000);
  Settings.separator = std::string(255, '-');
  std::string sink;
  const BufioHandle dataHandle =
      bufio_open_memory(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  const BufioHandle textHandle = bufio_open_sink(&sink, 0);
  ASSERT_NE(kNoHandle, dataHandle);
  ASSERT_NE(kNoHandle, textHandle);
  EXPECT_EQ(1000, convert_file(run_sink(), dataHandle, kNoHandle, textHandle));
  bufio_closeall();
  EXPECT_EQ(1, bufio_had_error());
}

// The loop hands each kind of line to its sink's step, in file order, and returns the
// sink's refusal as it comes: a sink that cannot begin gets no line and no end.
std::string SinkCalls;
bool SinkBegins = true;
const LineSink kRecordingSink = {
    [](bool useItems) {
      SinkCalls += useItems ? "begin(items) " : "begin ";
      return SinkBegins;
    },
    [](BufioHandle) { SinkCalls += "header "; },
    [](long long line, BufioHandle) { SinkCalls += "title@" + std::to_string(line) + " "; },
    [](long long record, long long line, BufioHandle) {
      SinkCalls += "record" + std::to_string(record) + "@" + std::to_string(line) + " ";
    },
    [](BufioHandle) { SinkCalls += "end"; },
};

TEST_F(ConvertFileTest, EachLineGoesToItsSinkStep) {
  const std::string data = crlf("\"i\",\"MEM1\"\n\"T\",\"x\"\nother\n\"D\",\"a\"\n\"d\"\n");
  const std::string items = "MEM1\n";
  std::string text;
  SinkCalls.clear();
  SinkBegins = true;
  EXPECT_EQ(2, convert_memory(kRecordingSink, &items, data, text));
  EXPECT_EQ("begin(items) header title@2 record1@4 record2@5 end", SinkCalls);
  EXPECT_BYTES("", text);

  SinkCalls.clear();
  SinkBegins = false;
  EXPECT_EQ(kSinkRefused, convert_memory(kRecordingSink, nullptr, data, text));
  EXPECT_EQ("begin ", SinkCalls);
  EXPECT_BYTES("", text);
  SinkBegins = true;
}

TEST_F(ConvertFileTest, ItemListComesFromTheItemFile) {
  const std::string items = "# wanted\nNAME\nTEL1 phone\n";
  convert(kNameHeader, &items);
  ASSERT_EQ(2, ItemList.count);
  EXPECT_STREQ("NAME", ItemList.tags[0]);
  EXPECT_STREQ("TEL1", ItemList.tags[1]);

  convert(kNameHeader);
  ASSERT_EQ(1, ItemList.count);
  EXPECT_STREQ("MEM1", ItemList.tags[0]);
}

// ---- Whole records (through the record walk and the formatters) ----

TEST_F(ConvertFileTest, RoadOfOneRecord) {
  const std::string items = "NAME\nTEL1\nMEM1\n";
  Converted out = convert(sjis("\"i\",\"NAME\",\"TEL1\",\"MEM1\"\n"
                               "\"D\",\"サンプル\",\"00-0000-0000\",\"abc\"\n"),
                          &items);
  EXPECT_EQ(1, out.records);
  EXPECT_BYTES(crlf(sjis("サンプル\n\t00-0000-0000\n\t\tabc\n\n")), out.text);
}

TEST_F(ConvertFileTest, EachHeaderGovernsTheRecordsAfterIt) {
  const std::string items = "MEM1\nNAME\n";
  Converted out = convert(
      "\"i\",\"NAME\"\n\"D\",\"n1\"\n\"D\",\"n2\"\n"
      "\"i\",\"X\",\"MEM1\"\n\"D\",\"x\",\"m1\"\n",
      &items);
  EXPECT_EQ(3, out.records);
  EXPECT_BYTES(crlf("n1\n\nn2\n\nm1\n\n"), out.text);
}

TEST_F(ConvertFileTest, LongRecordLineIsConvertedWhole) {
  for (std::size_t length : {7000, 70000}) {
    Converted out =
        convert("\"i\",\"PAD\",\"MEM1\"\n\"D\",\"" + std::string(length, 'x') + "\",\"abc\"\n");
    EXPECT_EQ(1, out.records) << length;
    EXPECT_BYTES(crlf("abc\n\n"), out.text) << length;
  }
}

TEST_F(ConvertFileTest, RecordEndsAtItsFirstNul) {
  const std::string items = "MEM1\nNAME\n";
  Converted out =
      convert("\"i\",\"NAME\",\"MEM1\"\n" + std::string("\"D\",\"n\"\0,\"m\"\n", 13), &items);
  EXPECT_EQ(1, out.records);
  EXPECT_BYTES(crlf("n\n\n"), out.text);
}

}  // namespace

// The examples, at every margin and in every mode, convert the same with plain runs
// copied at once as with every character taken by the rules one at a time.
TEST_F(ConvertFileTest, PlainRunsConvertTheExamplesAsTheRulesDo) {
  const std::string items = read_file(source_dir() + "/examples/organizer.itm");
  const std::string data = read_file(source_dir() + "/examples/organizer.dat") +
                           read_file(source_dir() + "/examples/memo.dat");
  ASSERT_FALSE(data.empty());
  for (int16_t margin : {10, 17, 40, 80, 120}) {
    for (int mode = 0; mode < 4; ++mode) {
      // Runs by windows, runs by exception blocks, the rules.
      std::string text[3];
      for (int way = 0; way < 3; ++way) {
        reset();
        Settings.margin = margin;
        Settings.useSpaces = static_cast<int16_t>(mode & 1);
        Settings.dataFormat = static_cast<int16_t>(mode >> 1);
        Layout.plainRuns = way != 2;
        Layout.blockScan = way == 1;
        convert_memory(&items, data, text[way]);
      }
      Layout.plainRuns = true;
      Layout.blockScan = false;
      ASSERT_BYTES(text[2], text[0]) << "margin " << margin << " mode " << mode;
      ASSERT_BYTES(text[2], text[1]) << "blocks, margin " << margin << " mode " << mode;
    }
  }
}

// Shift-JIS text goes to the file with the CR LF line ends that OutBuffer holds; it must
// be the text that line feeds turned into CR LF by BUFIO give, in every mode, whatever
// the lines hold: fields cut short by the line's end (its line feed then in the text),
// lone CRs, controls, organizer codes, stray lead bytes, and a separator of the user's.
TEST_F(ConvertFileTest, StoredLineEndsGiveWhatTranslatedOnesGive) {
  const std::string items =
      "NAME\nTEL1\nADR1\nMEM1\nETDY\nTIM1\nTIM2\nALRM\nLTDY\nFNDY\nPRTY\nCHK1\nSCRT\n";
  const char* const names[] = {"NAME", "TEL1", "ADR1", "MEM1", "ETDY", "TIM1", "TIM2",
                               "ALRM", "LTDY", "FNDY", "PRTY", "CHK1", "SCRT"};
  const std::string pieces[] = {
      "a",        "Z",    "7",        " ",    "\t",   "\x1F",
      "\x1E",     "\x0C", "\r",       "\"",   ",",    std::string(1, '\0'),
      "\x88\x9F", "\xB1", "\xF0\x40", "\x81", "\xE0", "\x81\x42",
      "19990101", "1230", "mem1:"};
  // Values of their own: dates and times whole and a byte short, where a line end that
  // cuts them short comes among the digits.
  const std::string values[] = {"19990101", "1999010", "199901011230", "19990101123", "2", "1"};
  Random next{0xA0761D6478BD642Full};
  for (int round = 0; round < 40; ++round) {
    std::string data;
    for (int line = 0; line < 30; ++line) {
      const bool header = line == 0 || next() % 8 == 0;
      data += header ? "\"i\"" : "\"D\"";
      const std::size_t fields = 1 + next() % 5;
      for (std::size_t f = 0; f < fields; ++f) {
        data += ",\"";
        if (header) {
          data += names[next() % std::size(names)];
        } else {
          if (next() % 3 == 0) {
            data += values[next() % std::size(values)];
          } else {
            for (std::size_t n = next() % (next() % 4 == 0 ? 200 : 20); n > 0; --n) {
              data += pieces[next() % std::size(pieces)];
            }
          }
        }
        // Now and then a field that the line's end cuts short.
        if (f + 1 < fields || next() % 4 != 0) data += "\"";
      }
      const uint64_t end = next() % 10;
      data += end < 6 ? "\r\n" : end < 9 ? "\n" : "\r";
    }
    if (next() % 2 == 0) data.pop_back();  // no line end at the end of the data
    for (int mode = 0; mode < 8; ++mode) {
      std::string text[2];
      for (int way = 0; way < 2; ++way) {
        reset();
        Settings.margin = static_cast<int16_t>((mode & 4) != 0 ? 12 + round % 5 : 80);
        Settings.useSpaces = static_cast<int16_t>(mode & 1);
        Settings.dataFormat = static_cast<int16_t>((mode >> 1) & 1);
        if (round % 3 == 1) Settings.separator = "--\n\r\n";
        Layout.storedLineEnds = way == 0;
        convert_memory(&items, data, text[way]);
      }
      Layout.storedLineEnds = true;
      SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode);
      ASSERT_BYTES(text[1], text[0]);
    }
  }
}

namespace {

// Every user-defined character that UTF-8 output holds as U+3013 is counted once, in the
// layout and in each export; Shift-JIS text keeps them as they are.
TEST_F(ConvertFileTest, UserDefinedCharactersAreCounted) {
  const std::string data = "\"i\",\"MEM1\",\"XTRA\"\n\"D\",\"" +
                           std::string("\xF0\x40\x82\xA0\xF9\xFC", 6) + "\",\"" +
                           std::string("\xF5\x80", 2) + "\"\n";
  struct Case {
    int16_t exportKind;
    int16_t utf8;
    long long counted;
  };
  const Case cases[] = {
      {kExportNone, 0, 0}, {kExportNone, 1, 2},  {kExportJson, 0, 3},
      {kExportIcal, 0, 3}, {kExportNotes, 0, 3},
  };
  for (const Case& c : cases) {
    reset();
    Settings.exportKind = c.exportKind;
    Settings.utf8 = c.utf8;
    convert(data);
    EXPECT_EQ(c.counted, utf8_replaced()) << c.exportKind << " " << c.utf8;
  }
  reset();
}

}  // namespace
