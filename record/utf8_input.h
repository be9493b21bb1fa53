// The data file's lines in Shift-JIS, whatever the file was saved in. A data file in UTF-8
// is converted to code page 932 as it is read, before anything else sees its bytes, so
// that the layout, /d and the exports work on it unchanged.
//
// Which it is, under Settings.from: with kFromAuto, UTF-8 when the data (as the text mode
// delivers it) begins with a byte order mark, which is skipped, or when the kDetectWindow
// bytes from its first byte above 0x7F are UTF-8 (utf8_window_is_utf8); Shift-JIS
// otherwise. Before that byte all is ASCII, the same in both, and goes as it is. The
// window is read ahead, standard input too, until it is full or the data ends.
#pragma once

#include <cstddef>
#include <string>

#include "bufio/BUFIO.h"

inline constexpr std::size_t kDetectWindow = 4096;  // bytes from the first one above 0x7F

// Starts a data file afresh, under the current Settings.from.
void input_reset();
// bufio_gets for the data file: the next line, in code page 932 when the file is UTF-8.
// False at the end of the data and when an abort cut a wait short, as bufio_gets.
bool input_gets(LineStore& line, BufioHandle handle);
// True once the data is known to be read as UTF-8.
bool input_is_utf8();

// True when [bytes, bytes + length) is valid UTF-8 by RFC 3629 and holds at least one
// whole sequence of three or four bytes. A sequence cut by the end is valid when the
// bytes present begin one (E0 A0 does, E0 80 does not), but is no whole sequence.
bool utf8_window_is_utf8(const unsigned char* bytes, std::size_t length);
// Appends the code page 932 form of the UTF-8 [bytes, bytes + length) to `out`: each
// character by the table of extra forms, else as the platform converts it; one without a
// form, and each byte that is part of no valid sequence, becomes 0x81 0xAC (the geta
// mark). Returns how many became the geta mark.
std::size_t utf8_to_cp932(const unsigned char* bytes, std::size_t length, std::string& out);
