#include "layout/typed.h"

#include <cstddef>

#include "charset/controls.h"
#include "host/sjis.h"
#include "layout/text.h"
#include "record/line.h"
#include "record/settings.h"
#include "record/tags.h"

namespace {

// Field layouts: YYYYMMDD, or YYYYMMDDHHMM with the time at offset 8.
constexpr Cursor kDateBytes = 8;       // bytes of a date
constexpr Cursor kDateTimeBytes = 12;  // bytes of a date and time
constexpr Cursor kTimeOffset = 8;      // offset of the first hour digit
constexpr Cursor kTimeBytes = 4;       // bytes of a time

constexpr unsigned char kBlank = 0x20;
constexpr unsigned char kOpenBracket = 0x5B;    // [
constexpr unsigned char kCloseBracket = 0x5D;   // ]
constexpr unsigned char kDateSeparator = 0x2F;  // /
constexpr unsigned char kTimeSeparator = 0x3A;  // :

// Marks, as Shift-JIS bytes.
constexpr unsigned char kBornMark[] = {0x90, 0xB6};                         // 生
constexpr unsigned char kUntilMark[] = {0x96, 0x98};                        // 迄
constexpr unsigned char kDoneMark[] = {0x8D, 0xCF};                         // 済
constexpr unsigned char kRangePrefix[] = {0x81, 0x60};                      // ～
constexpr unsigned char kAlarmPrefix[] = {kBlank, kBlank, 0x81, 0xF4};      // two blanks, ♪
constexpr unsigned char kZipMark[] = {0x81, 0xA7};                          // 〒
constexpr unsigned char kSecretLabel[] = {0x5B, 0x94, 0xE9, 0x5D};          // [秘]
constexpr unsigned char kFaxLabel[] = {0x5B, 0x46, 0x41, 0x58, 0x5D};       // [FAX]
constexpr unsigned char kJoinedPrefix[] = {kBlank, kBlank};                 // before a joined part
constexpr unsigned char kBracketPrefix[] = {kBlank, kBlank, kOpenBracket};  // priority, reading
constexpr unsigned char kCheckPrefix[] = {kBlank, kOpenBracket};            // check labels

constexpr unsigned char kUrgentMark[] = {0x8B, 0xD9, 0x8B, 0x7D};  // 緊急, code "0"
constexpr unsigned char kRankAMark[] = {0x82, 0x60};               // Ａ, code "1"
constexpr unsigned char kRankBMark[] = {0x82, 0x61};               // Ｂ, code "2"
constexpr unsigned char kRankCMark[] = {0x82, 0x62};               // Ｃ, code "3"
constexpr unsigned char kOtherMark[] = {0x81, 0x49};               // ！, any other code

constexpr unsigned char kCheck1Label[] = {0x8F, 0x8B};  // 暑
constexpr unsigned char kCheck2Label[] = {0x94, 0x4E};  // 年
constexpr unsigned char kCheck3Label[] = {0x92, 0x86};  // 中
constexpr unsigned char kCheck4Label[] = {0x8D, 0xCE};  // 歳

// One bounds check for the whole mark, not one a byte.
template <std::size_t N>
void append_bytes(Cursor& outIndex, const unsigned char (&text)[N]) {
  out_append(outIndex, text, static_cast<Cursor>(N));
}

// The text of a date or time whose bytes end at `after`: only one that reaches the line's
// end can hold the line's line feed, which goes out as a line end.
template <std::size_t N>
void append_field_text(Cursor& outIndex, const unsigned char (&text)[N], Cursor after) {
  if (after < line_end()) {
    out_append(outIndex, text, static_cast<Cursor>(N));
  } else {
    out_append_field_bytes(outIndex, text, static_cast<Cursor>(N));
  }
}

unsigned char line_byte(Cursor pos) {
  return LineBuffer.bytes[static_cast<std::size_t>(pos)];
}

bool is_digit(unsigned char byte) {
  return byte >= '0' && byte <= '9';
}

// Where the field that starts at `pos` ends: its closing quote, or the line's length.
// The fixed-offset reads below stay before it, so a short field never reaches into the
// next one and nothing at or past the line's length is read.
Cursor field_end(Cursor pos, Cursor lineLength) {
  return find_field_end(pos, lineLength);
}

bool has_date(Cursor pos, Cursor end) {
  if (end - pos < kDateBytes) return false;
  const unsigned char first = line_byte(pos);
  return first == '1' || first == '2';
}

bool has_time(Cursor pos, Cursor end) {
  return end - pos >= kDateTimeBytes && is_digit(line_byte(pos + kTimeOffset));
}

// What an own-line date formatter writes behind the date.
enum DateSuffix { kSuffixNone, kSuffixBorn, kSuffixUntil, kSuffixTime };

void own_line_date(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength,
                   DateSuffix suffix) {
  const Cursor start = pos;
  const Cursor end = field_end(pos, lineLength);
  indent_own_line(column, outIndex);
  if (has_date(start, end)) {
    put_date(pos, outIndex);
    if (suffix == kSuffixBorn) append_bytes(outIndex, kBornMark);
    if (suffix == kSuffixUntil) append_bytes(outIndex, kUntilMark);
    if (suffix == kSuffixTime && has_time(start, end)) {
      out_append(outIndex, kBlank);
      put_time(pos, outIndex);
    }
  }
  pos = end;
  out_newline(outIndex);
}

// Joined to the previous line: only the time part of a date and time is written.
template <std::size_t N>
void joined_time(Cursor& pos, Cursor& outIndex, Cursor lineLength,
                 const unsigned char (&prefix)[N]) {
  const Cursor end = field_end(pos, lineLength);
  out_trim(outIndex);
  if (has_time(pos, end)) {
    pos += kTimeOffset;
    append_bytes(outIndex, prefix);
    put_time(pos, outIndex);
  }
  pos = end;
  out_newline(outIndex);
}

template <std::size_t N>
void format_check(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength,
                  const unsigned char (&label)[N]) {
  out_trim(outIndex);
  append_bytes(outIndex, kCheckPrefix);
  append_bytes(outIndex, label);
  put_value_text(pos, outIndex, column, lineLength);
  out_append(outIndex, kCloseBracket);
  out_newline(outIndex);
}

}  // namespace

// The caller has made sure that the 8 (or 4) bytes lie inside the field, which may run
// to the line's end and take its line feed. The text is put together first and appended
// at once.
void put_date(Cursor& pos, Cursor& outIndex) {
  const unsigned char* d = LineBuffer.bytes.data() + pos;
  const unsigned char text[] = {d[0], d[1], d[2],           d[3], kDateSeparator,
                                d[4], d[5], kDateSeparator, d[6], d[7]};
  append_field_text(outIndex, text, pos + kDateBytes);
  pos += kDateBytes;
}

void put_time(Cursor& pos, Cursor& outIndex) {
  const unsigned char* t = LineBuffer.bytes.data() + pos;
  const unsigned char text[] = {t[0], t[1], kTimeSeparator, t[2], t[3]};
  append_field_text(outIndex, text, pos + kTimeBytes);
  pos += kTimeBytes;
}

void format_date(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  own_line_date(pos, outIndex, column, lineLength, kSuffixNone);
}

void format_birthday(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  own_line_date(pos, outIndex, column, lineLength, kSuffixBorn);
}

void format_deadline(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  own_line_date(pos, outIndex, column, lineLength, kSuffixUntil);
}

void format_start_time(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  own_line_date(pos, outIndex, column, lineLength, kSuffixTime);
}

void format_done_date(Cursor& pos, Cursor& outIndex, int32_t, Cursor lineLength) {
  const Cursor end = field_end(pos, lineLength);
  out_trim(outIndex);
  if (has_date(pos, end)) {
    append_bytes(outIndex, kJoinedPrefix);
    put_date(pos, outIndex);
    append_bytes(outIndex, kDoneMark);
  }
  pos = end;
  out_newline(outIndex);
}

void format_end_time(Cursor& pos, Cursor& outIndex, int32_t, Cursor lineLength) {
  joined_time(pos, outIndex, lineLength, kRangePrefix);
}

void format_alarm(Cursor& pos, Cursor& outIndex, int32_t, Cursor lineLength) {
  joined_time(pos, outIndex, lineLength, kAlarmPrefix);
}

void format_priority(Cursor& pos, Cursor& outIndex, int32_t, Cursor lineLength) {
  const Cursor end = field_end(pos, lineLength);
  out_trim(outIndex);
  append_bytes(outIndex, kBracketPrefix);
  // A field too short to hold a code counts as any other code.
  constexpr auto kCodeAt = static_cast<Cursor>(kPriorityCodeAt);
  const unsigned char code = end - pos > kCodeAt ? line_byte(pos + kCodeAt) : 0;
  switch (code) {
    case '0':
      append_bytes(outIndex, kUrgentMark);
      break;
    case '1':
      append_bytes(outIndex, kRankAMark);
      break;
    case '2':
      append_bytes(outIndex, kRankBMark);
      break;
    case '3':
      append_bytes(outIndex, kRankCMark);
      break;
    default:
      append_bytes(outIndex, kOtherMark);
      break;
  }
  out_append(outIndex, kCloseBracket);
  pos = end;
  out_newline(outIndex);
}

// Only a secret record writes anything: an indented empty line for every other record
// would leave a gap in the text.
void format_secret(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  const Cursor end = field_end(pos, lineLength);
  if (end > pos && line_byte(pos) == kSecretFlag) {
    indent_own_line(column, outIndex);
    append_bytes(outIndex, kSecretLabel);
    out_newline(outIndex);
  }
  pos = end;
}

void format_check1(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  format_check(pos, outIndex, column, lineLength, kCheck1Label);
}

void format_check2(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  format_check(pos, outIndex, column, lineLength, kCheck2Label);
}

void format_check3(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  format_check(pos, outIndex, column, lineLength, kCheck3Label);
}

void format_check4(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  format_check(pos, outIndex, column, lineLength, kCheck4Label);
}

void format_reading(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  out_trim(outIndex);
  append_bytes(outIndex, kBracketPrefix);
  put_value_text(pos, outIndex, column, lineLength);
  out_append(outIndex, kCloseBracket);
  out_newline(outIndex);
}

void format_zip(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  indent_own_line(column, outIndex);
  append_bytes(outIndex, kZipMark);
  put_value_text(pos, outIndex, column, lineLength);
  out_newline(outIndex);
}

void format_fax(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  indent_own_line(column, outIndex);
  append_bytes(outIndex, kFaxLabel);
  out_newline(outIndex);
  indent_own_line(column, outIndex);
  put_value_text(pos, outIndex, column, lineLength);
  out_newline(outIndex);
}

// `column` is the item index here: format_text names the item again after every in-field
// line break. The tag goes out as the item file spells it.
void format_tagged(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  put_tag(outIndex, column);
  put_value_text(pos, outIndex, column, lineLength);
  out_newline(outIndex);
}
