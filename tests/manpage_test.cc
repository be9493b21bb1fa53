// The manual page, as the build configures it from doc/lumarin.1.in: it renders without
// warnings, and it documents the options, exit statuses and messages that the program
// really has.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/cmdline.h"
#include "driver/itempath.h"
#include "host/console.h"
#include "host/messages.h"
#include "record/settings.h"
#include "testutil.h"

namespace {

std::string page_path() {
  return build_dir() + "/doc/lumarin.1";
}

std::vector<std::string> page_lines() {
  std::vector<std::string> lines;
  std::istringstream in(read_file(page_path()));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The tag lines (the line after each ".TP") of the section ".SH NAME".
std::vector<std::string> section_tags(const std::string& name) {
  std::vector<std::string> lines = page_lines();
  std::vector<std::string> tags;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(".SH ", 0) == 0) inside = lines[i] == ".SH " + name;
    if (inside && lines[i].rfind(".TP", 0) == 0 && i + 1 < lines.size()) {
      tags.push_back(lines[i + 1]);
    }
  }
  return tags;
}

// What one command line does, as far as an option can show it.
struct Effect {
  int status;
  int16_t margin;
  std::string separator;
  int16_t useSpaces;
  int16_t dataFormat;
  bool itemGiven;
  std::string itemPath;
  int fileCount;
  std::string dataName;
  std::string console;

  bool operator==(const Effect&) const = default;
};

Effect effect_of(const std::vector<std::string>& args) {
  settings_reset();
  std::string console;
  console_capture(&console);
  std::vector<const char*> argv = {"lumarin"};
  for (const auto& a : args) argv.push_back(a.c_str());
  CommandLine line;
  int status = read_command_line(static_cast<int>(argv.size()), argv.data(), line);
  console_capture(nullptr);
  Effect e{
      status,         Settings.margin, Settings.separator, Settings.useSpaces, Settings.dataFormat,
      line.itemGiven, line.itemPath,   line.fileCount,     line.dataName,      console};
  settings_reset();
  return e;
}

TEST(ManPage, RendersWithoutWarnings) {
  const std::string man = find_program("man");
  const std::string groff = find_program("groff");
  if (man.empty() && groff.empty()) GTEST_SKIP() << "neither man nor groff is installed";
  if (!man.empty()) {
    RunOptions options;
    options.exe = man;
    options.env = {{"LC_ALL", "C.UTF-8"}, {"MANWIDTH", "80"}};
    RunResult r = run_lumarin_exe({"--warnings", "-l", page_path()}, options);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_NE(std::string::npos, r.out.find("LUMARIN(1)")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("件のデータを処理しました")) << r.out;

    // The C locale's device cannot show the Japanese: the ASCII glosses stand instead.
    options.env = {{"LC_ALL", "C"}, {"LANG", "\x01unset"}, {"MANWIDTH", "80"}};
    r = run_lumarin_exe({"--warnings", "-l", page_path()}, options);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_NE(std::string::npos, r.out.find("records processed")) << r.out;
    EXPECT_TRUE(std::all_of(r.out.begin(), r.out.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  }
  if (!groff.empty()) {
    RunOptions options;
    options.exe = groff;
    for (const char* device : {"-Tutf8", "-Tascii"}) {
      RunResult r = run_lumarin_exe({"-Kutf8", device, "-man", "-ww", "-z", page_path()}, options);
      EXPECT_EQ(0, r.status) << device;
      EXPECT_EQ("", r.err) << device;
    }
  }
}

// The options are found by trying every "/x" and "/x12" on the command line reader: an
// argument that changes anything is an option. Each must stand with its "-" spelling in a
// tag of the OPTIONS section.
TEST(ManPage, NamesEveryOptionInBothSpellings) {
  const Effect plain = effect_of({"a.dat", "b.txt"});
  std::set<char> letters;
  for (int c = 0x21; c <= 0x7E; ++c) {
    for (const std::string suffix : {"", "12"}) {
      const std::string slash = "/" + std::string(1, static_cast<char>(c)) + suffix;
      Effect e = effect_of({"a.dat", "b.txt", slash});
      if (e.fileCount != 2 || e == plain) continue;  // a file name ("/."), or no option
      const std::string dash = "-" + slash.substr(1);
      EXPECT_EQ(e, effect_of({"a.dat", "b.txt", dash})) << slash << " and " << dash;
      letters.insert(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
  }
  ASSERT_EQ(1u, letters.count('i')) << "the probe found no /i";

  const std::vector<std::string> tags = section_tags("OPTIONS");
  ASSERT_FALSE(tags.empty());
  for (char letter : letters) {
    const std::string slash = std::string("/") + letter;
    const std::string dash = std::string("\\-") + letter;
    bool documented = false;
    for (const auto& tag : tags) {
      if (tag.find(slash) != std::string::npos && tag.find(dash) != std::string::npos) {
        documented = true;
      }
    }
    EXPECT_TRUE(documented) << slash << " and -" << letter << " have no tag in OPTIONS";
  }

  // "--" ends the options.
  Effect ended = effect_of({"--", "/t", "b.txt"});
  ASSERT_EQ(kCarryOn, ended.status);
  ASSERT_EQ("/t", ended.dataName);
  bool documented = false;
  for (const auto& tag : tags) documented = documented || tag == ".B \\-\\-";
  EXPECT_TRUE(documented) << "-- has no tag in OPTIONS";

  // The long options, each acted on by the reader: --utf8 sets its flag, the others end
  // the run at once.
  settings_reset();
  CommandLine longLine;
  const char* utf8Argv[] = {"lumarin", "a.dat", "b.txt", "--utf8"};
  EXPECT_EQ(kCarryOn, read_command_line(4, utf8Argv, longLine));
  EXPECT_EQ(1, Settings.utf8);
  settings_reset();
  for (const char* word : {"--help", "--version"}) {
    EXPECT_EQ(kExitOk, effect_of({word, "a.dat", "b.txt"}).status) << word;
  }
  for (const std::string word : {"utf8", "help", "version"}) {
    bool named = false;
    for (const auto& tag : tags) named = named || tag == ".B \\-\\-" + word;
    EXPECT_TRUE(named) << "--" << word << " has no tag in OPTIONS";
  }
}

// Every long option of the command line's table stands in a tag of OPTIONS.
TEST(ManPage, NamesEveryLongOption) {
  const std::vector<std::string> tags = section_tags("OPTIONS");
  for (const std::string& name : long_option_names()) {
    std::string spelled = "\\-\\-";
    for (const char c : name) spelled += c == '-' ? std::string("\\-") : std::string(1, c);
    bool named = false;
    for (const auto& tag : tags) {
      const std::size_t at = tag.find(spelled);
      if (at == std::string::npos) continue;
      const std::size_t end = at + spelled.size();
      named = named || end == tag.size() || tag[end] == '=' || tag[end] == ' ' || tag[end] == '"';
    }
    EXPECT_TRUE(named) << "--" << name << " has no tag in OPTIONS";
  }
}

TEST(ManPage, ExitStatusesAreTheProgramsOwn) {
  std::set<std::string> documented;
  for (const auto& tag : section_tags("EXIT STATUS")) documented.insert(tag);
  const std::set<std::string> statuses = {".B " + std::to_string(kExitOk),
                                          ".B " + std::to_string(kExitFailure),
                                          ".B " + std::to_string(kExitRefused)};
  EXPECT_EQ(statuses, documented);
}

// Every line of every message the program can print stands quoted in the page, in UTF-8,
// with its count shown as "%d".
TEST(ManPage, QuotesEveryMessage) {
  char exeNotFound[512];
  std::snprintf(exeNotFound, sizeof exeNotFound, kMsgExeNotFound, kExeWord);
  const std::map<std::string, std::string> messages = {
      {"kMsgMarginTooSmall", kMsgMarginTooSmall},
      {"kMsgParamCount", kMsgParamCount},
      {"kMsgDataOpen", kMsgDataOpen},
      {"kMsgTextOpen", kMsgTextOpen},
      {"kMsgItemOpen", kMsgItemOpen},
      {"kMsgAborted", kMsgAborted},
      {"kMsgReport", kMsgReport},
      {"kMsgExeNotFound", exeNotFound},
      {"kMsgBufioMalloc", kMsgBufioMalloc},
      {"kMsgBufioWrite", kMsgBufioWrite},
      {"kMsgBufioRead", kMsgBufioRead},
      {"kMsgNoUtf8Table", kMsgNoUtf8Table},
      {"kMsgUnknownOption", kMsgUnknownOption},
      {"kMsgTextIsData", kMsgTextIsData},
      {"kMsgReplaced", kMsgReplaced},
  };
  const std::string page = read_file(page_path());
  for (const auto& [name, message] : messages) {
    std::istringstream lines(utf8(message));
    std::string line;
    int quoted = 0;
    while (std::getline(lines, line)) {
      if (line.empty()) continue;
      for (std::size_t at; (at = line.find("%lld")) != std::string::npos;) {
        line.replace(at, 4, "%d");
      }
      EXPECT_NE(std::string::npos, page.find("\"" + line + "\"")) << name << ": " << line;
      ++quoted;
    }
    EXPECT_GT(quoted, 0) << name;
  }
}

// The README's table of messages, between its heading and the next one.
std::string readme_message_table() {
  const std::string readme = read_file(source_dir() + "/README.md");
  const std::size_t from = readme.find("### Messages");
  if (from == std::string::npos) return "";
  return readme.substr(from, readme.find("\n### ", from + 1) - from);
}

// Every line of every message in host/messages.h (the list that the header is held to)
// stands in the README's table in backticks and in the page in quotes, so that a message
// added anywhere cannot go undocumented. A %s that only ever holds the EXE word may stand
// as that word; a count is shown as %d.
TEST(ManPage, EveryMessageIsInTheReadmeTableAndThePage) {
  const std::string table = readme_message_table();
  ASSERT_FALSE(table.empty());
  const std::string page = read_file(page_path());
  for (const char* message : kAllMessages) {
    std::istringstream lines(utf8(message));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty()) continue;
      for (std::size_t at; (at = line.find("%lld")) != std::string::npos;)
        line.replace(at, 4, "%d");
      std::string withWord = line;
      if (const std::size_t at = withWord.find("%s"); at != std::string::npos) {
        withWord.replace(at, 2, kExeWord);
      }
      const auto in = [&](const std::string& text, const std::string& quote) {
        return text.find(quote + line + quote) != std::string::npos ||
               text.find(quote + withWord + quote) != std::string::npos;
      };
      EXPECT_TRUE(in(table, "`")) << "not in the README's table: " << line;
      EXPECT_TRUE(in(page, "\"")) << "not in the manual page: " << line;
    }
  }
}

}  // namespace
