#include "driver/cmdline.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "bufio/BUFIO.h"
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

}  // namespace

std::string text_file_argument(int argc, const char* const* argv) {
  bool optionsEnded = false;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const ArgumentKind kind = argument_kind(argv[i], optionsEnded);
    if (kind == kEndMark) optionsEnded = true;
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
