// What the Windows host files share: names between UTF-16 and code page 932, and the
// state that the keyboard and the console events share. Not for use outside host/win/.
#pragma once

#include <windows.h>

#include <string>

#include "host/file.h"

// Code page 932 (Shift-JIS), the program's own text.
inline constexpr UINT kCodePage = 932;

// `text` in code page 932. A character that it lacks becomes '?', never a look-alike.
std::string win_narrow(const wchar_t* text, std::size_t length);
std::string win_narrow(const std::wstring& text);
// The UTF-16 form of a name: the one it came with on the command line, or its reading
// as code page 932.
std::wstring win_wide_name(const std::string& name);
// Notes the UTF-16 form that `narrow` stands for.
void win_remember_name(const std::string& narrow, const std::wstring& wide);
// Code page 932 bytes as UTF-16, for the console; a byte that does not decode is '?'.
std::wstring win_wide_text(const char* bytes, std::size_t length);

// The identity of an open disk file; unknown for a console, pipe or device.
FileIdentity win_identity(HANDLE handle);

// True once a console was opened as a data or item file: its lines are data, so the
// keyboard is not polled.
extern volatile LONG winConsoleIsData;
