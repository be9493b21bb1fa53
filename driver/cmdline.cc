#include "driver/cmdline.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bufio/BUFIO.h"
#include "charset/utf8.h"
#include "driver/usage.h"
#include "host/charconv.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/messages.h"
#include "host/sjis.h"
#include "lumarin_version.h"
#include "record/settings.h"

namespace {

// The argument after which every argument is a file name.
constexpr char kEndOfOptions[] = "--";
// How far the /M number is accumulated before it saturates; anything past the 16-bit
// range shows as the range's end anyway.
constexpr long long kNumberCeiling = 1000000;

constexpr char kVersionLine[] = "lumarin " LUMARIN_VERSION "\n";

bool is_option_mark(unsigned char c) {
  return c == '/' || c == '-';
}

// The /M number: blanks and tabs skipped, one optional sign, then digits; no digits give
// 0. A value outside the signed 16-bit range saturates at its end.
int16_t read_margin(const unsigned char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  long long value = 0;
  while (*text >= '0' && *text <= '9') {
    if (value < kNumberCeiling) value = value * 10 + (*text - '0');
    ++text;
  }
  if (negative) value = -value;
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// "/tmp/a.dat" and "/dev/full" are file names where the host's absolute paths begin
// with "/"; the host tells.
bool is_absolute_file_name(const char* arg) {
  return arg[0] == '/' && fs_slash_names_file(arg) == 1;
}

// Whether `arg` is a file name; "--" (the first one) is neither and ends the options.
enum ArgumentKind { kOption, kFileName, kEndMark };
ArgumentKind argument_kind(const char* arg, bool optionsEnded) {
  if (optionsEnded) return kFileName;
  if (std::strcmp(arg, kEndOfOptions) == 0) return kEndMark;
  const auto* a = reinterpret_cast<const unsigned char*>(arg);
  if (!is_option_mark(a[0]) || std::strcmp(arg, kStandardStream) == 0 ||
      is_absolute_file_name(arg)) {
    return kFileName;
  }
  return kOption;
}

void take_file_name(const char* arg, CommandLine& line) {
  ++line.fileCount;
  if (line.fileCount == 1) {
    line.dataName = arg;
  } else if (line.fileCount == 2) {
    line.textName = arg;
  }
}

// 1 when `word` is `name`, A-Z folded.
bool is_word(std::string_view word, const char* name) {
  const std::size_t length = std::strlen(name);
  return word.size() == length &&
         equal_caseblind(reinterpret_cast<const unsigned char*>(word.data()),
                         reinterpret_cast<const unsigned char*>(name), length);
}

// What the options set, the short and the long spellings alike. Each returns kCarryOn or
// the status to end with at once.
int set_items(const char* value, CommandLine& line) {
  line.itemPath = value;
  line.itemGiven = true;
  return kCarryOn;
}
int set_margin(const char* value, CommandLine&) {
  const int16_t margin = read_margin(reinterpret_cast<const unsigned char*>(value));
  if (margin < kMinMargin) {
    console_printf(kMsgMarginTooSmall, static_cast<int>(margin));
    return kExitRefused;
  }
  Settings.margin = margin;
  return kCarryOn;
}
int set_separator(const char* value, CommandLine&) {
  Settings.separator = value;
  if (!Settings.separator.empty()) Settings.separator += '\n';
  return kCarryOn;
}
int set_spaces(const char*, CommandLine&) {
  Settings.useSpaces = 1;
  return kCarryOn;
}
// /d and the exports exclude each other: the last one given wins.
int set_data_format(const char*, CommandLine&) {
  Settings.dataFormat = 1;
  Settings.exportKind = kExportNone;
  return kCarryOn;
}
void set_export(int16_t kind) {
  Settings.exportKind = kind;
  Settings.dataFormat = 0;
}
int set_json(const char*, CommandLine&) {
  set_export(kExportJson);
  return kCarryOn;
}
int set_vcard(const char*, CommandLine&) {
  set_export(kExportVcard);
  return kCarryOn;
}
int set_ical(const char*, CommandLine&) {
  set_export(kExportIcal);
  return kCarryOn;
}
int set_notes(const char*, CommandLine&) {
  set_export(kExportNotes);
  return kCarryOn;
}

// "+09:00", "-05:30": minutes east of UTC. False for anything else.
bool read_fixed_offset(const char* text, int32_t& minutes) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if ((text[0] != '+' && text[0] != '-') || !digit(text[1]) || !digit(text[2]) || text[3] != ':' ||
      !digit(text[4]) || !digit(text[5]) || text[6] != '\0') {
    return false;
  }
  const int hours = (text[1] - '0') * 10 + (text[2] - '0');
  const int rest = (text[4] - '0') * 10 + (text[5] - '0');
  if (hours > 23 || rest > 59) return false;
  minutes = (hours * 60 + rest) * (text[0] == '-' ? -1 : 1);
  return true;
}
// A fixed offset on every host, an IANA name where the host has its zone file.
bool known_zone(const char* value) {
  int32_t offset = 0;
  return read_fixed_offset(value, offset) || clock_has_zone(value);
}
int set_zone(const char* value, CommandLine&) {
  int32_t offset = 0;
  if (read_fixed_offset(value, offset)) {
    Settings.zoneKind = kZoneFixed;
    Settings.zoneOffset = offset;
  } else if (clock_select_zone(value)) {
    Settings.zoneKind = kZoneNamed;
    Settings.zoneOffset = 0;
  }
  return kCarryOn;
}
int set_utf8(const char*, CommandLine&) {
  Settings.utf8 = 1;
  return kCarryOn;
}
int show_help(const char*, CommandLine&);
int show_version(const char*, CommandLine&) {
  console_puts(kVersionLine);
  return kExitOk;
}

// The encodings that --from knows, blind to case.
struct FromValue {
  const char* name;
  int16_t from;
};
constexpr FromValue kFromValues[] = {{"sjis", kFromSjis}, {"utf8", kFromUtf8}, {"auto", kFromAuto}};
bool known_from(const char* value) {
  for (const FromValue& v : kFromValues) {
    if (is_word(value, v.name)) return true;
  }
  return false;
}
int set_from(const char* value, CommandLine&) {
  for (const FromValue& v : kFromValues) {
    if (is_word(value, v.name)) Settings.from = v.from;
  }
  return kCarryOn;
}

// The long options. `value` names the value of one that takes one (after "=" or as the
// next argument, whatever that is); a missing one is "". `known` (none: any) refuses a
// value it does not know. `help` is the --help line's text (Shift-JIS).
struct LongOption {
  const char* name;  // after the leading "--", blind to case
  const char* value;
  int (*apply)(const char* value, CommandLine& line);
  bool (*known)(const char* value);
  const char* help;
};
// clang-format off
constexpr LongOption kLongOptions[] = {
    // テキストファイルをUTF-8で出力する
    {"utf8", nullptr, set_utf8, nullptr, "\x83\x65\x83L\x83X\x83g\x83t\x83@\x83\x43\x83\x8B\x82\xF0UTF-8\x82\xC5\x8Fo\x97\xCD\x82\xB7\x82\xE9"},
    // JSON形式で出力する
    {"json", nullptr, set_json, nullptr, "JSON\x8C`\x8E\xAE\x82\xC5\x8Fo\x97\xCD\x82\xB7\x82\xE9"},
    // vCard形式で出力する
    {"vcard", nullptr, set_vcard, nullptr, "vCard\x8C`\x8E\xAE\x82\xC5\x8Fo\x97\xCD\x82\xB7\x82\xE9"},
    // iCalendar形式で出力する
    {"ical", nullptr, set_ical, nullptr, "iCalendar\x8C`\x8E\xAE\x82\xC5\x8Fo\x97\xCD\x82\xB7\x82\xE9"},
    // Markdown形式でメモを出力する
    {"notes", nullptr, set_notes, nullptr, "Markdown\x8C`\x8E\xAE\x82\xC5\x83\x81\x83\x82\x82\xF0\x8Fo\x97\xCD\x82\xB7\x82\xE9"},
    // iCalendarの日時をZONEからUTCで出力する
    {"tz", "ZONE", set_zone, known_zone, "iCalendar\x82\xCC\x93\xFA\x8E\x9E\x82\xF0ZONE\x82\xA9\x82\xE7UTC\x82\xC5\x8Fo\x97\xCD\x82\xB7\x82\xE9"},
    // /iFILEと同じ（項目ファイル）
    {"items", "FILE", set_items, nullptr, "/iFILE\x82\xC6\x93\xAF\x82\xB6\x81i\x8D\x80\x96\xDA\x83t\x83@\x83" "C\x83\x8B\x81j"},
    // /mNと同じ（マージン）
    {"margin", "N", set_margin, nullptr, "/mN\x82\xC6\x93\xAF\x82\xB6\x81i\x83}\x81[\x83W\x83\x93\x81j"},
    // /sTEXTと同じ（セパレータ）
    {"separator", "TEXT", set_separator, nullptr, "/sTEXT\x82\xC6\x93\xAF\x82\xB6\x81i\x83Z\x83p\x83\x8C\x81[\x83^\x81j"},
    // /tと同じ
    {"spaces", nullptr, set_spaces, nullptr, "/t\x82\xC6\x93\xAF\x82\xB6"},
    // /dと同じ
    {"data-format", nullptr, set_data_format, nullptr, "/d\x82\xC6\x93\xAF\x82\xB6"},
    // データファイルの文字コード
    {"from", "sjis|utf8|auto", set_from, known_from, "\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x95\xB6\x8E\x9A\x83R\x81[\x83h"},
    // この説明を表示する
    {"help", nullptr, show_help, nullptr, "\x82\xB1\x82\xCC\x90\xE0\x96\xBE\x82\xF0\x95\x5C\x8E\xA6\x82\xB7\x82\xE9"},
    // バージョンを表示する
    {"version", nullptr, show_version, nullptr, "\x83o\x81[\x83W\x83\x87\x83\x93\x82\xF0\x95\x5C\x8E\xA6\x82\xB7\x82\xE9"},
};
// clang-format on

int show_help(const char*, CommandLine&) {
  show_long_help();
  return kExitOk;
}

// The long option that `arg` ("--name" or "--name=value") names, or none; `name` is the
// part before any "=".
const LongOption* long_option(const char* arg, std::string_view& name) {
  name = std::string_view(arg + 2);
  name = name.substr(0, name.find('='));
  for (const LongOption& option : kLongOptions) {
    if (is_word(name, option.name)) return &option;
  }
  return nullptr;
}

// True when `arg` is an option that takes the next argument as its value.
bool takes_next_argument(const char* arg) {
  std::string_view name;
  const LongOption* option = long_option(arg, name);
  return option != nullptr && option->value != nullptr && arg[2 + name.size()] != '=';
}

// Acts on the long option at argv[i] (moving i past a value taken from the next
// argument). Returns kCarryOn, or the status to end with at once.
int take_long_option(int argc, const char* const* argv, int& i, CommandLine& line) {
  const char* arg = argv[i];
  std::string_view name;
  const LongOption* option = long_option(arg, name);
  const bool equals = arg[2 + name.size()] == '=';
  std::string typed = arg;
  const char* value = "";
  if (option != nullptr && option->value != nullptr) {
    if (equals) {
      value = arg + 2 + name.size() + 1;
    } else if (i + 1 < argc) {
      value = argv[++i];
      typed = typed + " " + value;
    }
  }
  if (option == nullptr || (option->value == nullptr && equals) ||
      (option->known != nullptr && !option->known(value))) {
    console_printf(kMsgUnknownOption, typed.c_str());
    return kExitRefused;
  }
  return option->apply(value, line);
}

// The separator goes into Shift-JIS text: typed on a UTF-8 locale, it is converted where
// code page 932 has its characters.
void separator_to_cp932() {
  std::string converted;
  if (charconv_outside_to_cp932(Settings.separator, converted)) Settings.separator = converted;
}

}  // namespace

std::string text_file_argument(int argc, const char* const* argv) {
  bool optionsEnded = false;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const ArgumentKind kind = argument_kind(argv[i], optionsEnded);
    if (kind == kEndMark) optionsEnded = true;
    if (kind == kFileName && ++files == 2) return argv[i];
    if (kind == kOption && argv[i][0] == '-' && argv[i][1] == '-' && takes_next_argument(argv[i])) {
      ++i;
    }
  }
  return "";
}

int read_command_line(int argc, const char* const* argv, CommandLine& line) {
  if (argc <= 1) {
    show_usage();
    return kExitOk;
  }
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const auto* a = reinterpret_cast<const unsigned char*>(arg);
    const ArgumentKind kind = argument_kind(arg, optionsEnded);
    if (kind == kEndMark) {
      optionsEnded = true;
      continue;
    }
    if (kind == kFileName) {
      take_file_name(arg, line);
      continue;
    }
    if (a[0] == '-' && a[1] == '-') {
      const int ended = take_long_option(argc, argv, i, line);
      if (ended != kCarryOn) return ended;
      continue;
    }
    // a[1] is the NUL of a lone "/", which matches no option.
    const unsigned char letter = ascii_lower(a[1]);
    if ((letter == 'h' || letter == '?') && a[2] == '\0') {
      show_usage();
      return kExitOk;
    }
    int ended = kCarryOn;
    switch (letter) {
      case 'i':
        ended = set_items(arg + 2, line);
        break;
      case 'm':
        ended = set_margin(arg + 2, line);
        break;
      case 's':
        ended = set_separator(arg + 2, line);
        break;
      case 't':
        ended = set_spaces(arg + 2, line);
        break;
      case 'd':
        ended = set_data_format(arg + 2, line);
        break;
      default:
        break;  // any other option is ignored without a message
    }
    if (ended != kCarryOn) return ended;
  }
  if (line.fileCount != 2) {
    console_puts(kMsgParamCount);
    return kExitRefused;
  }
  // UTF-8 text and every export need the converter: without it they would lose characters.
  if (Settings.utf8 || Settings.exportKind != kExportNone) {
    if (!utf8_table_init()) {
      console_puts(kMsgNoUtf8Table);
      return kExitFailure;
    }
  }
  if (!Settings.utf8) separator_to_cp932();
  return kCarryOn;
}

void show_long_help() {
  std::vector<UsageOption> options;
  for (const LongOption& option : kLongOptions) {
    options.push_back({option.name, option.value, option.help});
  }
  show_usage_more(options);
}

std::vector<std::string> long_option_names() {
  std::vector<std::string> names;
  for (const LongOption& option : kLongOptions) names.push_back(option.name);
  return names;
}
