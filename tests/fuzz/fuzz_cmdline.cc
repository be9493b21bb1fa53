// The command-line reader on an argv cut from the fuzzer's bytes at every NUL. Each
// argument gets an allocation of its own exact size, so that reading past its end is a
// finding. Checks that the run goes on only with two file names and a valid Settings,
// that the text file name found ahead of the reading is the one it takes, and that each
// way to end it prints exactly its own message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/cmdline.h"
#include "driver/usage.h"
#include "host/console.h"
#include "host/messages.h"
#include "lumarin_version.h"
#include "record/settings.h"

namespace {

constexpr std::size_t kMaxArguments = 64;  // after the program name

[[noreturn]] void fail(const char* what) {
  console_capture(nullptr);
  std::fprintf(stderr, "fuzz_cmdline: %s\n", what);
  std::abort();
}

// What `show` prints, captured once.
std::string captured(void (*show)()) {
  std::string s;
  console_capture(&s);
  show();
  console_capture(nullptr);
  return s;
}

const std::string& usage_screen() {
  static const std::string screen = captured(show_usage);
  return screen;
}

// --help: the screen and the lines after it.
const std::string& usage_more() {
  static const std::string screen = captured(show_long_help);
  return screen;
}

// The margin message with a value from -32768 to 9 in it.
bool is_margin_message(const std::string& out) {
  const std::string format = kMsgMarginTooSmall;
  const std::size_t mark = format.find("%d");
  const std::string prefix = format.substr(0, mark);
  const std::string suffix = format.substr(mark + 2);
  if (out.size() <= prefix.size() + suffix.size() || out.compare(0, prefix.size(), prefix) != 0 ||
      out.compare(out.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string number = out.substr(prefix.size(), out.size() - prefix.size() - suffix.size());
  char* end = nullptr;
  const long value = std::strtol(number.c_str(), &end, 10);
  return *end == '\0' && value >= INT16_MIN && value < kMinMargin &&
         std::to_string(value) == number;
}

// The refusal of a long option: one of the arguments that begin with "--" (with the next
// one, where that was its value) as typed, in the message as the console writes it.
bool is_unknown_option_message(const std::string& out, int argc, const char* const* argv) {
  const auto printed = [](const std::string& typed) {
    std::string text;
    console_capture(&text);
    console_printf(kMsgUnknownOption, typed.c_str());
    console_capture(nullptr);
    return text;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0) continue;
    const std::string typed = argv[i];
    if (out == printed(typed)) return true;
    if (i + 1 < argc && out == printed(typed + " " + argv[i + 1])) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  std::vector<std::unique_ptr<char[]>> store;
  std::vector<const char*> argv;
  static const char kProgram[] = "lumarin";
  argv.push_back(kProgram);
  std::size_t start = 0;
  while (start < size && argv.size() <= kMaxArguments) {
    const void* nul = std::memchr(bytes + start, 0, size - start);
    const std::size_t end =
        nul ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - bytes) : size;
    auto arg = std::make_unique<char[]>(end - start + 1);
    std::memcpy(arg.get(), bytes + start, end - start);
    arg[end - start] = '\0';
    argv.push_back(arg.get());
    store.push_back(std::move(arg));
    start = end + 1;
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;

  const std::string& screen = usage_screen();
  settings_reset();
  std::string console;
  console_capture(&console);
  CommandLine line;
  const int status = read_command_line(argc, argv.data(), line);
  console_capture(nullptr);

  switch (status) {
    case kExitOk:
      if (console != screen && console != usage_more() &&
          console != "lumarin " LUMARIN_VERSION "\n") {
        fail("status 0 without the usage screen or the version");
      }
      break;
    case kExitFailure:
      if (console != kMsgNoUtf8Table) fail("status 1 without the converter's message");
      break;
    case kExitRefused:
      if (console != kMsgParamCount && !is_margin_message(console) &&
          !is_unknown_option_message(console, argc, argv.data())) {
        fail("a refusal without its message");
      }
      break;
    case kCarryOn:
      if (!console.empty()) fail("a run that goes on printed something");
      if (line.fileCount != 2) fail("a run goes on without exactly two file names");
      // The console's stream is chosen by the text file's name, found before the reading.
      if (text_file_argument(argc, argv.data()) != line.textName) {
        fail("the text file found ahead is not the one the command line names");
      }
      if (Settings.margin < kMinMargin) fail("a margin below the minimum was taken");
      if (!Settings.separator.empty() && Settings.separator.back() != '\n') {
        fail("a separator without its line feed");
      }
      if ((Settings.useSpaces != 0 && Settings.useSpaces != 1) ||
          (Settings.dataFormat != 0 && Settings.dataFormat != 1) ||
          (Settings.utf8 != 0 && Settings.utf8 != 1)) {
        fail("a flag that is neither 0 nor 1");
      }
      if (Settings.from != kFromAuto && Settings.from != kFromSjis && Settings.from != kFromUtf8) {
        fail("--from set to no encoding");
      }
      if (Settings.zoneKind == kZoneFixed
              ? std::abs(Settings.zoneOffset) > 23 * 60 + 59
              : Settings.zoneOffset != 0 ||
                    (Settings.zoneKind != kZoneFloating && Settings.zoneKind != kZoneNamed)) {
        fail("--tz set to no zone");
      }
      break;
    default:
      fail("an exit status that the command line never gives");
  }
  settings_reset();
  return 0;
}
