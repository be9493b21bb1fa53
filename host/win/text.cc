/*
 * Converts text between UTF-16 and code page 932, calling the system once to measure and once to
 * fill. Names also have a process-wide map from narrow to UTF-16 form, which win_remember_name
 * fills and win_wide_name consults before it decodes any bytes.
 */
#include <windows.h>

#include <map>
#include <string>

#include "host/win/win32.h"

// file_open_read sets this and keyboard_open tests it, so it takes effect only if the data file is
// opened first.
volatile LONG winConsoleIsData = 0;

namespace {

// Names from the command line, by their code page 932 form.
std::map<std::string, std::wstring>& remembered() {
  static std::map<std::string, std::wstring> names;
  return names;
}

std::wstring from_code_page(const char* bytes, std::size_t length, DWORD flags) {
  // The system call treats a length of 0 as an error, so empty text is answered here.
  if (length == 0) return L"";
  const int size = static_cast<int>(length);
  const int wanted = MultiByteToWideChar(kCodePage, flags, bytes, size, nullptr, 0);
  if (wanted <= 0) return L"";
  std::wstring text(static_cast<std::size_t>(wanted), L'\0');
  MultiByteToWideChar(kCodePage, flags, bytes, size, text.data(), wanted);
  return text;
}

}  // namespace

std::string win_narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return "";
  const int size = static_cast<int>(length);
  const int wanted =
      WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, text, size, nullptr, 0, "?", nullptr);
  if (wanted <= 0) return "";
  std::string out(static_cast<std::size_t>(wanted), '\0');
  WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, text, size, out.data(), wanted, "?",
                      nullptr);
  return out;
}

std::string win_narrow(const std::wstring& text) {
  return win_narrow(text.data(), text.size());
}

void win_remember_name(const std::string& narrow, const std::wstring& wide) {
  // Two names with the same narrow form: the first is kept; a wrong pick can only
  // name an input, which the same-file refusal then catches.
  remembered().emplace(narrow, wide);
}

std::wstring win_wide_name(const std::string& name) {
  auto found = remembered().find(name);
  if (found != remembered().end()) return found->second;
  // The strict reading fails on invalid bytes and gives an empty string; the second, lenient one
  // then still yields a name.
  std::wstring wide = from_code_page(name.data(), name.size(), MB_ERR_INVALID_CHARS);
  if (wide.empty() && !name.empty()) wide = from_code_page(name.data(), name.size(), 0);
  return wide;
}

std::wstring win_wide_text(const char* bytes, std::size_t length) {
  return from_code_page(bytes, length, 0);
}
