#include "driver/cmdline.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bufio/BUFIO.h"
#include "charset/utf8.h"
#include "driver/usage.h"
#include "host/charconv.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/messages.h"
#include "host/sjis.h"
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

// The long options that choose an export; blind to case like the others.
struct ExportOption {
  const char* name;  // after the leading "--"
  int16_t kind;
};
constexpr ExportOption kExportOptions[] = {
    {"json", kExportJson},
    {"vcard", kExportVcard},
    {"ical", kExportIcal},
    {"notes", kExportNotes},
};

constexpr char kZoneOption[] = "tz";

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

// --tz's value into Settings; false when it names no zone this host knows.
bool take_zone(const char* value) {
  int32_t offset = 0;
  if (read_fixed_offset(value, offset)) {
    Settings.zoneKind = kZoneFixed;
    Settings.zoneOffset = offset;
    return true;
  }
  if (!clock_select_zone(value)) return false;
  Settings.zoneKind = kZoneNamed;
  Settings.zoneOffset = 0;
  return true;
}

// The word after "--" is "tz" alone (its value the next argument) or "tz=ZONE".
bool is_zone_word(const char* word) {
  const std::size_t length = std::strlen(kZoneOption);
  return equal_caseblind(reinterpret_cast<const unsigned char*>(word),
                         reinterpret_cast<const unsigned char*>(kZoneOption), length) &&
         (word[length] == '\0' || word[length] == '=');
}

// The export that a "--word" argument names, or kExportNone.
int16_t export_option(const unsigned char* word) {
  const std::size_t length = std::strlen(reinterpret_cast<const char*>(word));
  for (const ExportOption& option : kExportOptions) {
    if (std::strlen(option.name) == length &&
        equal_caseblind(word, reinterpret_cast<const unsigned char*>(option.name), length)) {
      return option.kind;
    }
  }
  return kExportNone;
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
bool is_word(const char* word, const char* name) {
  const std::size_t length = std::strlen(name);
  return std::strlen(word) == length &&
         equal_caseblind(reinterpret_cast<const unsigned char*>(word),
                         reinterpret_cast<const unsigned char*>(name), length);
}

// A long option, the word after "--". Returns kCarryOn, or the status to end with at once.
// Words it does not know are ignored, as unknown options are.
int take_long_option(const char* word) {
  if (const int16_t kind = export_option(reinterpret_cast<const unsigned char*>(word));
      kind != kExportNone) {
    // /d and the exports exclude each other: the last one given wins.
    Settings.exportKind = kind;
    Settings.dataFormat = 0;
  } else if (is_word(word, "utf8")) {
    Settings.utf8 = 1;
  } else if (is_word(word, "help")) {
    show_usage_more();
    return kExitOk;
  } else if (is_word(word, "version")) {
    console_puts(kVersionLine);
    return kExitOk;
  }
  return kCarryOn;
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
    if (kind == kOption && argv[i][0] == '-' && argv[i][1] == '-' && is_zone_word(argv[i] + 2) &&
        argv[i][2 + std::strlen(kZoneOption)] == '\0') {
      ++i;  // the zone, whatever it looks like
      continue;
    }
    if (kind == kFileName && ++files == 2) return argv[i];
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
    if (a[0] == '-' && a[1] == '-' && is_zone_word(arg + 2)) {
      const char* value = arg + 2 + std::strlen(kZoneOption);
      const char* typed = arg;
      if (*value == '=') {
        ++value;
      } else if (i + 1 < argc) {
        value = typed = argv[++i];
      }
      if (!take_zone(value)) {
        console_printf(kMsgUnknownOption, typed);
        return kExitRefused;
      }
      continue;
    }
    if (a[0] == '-' && a[1] == '-') {
      const int ended = take_long_option(arg + 2);
      if (ended != kCarryOn) return ended;
      continue;
    }
    // a[1] is the NUL of a lone "/", which matches no option.
    unsigned char letter = ascii_lower(a[1]);
    if ((letter == 'h' || letter == '?') && a[2] == '\0') {
      show_usage();
      return kExitOk;
    }
    switch (letter) {
      case 'i':
        line.itemPath = arg + 2;
        line.itemGiven = true;
        break;
      case 'm': {
        int16_t margin = read_margin(a + 2);
        if (margin < kMinMargin) {
          console_printf(kMsgMarginTooSmall, static_cast<int>(margin));
          return kExitRefused;
        }
        Settings.margin = margin;
        break;
      }
      case 's':
        Settings.separator = arg + 2;
        if (!Settings.separator.empty()) Settings.separator += '\n';
        break;
      case 't':
        Settings.useSpaces = 1;
        break;
      case 'd':
        Settings.dataFormat = 1;
        Settings.exportKind = kExportNone;
        break;
      default:
        break;  // any other option is ignored without a message
    }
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
