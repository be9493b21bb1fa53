#include "driver/usage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "host/console.h"

namespace {

constexpr std::size_t kUsageLines = 22;

// The screen as the user sees it, one Shift-JIS line per entry, without its line feed.
// Every gap is spaces, so the columns hold on any terminal; widths count bytes, a
// double-byte character taking two columns. Line 11 keeps "EXE" as a piece of its own,
// the word the not-found message prints.
// clang-format off
constexpr const char* kUsage[kUsageLines] = {
    // 1: banner: name, full-width name, version
    "Lumarin   : \x82k\x82\x95\x82\x8D\x82\x81\x82\x92\x82\x89\x82\x8E\x81@\x82t\x82\x94\x82\x89"
    "\x82\x8C\x82\x89\x82\x94\x82\x99        Version 0.04",
    // 2: notice, right-aligned to column 76
    "                    From the Lumarin project. Free to use, copy and pass on.",
    // 3: what it converts (continued)
    "  Function: \x83U\x83" "E\x83\x8B\x83X\x81" "C\x82o\x82u\x81|\x82" "e\x82P\x81" "C\x82" "c"
    "\x82" "a\x81|\x82y\x82\xCC\x83" "f\x81[\x83^\x82\xF0\x83p\x83\\\x83R\x83\x93\x82\xC5\x93\xC7"
    "\x82\xDF\x82\xE9\x82\xE6\x82\xA4\x82\xC9\x95\xCF",
    // 4
    "            \x8A\xB7\x82\xB5\x82\xDC\x82\xB7",
    // 5: several kinds of data in one go (continued)
    "            \x88\xEA\x82\xC2\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xC9\x82\xDC\x82\xC6\x82"
    "\xDF\x82\xE7\x82\xEA\x82\xBD\x95\xA1\x90\x94\x82\xCC\x8E\xED\x97\xDE\x82\xCC\x83" "f\x81["
    "\x83^\x82\xF0\x88\xEA\x93x\x82\xC9\x8F\x88\x97\x9D\x82\xB7\x82\xE9\x82\xB1",
    // 6
    "            \x82\xC6\x82\xAA\x82\xC5\x82\xAB\x82\xDC\x82\xB7",
    // 7: organizer-only symbols stay as they are
    "            \x93" "d\x8Eq\x8E\xE8\x92\xA0\x82\xC5\x82\xB5\x82\xA9\x93\xC7\x82\xDF\x82\xC8"
    "\x82\xA2\x8BL\x8D\x86\x82\xCD\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB9\x82\xF1",
    // 8: command syntax
    "  Usage   : Lumarin data-file text-file [/Option \xA5\xA5\xA5]",
    // 9: /i: item file
    ("  Option  : /i[\xCC\xA7\xB2\xD9]\x8D\x80\x96\xDA\x83t\x83@\x83" "C\x83\x8B"),
    // 10
    "                    \x8D\x80\x96\xDA\x83t\x83@\x83" "C\x83\x8B\x82\xC9\x92\xE8\x8B`\x82\xB3"
    "\x82\xEA\x82\xBD\x8D\x80\x96\xDA\x82\xF0\x8Fo\x97\xCD\x91\xCE\x8F\xDB\x82\xC6\x82\xB7\x82"
    "\xE9",
    // 11: the default item file
    "                    \xCC\xA7\xB2\xD9\x96\xBC\x8F\xC8\x97\xAA\x8E\x9E\x82\xCDLumarin."
    "EXE"
    "\x82\xC6\x93\xAF\x82\xB6\xC3\xDE\xA8\xDA\xB8\xC4\xD8\x82\xCCLumarin.ITM\x82\xF0\x8Eg\x97p",
    // 12: without /i only MEM1
    "                    \xB5\xCC\xDF\xBC\xAE\xDD\x82\xF0\x8F\xC8\x97\xAA\x82\xB7\x82\xE9\x82\xC6"
    "\"MEM1\"\x82\xCC\x82\xDD",
    // 13: /s: separator
    "            /sXXXX  \x83" "f\x81[\x83^\x96\x88\x82\xC9\x8Ew\x92\xE8\x82\xCC\x83Z\x83p\x83"
    "\x8C\x81[\x83^\x82\xF0\x91}\x93\xFC\x82\xB7\x82\xE9",
    // 14
    "                    /s\x82\xCC\x82\xDD\x82\xCC\x82\xC6\x82\xAB\x82\xCD\x96\xB3\x82\xB5",
    // 15
    "                    \x8F\xC8\x97\xAA\x82\xB7\x82\xE9\x82\xC6\x8B\xF3\x8Ds",
    // 16: /m: margin
    "            /mNNN   \x8Ew\x92\xE8\x82\xCC\x83}\x81[\x83W\x83\x93\x82\xC5\x83" "f\x81[\x83^"
    "\x82\xF0\x90\xDC\x82\xE8\x95\xD4\x82\xB7",
    // 17
    ("                    \x8F\xC8\x97\xAA\x82\xB7\x82\xE9\x82\xC6" "80\x8C\x85"),
    // 18: /t: spaces for tabs
    "            /t      \x83^\x83u\x82\xCC\x91\xE3\x82\xED\x82\xE8\x82\xC9\x83X\x83y\x81[\x83X"
    "\x82\xF0\x8Eg\x82\xA4",
    // 19: /d: data format
    ("            /d      \x83" "f\x81[\x83^\x8C`\x8E\xAE\x82\xC5\x8Fo\x97\xCD\x82\xB7\x82\xE9"),
    // 20: /h: help
    "            /h      Help",
    // 21: ESC stops the run
    "  Notice  : [ESC]\x82\xC5\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB7",
    // 22: option spelling
    "            \x83I\x83v\x83V\x83\x87\x83\x93\x82\xC5\x82\xCD'/'\x82\xCC\x95\xCF\x82\xED\x82"
    "\xE8\x82\xC9'-'\x82\xE0\x8Eg\x82\xA6\x81" "A\x91\xE5\x95\xB6\x8E\x9A\x8F\xAC\x95\xB6\x8E\x9A"
    "\x82\xF0\x8B\xE6\x95\xCA\x82\xB5\x82\xDC\x82\xB9\x82\xF1",
};
// clang-format on

// What the screen above has no room for, in its style: the long options (the first
// behind a label) start in column 13, their descriptions in column 35; then "-" and "--".
constexpr char kLongLabel[] = "  Long    : ";
constexpr char kMoreIndent[] = "            ";
constexpr std::size_t kOptionColumns = 22;
// clang-format off
constexpr const char* kUsageTail[] = {
    // -: standard input as the data file, standard output as the text file
    // データは標準入力、テキストは標準出力
    "            -                     \x83" "f\x81[\x83^\x82\xCD\x95W\x8F\x80\x93\xFC\x97\xCD\x81" "A\x83" "e\x83L\x83X\x83g\x82\xCD\x95W\x8F\x80\x8Fo\x97\xCD",
    // --: every later argument is a file name
    "            --                    \x88\xC8\x8D~\x82\xCC\x88\xF8\x90\x94\x82\xCD\x82\xB7\x82\xD7\x82\xC4\x83t\x83@\x83\x43\x83\x8B\x96\xBC",
};
// clang-format on

}  // namespace

void show_usage() {
  for (const char* line : kUsage) {
    console_puts(line);
    console_puts("\n");
  }
}

void show_usage_more(const std::vector<UsageOption>& options) {
  show_usage();
  bool first = true;
  for (const UsageOption& option : options) {
    std::string line = first ? kLongLabel : kMoreIndent;
    first = false;
    line += "--";
    line += option.name;
    if (option.value != nullptr) {
      line += '=';
      line += option.value;
    }
    line.resize(std::max(line.size() + 1, std::strlen(kMoreIndent) + kOptionColumns), ' ');
    line += option.help;
    console_puts(line.c_str());
    console_puts("\n");
  }
  for (const char* line : kUsageTail) {
    console_puts(line);
    console_puts("\n");
  }
}
