/*
 * Gives tests the means to build expected bytes, compare them, keep files in a temporary folder
 * and run the conversion inside the test process. Expected output is made with helpers such as
 * crlf, report and message, and BytesEqual shows where the actual bytes part from it. The
 * in-process helpers share global state: load_line fills LineBuffer and out_text reads OutBuffer.
 * That state outlasts a test, so reset_engine has to run between tests that use it. The tables of
 * command lines and sample texts are built on first use and then handed out by reference.
 */
#include "testutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bufio/BUFIO.h"
#include "charset/state.h"
#include "driver/sink.h"
#include "export/run.h"
#include "host/console.h"
#include "host/messages.h"
#include "layout/out_buffer.h"
#include "layout/record_text.h"
#include "record/convert.h"
#include "record/items.h"
#include "record/settings.h"

namespace {

// Makes bytes readable in a failure message. The text becomes UTF-8 first, and bytes from 0x80 up
// are then copied unchanged so that its characters stay whole.
std::string printable(std::string_view s) {
  std::string text = utf8(s);
  std::string out;
  // The loop variable has to be unsigned: as a signed char, a byte from 0x80 up would be negative
  // and fall into the c < 0x20 branch.
  for (unsigned char c : text) {
    if (c == '\n') {
      // The visible mark is followed by a real line break, so the message keeps the shape of the
      // text.
      out += "\\n\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string hex_around(std::string_view s, size_t at) {
  // Shows up to 16 bytes before the offset and 32 from it on. For offset 20 in 100 bytes that is 4
  // up to 52. The test avoids wrapping below zero, since size_t is unsigned.
  size_t from = at >= 16 ? at - 16 : 0;
  size_t to = std::min(s.size(), at + 32);
  std::ostringstream os;
  os << "@" << from << ":";
  char hex[8];
  for (size_t i = from; i < to; ++i) {
    std::snprintf(hex, sizeof hex, i == at ? " [%02X]" : " %02X", static_cast<unsigned char>(s[i]));
    os << hex;
  }
  // The offset equals the size when this text is the beginning of the other one. No byte can be
  // bracketed then, so the end is marked instead.
  if (at >= s.size()) os << " [end]";
  return os.str();
}

}  // namespace

// Puts a CR before each LF, so the input must have bare LFs: text that already holds CR LF would
// come out with two CRs.
std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(static_cast<unsigned char>(v));
  return out;
}

::testing::AssertionResult BytesEqual(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  // If one text is the beginning of the other, the search stops at the shorter length: "ab"
  // against "abc" gives offset 2.
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return ::testing::AssertionFailure()
         << "bytes differ at offset " << at << " (expected " << expected.size() << " bytes, actual "
         << actual.size() << ")\n"
         << "expected hex " << hex_around(expected, at) << "\n"
         << "actual   hex " << hex_around(actual, at) << "\n"
         << "--- expected ---\n"
         << printable(expected) << "\n--- actual ---\n"
         << printable(actual) << "\n---";
}

TempDir::~TempDir() {
  // Errors go into ec because an exception leaving a destructor would end the whole test program.
  std::error_code ec;
  // Make everything writable again so that a test that locked a folder can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(fs_path(path_), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows symbolic links, so links are excluded. Otherwise the permissions of a
    // folder outside the temporary one could be changed.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      // This happens while the iterator stands on the folder. The next increment descends into it,
      // which a locked folder would prevent.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(fs_path(path_), ec);
}

std::string TempDir::file(const std::string& name) const {
  return path_ + "/" + name;
}

void TempDir::write(const std::string& name, std::string_view content) const {
  std::error_code ec;
  // Creates the folders in the name first, so that write("work/a.dat", ...) needs no mkdir before
  // it.
  std::filesystem::create_directories(fs_path(file(name)).parent_path(), ec);
  write_file(file(name), content);
}

std::string TempDir::read(const std::string& name) const {
  return read_file(file(name));
}

// Binary mode keeps CR LF as stored. A file that cannot be opened gives an empty string, just like
// an empty file, so a test that cares about the difference has to ask exists.
std::string read_file(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// Replaces any earlier content. The stream closes on return, so a program started afterwards sees
// the whole file.
void write_file(const std::string& path, std::string_view content) {
  std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string lumarin_exe() {
  return LUMARIN_EXE;
}
std::string source_dir() {
  return LUMARIN_SOURCE_DIR;
}

// Climbs from the executable's folder to the nearest one holding CMakeCache.txt, and returns an
// empty string if there is none.
std::string build_dir() {
  namespace fs = std::filesystem;
  for (fs::path dir = fs::absolute(lumarin_exe()).parent_path(); !dir.empty();
       dir = dir.parent_path()) {
    if (fs::exists(dir / "CMakeCache.txt")) return dir.string();
    // The parent of the root is the root itself, so without this break the loop would not end.
    if (dir == dir.root_path()) break;
  }
  return "";
}

// Sets LineBuffer up as if the line had been read, and returns the number of bytes before the
// first NUL. For the five bytes ab, NUL, cd the stored length is 5 and the result 2.
long long load_line(std::string_view line) {
  LineBuffer.bytes.assign(line.begin(), line.end());
  // The closing NUL is stored but not counted in length.
  LineBuffer.bytes.push_back(0);
  LineBuffer.length = line.size();
  size_t n = 0;
  while (n < line.size() && line[n] != '\0') ++n;
  return static_cast<long long>(n);
}

// outIndex is the index of the last byte written, not a count: 2 means three bytes, and a negative
// value means nothing was written.
std::string out_text(long long outIndex) {
  if (outIndex < 0) return "";
  return std::string(reinterpret_cast<const char*>(OutBuffer.bytes.data()),
                     static_cast<size_t>(outIndex) + 1);
}

long long convert_memory(const std::string* items, const std::string& data, std::string& text) {
  // Calls the overload that takes a sink, passing the one from run_sink.
  return convert_memory(run_sink(), items, data, text);
}

void reset_engine() {
  console_capture(nullptr);
  bufio_reset();
  charset_reset();
  record_reset();
  layout_reset();
  export_reset();
}

// Uses the message constant the tests share with the program's sources, so a change of wording
// there needs no change here.
std::string report(long long count) {
  char text[128];
  std::snprintf(text, sizeof text, kMsgReport, count);
  return text;
}

std::string replaced_line(long long count) {
  char text[128];
  std::snprintf(text, sizeof text, kMsgReplaced, count);
  return text;
}

std::string message(const char* format, const std::string& value) {
  // The format's own %s is counted too, so there is room to spare: "[%s]" with "ab" gets 4 + 2 + 1
  // = 7 bytes and needs 5. The format must take exactly one string.
  std::vector<char> text(std::string(format).size() + value.size() + 1);
  std::snprintf(text.data(), text.size(), format, value.c_str());
  return text.data();
}

const std::vector<std::vector<std::string>>& help_command_lines() {
  static const std::vector<std::vector<std::string>> kLines = {
      {},
      {"/h"},
      {"/H"},
      {"-h"},
      {"-H"},
      {"/?"},
      {"-?"},
      {"in.dat", "/h", "out.txt"},  // between the names
      {"in.dat", "out.txt", "/h"},  // after both names
      {"in.dat", "out.txt", "-H"},
      {"-H", "in.dat", "out.txt"},  // before them
      {"in.dat", "/?", "out.txt"},
      {"/h", "/m5"},                      // help comes first, so the margin is never looked at
      {"in.dat", "/h", "x", "y"},         // later arguments are not looked at either
      {"/t", "/s", "in.dat", "-?", "x"},  // among other options, before the count is checked
  };
  return kLines;
}

const std::vector<RefusedCommandLine>& refused_command_lines() {
  // The message shows the number as the program understood it, not as typed: /m and -M+ give 0,
  // "/m 1 2" gives 1, and /m-99999 is held at -32768.
  const auto margin = [](int value) {
    char text[256];
    std::snprintf(text, sizeof text, kMsgMarginTooSmall, value);
    return std::string(text);
  };
  // Arguments are judged from left to right, and the first one that settles the matter wins. Here
  // /m5 before /h is refused, while /h before /m5 in help_command_lines shows the screen.
  static const std::vector<RefusedCommandLine> kLines = {
      {{"a.dat"}, kMsgParamCount},
      {{"a.dat", "b.txt", "c.txt"}, kMsgParamCount},
      {{"/t", "/d"}, kMsgParamCount},
      {{"/t", "/m20", "/ia.itm"}, kMsgParamCount},
      {{"a.dat", "b.txt", "/m"}, margin(0)},
      {{"/m9", "a.dat", "b.txt"}, margin(9)},
      {{"a.dat", "b.txt", "/m9"}, margin(9)},
      {{"a.dat", "b.txt", "/m-3"}, margin(-3)},
      {{"a.dat", "b.txt", "-M+"}, margin(0)},
      {{"a.dat", "b.txt", "/m 1 2"}, margin(1)},
      {{"a.dat", "b.txt", "/m-99999"}, margin(-32768)},
      // the margin is tested as it comes: a help option after it is never reached
      {{"a.dat", "b.txt", "/m5", "/h"}, margin(5)},
      {{"a.dat", "b.txt", "/m5", "/m20"}, margin(5)},
      // a margin refusal comes before the count of file names is known
      {{"a.dat", "/m3"}, margin(3)},
      // a zone that is no fixed offset and, here, no zone file
      {{"a.dat", "b.txt", "--ical", "--tz=Mars/Olympus"},
       message(kMsgUnknownOption, "--tz=Mars/Olympus")},
      {{"a.dat", "b.txt", "--tz=+9:00"}, message(kMsgUnknownOption, "--tz=+9:00")},
      {{"a.dat", "b.txt", "--TZ=+24:00"}, message(kMsgUnknownOption, "--TZ=+24:00")},
      {{"--tz=../../../etc/localtime", "a.dat", "b.txt"},
       message(kMsgUnknownOption, "--tz=../../../etc/localtime")},
      {{"a.dat", "b.txt", "--tz", "/usr/share/zoneinfo/UTC"},
       message(kMsgUnknownOption, "--tz /usr/share/zoneinfo/UTC")},
      {{"a.dat", "b.txt", "--tz"}, message(kMsgUnknownOption, "--tz")},
      // long options: unknown ones, a value to one that takes none, a value --from does
      // not know; shown as typed, where they stand
      {{"a.dat", "b.txt", "--bogus"}, message(kMsgUnknownOption, "--bogus")},
      {{"--x", "a.dat", "b.txt"}, message(kMsgUnknownOption, "--x")},
      {{"a.dat", "b.txt", "--jsonx"}, message(kMsgUnknownOption, "--jsonx")},
      {{"a.dat", "b.txt", "--utf-8"}, message(kMsgUnknownOption, "--utf-8")},
      {{"a.dat", "b.txt", "---"}, message(kMsgUnknownOption, "---")},
      {{"a.dat", "b.txt", "--spaces=1"}, message(kMsgUnknownOption, "--spaces=1")},
      {{"a.dat", "b.txt", "--help="}, message(kMsgUnknownOption, "--help=")},
      {{"a.dat", "b.txt", "--from=latin1"}, message(kMsgUnknownOption, "--from=latin1")},
      {{"a.dat", "b.txt", "--FROM", "EUC"}, message(kMsgUnknownOption, "--FROM EUC")},
      {{"a.dat", "b.txt", "--from="}, message(kMsgUnknownOption, "--from=")},
      {{"a.dat", "b.txt", "--from"}, message(kMsgUnknownOption, "--from")},
      {{"a.dat", "b.txt", "--\x1B[2Jx"}, message(kMsgUnknownOption, "--\x1B[2Jx")},
      {{"--bogus", "--help"}, message(kMsgUnknownOption, "--bogus")},
      {{"a.dat", "b.txt", "--margin=9"}, margin(9)},
      {{"a.dat", "b.txt", "--margin", "5"}, margin(5)},
      {{"a.dat", "b.txt", "--margin="}, margin(0)},
      {{"a.dat", "b.txt", "--margin"}, margin(0)},
      // a value is never a file name
      {{"a.dat", "--items", "b.txt"}, kMsgParamCount},
  };
  return kLines;
}

const std::vector<std::string>& escaper_texts() {
  static const std::vector<std::string> kTexts = [] {
    const unsigned char alphabet[] = {'a',  '"',  '\\', ';',  ',',  '\n', '\t', 0x01,
                                      0x1F, 0x7F, 0x20, 0x80, 0xE3, 0x81, 0x82, 0xBF};
    // The fixed seed yields the same 20000 texts in every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      // The low bits of such a generator repeat after short periods, so the upper 16 are used. The
      // first call gives 54236, and 54236 % 40 makes the first text 36 bytes long.
      return seed >> 16;
    };
    std::vector<std::string> texts;
    for (int round = 0; round < 20000; ++round) {
      std::string text;
      const std::size_t length = next() % 40;
      for (std::size_t i = 0; i < length; ++i) {
        // About a quarter of the bytes come from the alphabet and the rest are x or 0xE3 in equal
        // shares, so special bytes turn up both alone and side by side. The result need not be
        // valid UTF-8.
        text.push_back(static_cast<char>(next() % 4 == 0 ? alphabet[next() % sizeof alphabet]
                                                         : (next() % 2 ? 'x' : 0xE3)));
      }
      texts.push_back(std::move(text));
    }
    return texts;
  }();
  return kTexts;
}

std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  // Reserving the full size up front avoids repeated copying as long texts grow.
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}
