#include "host/args.h"

// clang-format off
#include <windows.h>  // before the headers that build on it
// clang-format on

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

#include "host/win/win32.h"

std::vector<std::string> args_read(int argc, char** argv) {
  // BUFIO does the text translation itself; nothing may do it a second time.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);

  // The ANSI argv may have lost characters (表 under a code page that lacks it) or
  // split a 0x5C trail byte as a separator; the UTF-16 command line has them whole.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    std::wstring arg(wide[i]);
    args.push_back(win_narrow(arg));
    win_remember_name(args.back(), arg);
    // The value of an option ("/iname") opens by its own UTF-16 form as well.
    if (arg.size() > 2 && arg[0] < 0x80 && arg[1] < 0x80) {
      win_remember_name(args.back().substr(2), arg.substr(2));
    }
  }
  LocalFree(wide);
  return args;
}
