// The Win32 side of the test helpers: code page 932 through MultiByteToWideChar (MinGW has
// no iconv), temporary folders, and CreateProcessW.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "testutil.h"
#include "win/winutil.h"

namespace {

// A child that runs longer than this is killed: a hung run must fail, not stall CI.
constexpr DWORD kChildTimeoutMs = 60000;

}  // namespace

// Measures with a first call, then fills a string of that size. Flags of 0 let bytes that do not
// decode pass without failure, unlike decodes(). A length of zero is an error to the API, so empty
// text returns early.
std::wstring widen(std::string_view text, UINT codePage) {
  if (text.empty()) return L"";
  const int size = static_cast<int>(text.size());
  const int wanted = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(wanted), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), wanted);
  return out;
}

// Leaves `*lossy` untouched for empty text, so the caller sets it first, as sjis() does. For UTF-8
// it comes back false.
std::string narrow(std::wstring_view text, UINT codePage, bool* lossy) {
  if (text.empty()) return "";
  const int size = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  // Without WC_NO_BEST_FIT_CHARS a character could turn into a lookalike and not count as lost.
  // With CP_UTF8 the API refuses both this flag and a used-default pointer.
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* used = codePage == CP_UTF8 ? nullptr : &usedDefault;
  const int wanted =
      WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, used);
  std::string out(static_cast<std::size_t>(wanted), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), size, out.data(), wanted, nullptr, used);
  if (lossy) *lossy = usedDefault != FALSE;
  return out;
}

namespace {

// Strict: one byte of `bytes` that does not decode fails the conversion.
bool decodes(std::string_view bytes) {
  return MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(),
                             static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

// Windows quoting, so that CommandLineToArgvW gives back `arg` as it stands.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument needs its quotes, or it would vanish from the command line. Backslashes
  // alone need none, as they are special only before a quote.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // n backslashes before a quote become 2n+1: the pairs read back as n, the odd one escapes the
    // quote. So a\"b is written with three backslashes before its quote. Before other characters
    // they stay as they are.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// The environment block of the child: ours, with `changes` made.
std::wstring environment(const std::map<std::string, std::string>& changes) {
  // Keyed by the upper-case name, so a change replaces the inherited variable however it is
  // spelled, and the block comes out sorted by name.
  std::map<std::wstring, std::wstring> vars;
  // Names compare without regard to case; the first spelling is kept.
  std::map<std::wstring, std::wstring> spelling;
  auto upper = [](std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(towupper(c));
    return s;
  };
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring entry(p);
    // The search starts at 1 because Windows keeps entries such as =C:=C:\dir, whose names begin
    // with the equals sign.
    const std::size_t eq = entry.find(L'=', 1);
    if (eq == std::wstring::npos) continue;
    const std::wstring name = entry.substr(0, eq);
    spelling.emplace(upper(name), name);
    vars[upper(name)] = entry.substr(eq + 1);
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes) {
    const std::wstring key = upper(widen(name, kCodePage));
    spelling.emplace(key, widen(name, kCodePage));
    // This marker removes the variable from the child's block; any other value, the empty one too,
    // sets it.
    if (value == "\x01unset") {
      vars.erase(key);
    } else {
      vars[key] = widen(value, kCodePage);
    }
  }
  std::wstring out;
  for (const auto& [key, value] : vars) out += spelling[key] + L"=" + value + L'\0';
  // An extra NUL after the last entry's own ends the block.
  out += L'\0';
  return out;
}

// Runs on a thread of its own and owns `from`. It returns once every write end of the pipe is
// closed and the data is read.
void drain(HANDLE from, std::string* into) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into->append(buffer, got);
  CloseHandle(from);
}

// Drops a CR only directly before an LF: a lone CR stays, and CR CR LF becomes CR LF.
std::string without_cr_lf(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

std::string sjis(std::string_view text) {
  bool lossy = false;
  std::string out = narrow(widen(text, CP_UTF8), kCodePage, &lossy);
  if (lossy) {
    std::fprintf(stderr, "cannot convert fixture text to CP932\n");
    std::abort();
  }
  return out;
}

std::string utf8(std::string_view bytesIn) {
  std::string out;
  std::size_t i = 0;
  while (i < bytesIn.size()) {
    const unsigned char c = static_cast<unsigned char>(bytesIn[i]);
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    // A lead byte that ends the text has no partner and is tried alone.
    const std::size_t n = lead && i + 1 < bytesIn.size() ? 2 : 1;
    const std::string_view piece = bytesIn.substr(i, n);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (decodes(piece)) {
      out += narrow(widen(piece, kCodePage), CP_UTF8);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
      // Only the first byte is given up; the next is read afresh. If 82 0A does not decode, the
      // result is \x82 and then a real newline.
      i += 1;
      continue;
    }
    i += n;
  }
  return out;
}

// Goes through a wide string, so the name is read in kCodePage whatever the process's own narrow
// encoding is.
std::filesystem::path fs_path(const std::string& name) {
  return std::filesystem::path(widen(name, kCodePage));
}

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0) std::abort();
  // Shared by all TempDirs of the process and raised on each attempt, so a name already taken is
  // not tried again. The process id keeps parallel test programs apart.
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstringstream name;
    name << base << L"lumarin-test-" << GetCurrentProcessId() << L"-" << serial++;
    if (CreateDirectoryW(name.str().c_str(), nullptr)) {
      path_ = narrow(name.str(), kCodePage);
      return;
    }
  }
  std::abort();
}

bool TempDir::exists(const std::string& name) const {
  return GetFileAttributesW(fs_path(file(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

RunResult run_lumarin_exe(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::wstring> wide;
  for (const std::string& arg : args) wide.push_back(widen(arg, kCodePage));
  return run_lumarin_wide(wide, options);
}

// Three threads serve the child's pipes while this one waits for its exit. A child that cannot be
// started gives status 127 and no output.
RunResult run_lumarin_wide(const std::vector<std::wstring>& args, const RunOptions& options) {
  const std::wstring exe = widen(options.exe.empty() ? lumarin_exe() : options.exe, kCodePage);
  std::wstring commandLine = quoted(exe);
  for (const std::wstring& arg : args) commandLine += L" " + quoted(arg);

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite, inRead, inWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !CreatePipe(&errRead, &errWrite, &inherit, 0) ||
      !CreatePipe(&inRead, &inWrite, &inherit, 0)) {
    std::abort();
  }
  // The child must not inherit our ends: holding a copy of inWrite, it would never see the end of
  // its own input.
  for (HANDLE ours : {outRead, errRead, inWrite})
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process = {};
  std::wstring env = environment(options.env);
  const std::wstring cwd = widen(options.cwd, kCodePage);
  // No console: the run never reads the developer's keyboard.
  const BOOL started =
      CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
                     options.cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  // Our copies of the child's ends must go, or the readers would wait for ever on a pipe that
  // still has a writer.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  CloseHandle(inRead);
  RunResult result;
  if (!started) {
    // No thread has started yet to close these, so it is done here.
    CloseHandle(outRead);
    CloseHandle(errRead);
    CloseHandle(inWrite);
    result.status = 127;
    return result;
  }
  // The readers start before the wait: a child that fills a pipe nobody empties would block until
  // the timeout. `result` is theirs until the joins.
  std::thread outReader(drain, outRead, &result.rawOut);
  std::thread errReader(drain, errRead, &result.err);
  std::thread feeder([&] {
    std::size_t fed = 0;
    while (fed < options.stdinBytes.size()) {
      DWORD put = 0;
      const DWORD want = static_cast<DWORD>(options.stdinBytes.size() - fed);
      // A child may exit without reading its input; the write then fails and feeding just stops.
      // Closing the handle afterwards is what gives the child its end of input.
      if (!WriteFile(inWrite, options.stdinBytes.data() + fed, want, &put, nullptr)) break;
      fed += put;
    }
    CloseHandle(inWrite);
  });
  if (WaitForSingleObject(process.hProcess, kChildTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 124);
    // TerminateProcess only starts the ending; without this wait the exit code could still read as
    // that of a running process. A timed-out run reports 124.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  feeder.join();
  outReader.join();
  errReader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  result.status = static_cast<int>(code);
  // rawOut keeps the bytes as written, for tests that check line ends; of the error text only the
  // converted form is kept.
  result.out = without_cr_lf(result.rawOut);
  result.err = without_cr_lf(result.err);
  return result;
}

void set_env(const char* name, const char* value) {
  // The C library's copy, which getenv reads; "" removes the variable.
  _putenv_s(name, value == nullptr ? "" : value);
}

bool tools_required() {
  return false;
}

std::string find_program(const std::string& name) {
  wchar_t found[MAX_PATH + 1];
  const std::wstring wide = widen(name, kCodePage);
  // .exe is added only when `name` has no extension; the null path means the system's usual
  // search, PATH included.
  if (SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH + 1, found, nullptr) == 0) return "";
  return narrow(found, kCodePage);
}
