#include "host/charconv.h"

#include <windows.h>

#include <string>

namespace {

constexpr UINT kCodePage932 = 932;

}  // namespace

// The system's own table is always there.
bool charconv_open() {
  return true;
}

std::size_t charconv_char(const unsigned char* bytes, std::size_t length, unsigned char* out) {
  wchar_t wide[2];
  // Without MB_ERR_INVALID_CHARS an unmapped pair would come back as a default character.
  const int units =
      MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                          static_cast<int>(length), wide, 2);
  if (units != 1) return 0;
  char utf8[kMaxUtf8Char];
  const int written = WideCharToMultiByte(CP_UTF8, 0, wide, 1, utf8, static_cast<int>(kMaxUtf8Char),
                                          nullptr, nullptr);
  if (written <= 0) return 0;
  for (int i = 0; i < written; ++i) out[i] = static_cast<unsigned char>(utf8[i]);
  return static_cast<std::size_t>(written);
}

std::size_t charconv_cp932_char(const unsigned char* utf8, std::size_t length, unsigned char* out) {
  wchar_t wide[2];
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(utf8),
                          static_cast<int>(length), wide, 2);
  if (units <= 0) return 0;
  char converted[4];
  BOOL lost = FALSE;
  // Without WC_NO_BEST_FIT_CHARS a character would come back as one that only looks alike.
  const int written = WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide, units,
                                          converted, sizeof converted, nullptr, &lost);
  if (written <= 0 || written > 2 || lost) return 0;
  for (int i = 0; i < written; ++i) out[i] = static_cast<unsigned char>(converted[i]);
  return static_cast<std::size_t>(written);
}

void charconv_close() {}

// Names come from the UTF-16 command line already in their code page 932 form.
bool charconv_locale_is_utf8() {
  return false;
}

bool charconv_to_cp932(std::string_view text, std::string& out) {
  if (text.empty()) {
    out.clear();
    return true;
  }
  const int size = static_cast<int>(text.size());
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (units <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), units);
  BOOL lost = FALSE;
  const int wanted = WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide.data(), units,
                                         nullptr, 0, nullptr, &lost);
  if (wanted <= 0 || lost) return false;
  std::string converted(static_cast<std::size_t>(wanted), '\0');
  WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide.data(), units, converted.data(),
                      wanted, nullptr, &lost);
  if (lost) return false;
  out = converted;
  return true;
}

// Names come from the UTF-16 command line in their code page 932 form already.
bool charconv_outside_to_cp932(std::string_view, std::string&) {
  return false;
}
