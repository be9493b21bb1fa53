#include "driver/cmdline.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/settings.h"
#include "driver/usage.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/messages.h"
#include "host/sjis.h"

namespace {

// The argument after which every argument is a file name.
constexpr char kEndOfOptions[] = "--";
// How far the /M number is accumulated before it saturates; anything past the 16-bit
// range shows as the range's end anyway.
constexpr long long kNumberCeiling = 1000000;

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

// On this host every absolute path begins with "/": such an argument is a file name
// when its first component exists in the root directory ("/tmp/a.dat", "/dev/full"),
// so that "/i", "/m72" and "/" stay options.
bool is_absolute_file_name(const char* arg) {
  return arg[0] == '/' && fs_root_entry_exists(arg) == 1;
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
};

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

}  // namespace

int read_command_line(int argc, const char* const* argv, CommandLine& line) {
  if (argc <= 1) {
    show_usage();
    return kExitOk;
  }
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const auto* a = reinterpret_cast<const unsigned char*>(arg);
    if (!optionsEnded && std::strcmp(arg, kEndOfOptions) == 0) {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !is_option_mark(a[0]) || is_absolute_file_name(arg)) {
      take_file_name(arg, line);
      continue;
    }
    // a[1] is the NUL of a lone "/" or "-", which matches no option.
    unsigned char letter = ascii_lower(a[1]);
    if ((letter == 'h' || letter == '?') && a[2] == '\0') {
      show_usage();
      return kExitOk;
    }
    switch (letter) {
      case '-':
        // /d and the exports exclude each other: the last one given wins.
        if (const int16_t kind = export_option(a + 2); kind != kExportNone) {
          Settings.exportKind = kind;
          Settings.dataFormat = 0;
        }
        break;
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
  return kCarryOn;
}
