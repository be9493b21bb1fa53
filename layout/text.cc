#include "layout/text.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset/controls.h"
#include "charset/devchar.h"
#include "host/simd.h"
#include "host/sjis.h"
#include "layout/char_scan.h"
#include "layout/plain_run.h"
#include "layout/state.h"
#include "record/items.h"
#include "record/settings.h"
#include "record/tags.h"

LayoutState Layout;

namespace {

constexpr Cursor kTabColumns = 8;           // display columns between tab stops
constexpr Cursor kContinuationIndent = 16;  // display columns under the value after a TAB
constexpr Cursor kContinuationTabs = (kContinuationIndent + kTabColumns - 1) / kTabColumns;
constexpr Cursor kWrapAlways = 2;  // display columns before the margin where everything wraps
// kWrapStart, where wrapping begins, is in text.h for before_wrap.

constexpr Cursor kMemoPrefixBytes = static_cast<Cursor>(sizeof kMemoPrefix);

// Values longer than this are left to the loop: they are seldom plain and short.
constexpr Cursor kShortValue = 32;
constexpr Cursor kAsciiBlock = 16;

// The offset of the first of the 16 bytes at `p` that is no plain one-byte character (a
// control byte, a quote, a byte from 0x80 on), or 16.
Cursor first_non_ascii_of_16(const unsigned char* p) {
#if LUMARIN_SSE2
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // As signed bytes, those from 0x80 on are below 0x20 too.
  const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kQuote))));
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
  return mask == 0 ? kAsciiBlock : std::countr_zero(mask);
#else
  Cursor i = 0;
  while (i < kAsciiBlock && p[i] >= 0x20 && p[i] < 0x80 && p[i] != kQuote) ++i;
  return i;
#endif
}

void append_blanks(Cursor& outIndex, Cursor columns, bool useSpaces) {
  if (columns <= 0) return;
  if (useSpaces) {
    out_fill(outIndex, ' ', columns);
  } else {
    out_fill(outIndex, kTab, (columns + kTabColumns - 1) / kTabColumns);
  }
}

// The indentation to an item's column: column - 1 tab stops of 8.
inline Cursor column_indent(int32_t column, Cursor& outIndex, bool useSpaces) {
  const Cursor written = column > 1 ? kTabColumns * (static_cast<Cursor>(column) - 1) : 0;
  append_blanks(outIndex, written, useSpaces);
  return written;
}

// The TAB look-ahead from `pos` on, `stop` being its last answer: a stop beyond `pos` is
// still the first one after it, since the loop has not passed it. Out of line: most
// lines are not continued after a TAB.
[[gnu::noinline]] Cursor stop_after(Cursor pos, Cursor stop) {
  return stop > pos ? stop : next_stop(pos + 1);
}

// indent_to_column with the look-ahead's last answer kept in `stop`: every wrap of a long
// field after a TAB would otherwise scan the rest of the field again. After a TAB the
// line goes on under the value, unless the next TAB of the field moves the text out again.
inline Cursor indent_line(int32_t column, Cursor& outIndex, int afterTab, Cursor pos, Cursor& stop,
                          bool useSpaces) {
  const Cursor written = column_indent(column, outIndex, useSpaces);
  if (afterTab != 1) return written;
  if (stop <= pos) stop = stop_after(pos, stop);
  if (stop < line_end() && LineBuffer.bytes[static_cast<std::size_t>(stop)] == kTab) {
    return written;
  }
  append_blanks(outIndex, kContinuationIndent, useSpaces);
  return written + kContinuationIndent;
}

bool is_no_break(const unsigned char* line, Cursor pos, Cursor lineLength) {
  const unsigned char c = line[pos];
  if (c == 0xA1 || c == 0xA4 || c == 0xDE || c == 0xDF) return true;  // ｡ ､ ﾞ ﾟ
  return c == 0x81 && pos + 1 < lineLength &&
         (line[pos + 1] == 0x41 || line[pos + 1] == 0x42);  // 、 。
}

// A field that begins with "MEM1:" (A-Z folded) is written without it, in every mode.
void skip_mem_prefix(Cursor& pos, Cursor lineLength) {
  if (pos >= 0 && lineLength - pos >= kMemoPrefixBytes &&
      equal_caseblind(LineBuffer.bytes.data() + pos, kMemoPrefix, sizeof kMemoPrefix)) {
    pos += kMemoPrefixBytes;
  }
}

// One field's layout as it goes.
struct FieldLayout {
  Cursor lineLength;  // nothing at or past it is field text
  Cursor runLimit;    // a run stops before it: the line's end, or the store's last byte
  Cursor wrapStart;   // from this width on a line wraps, except before a no-break character
  Cursor wrapAlways;  // from this width on every character wraps
  int32_t column;     // the item's column; in data-format mode its item index
  bool dataFormat;
  bool useSpaces;
  Cursor width = 0;       // display columns on the output line
  Cursor stop = -1;       // the TAB look-ahead's last answer (see indent_line)
  int afterTab = 0;       // 1 once the field has shown a TAB (normal mode)
  RunWindow window = {};  // the plain-run scanner's classification of the field so far
  // The in-field line break whose continuation indent was written on a guess (see
  // guesses), -1 for none; the write index before its line feed; where the last line's
  // continuation blanks begin in OutBuffer; whether a wrap came after the line break.
  Cursor guessAt = -1;
  Cursor guessOut = -1;
  Cursor guessBlanks = -1;
  bool guessWrapped = false;
};

// The mode as a field's loop knows it: fixed in the normal mode's own loop, read from the
// field's state in the other.
enum class Mode { kAny, kNormal };
template <Mode kMode>
bool data_format(const FieldLayout& f) {
  return kMode == Mode::kAny && f.dataFormat;
}

// How plain runs are found: not at all (every character takes the rules), by the 64-byte
// windows, or by the exception blocks. Chosen once per field, not at every run.
enum class RunScan { kNone, kWindows, kBlocks };

// Plain characters that start below the wrap threshold go out as one run. Every
// character of the run starts below the threshold; its width grows with its bytes, so
// the threshold is a bound on the position (before `pos` once the width is past it).
template <RunScan kScan, Mode kMode>
void copy_plain_run(FieldLayout& f, Cursor& pos, Cursor& outIndex) {
  const Cursor room = data_format<kMode>(f) ? f.lineLength : pos + (f.wrapStart - f.width);
  const Cursor runEnd = std::min(f.runLimit, room);
  if (runEnd <= pos) return;  // at the wrap threshold: no call for an empty run
  const unsigned char* line = LineBuffer.bytes.data();
  const Cursor run = kScan == RunScan::kBlocks
                         ? plain_run_end_blocks(line, pos, runEnd, f.lineLength)
                         : plain_run_end(line, pos, runEnd, f.lineLength, f.window);
  if (run <= pos) return;  // never before `pos`; so tested, the copy's count test folds away
  out_append_line(outIndex, pos, run - pos);
  f.width += run - pos;
  pos = run;
}

// TAB: copied in data-format mode; otherwise on to the tab stop 8 x (column + 1), in
// spaces, or in TABs after the width falls back to its multiple of 8.
template <Mode kMode>
[[gnu::always_inline]] inline void expand_tab(FieldLayout& f, Cursor& outIndex) {
  if (data_format<kMode>(f)) {
    out_append(outIndex, kTab);
    ++f.width;
    return;
  }
  f.afterTab = 1;
  const Cursor target = kTabColumns * (static_cast<Cursor>(f.column) + 1);
  if (f.useSpaces) {
    out_fill(outIndex, ' ', target - f.width);
    f.width = std::max(f.width, target);
  } else {
    f.width = f.width / kTabColumns * kTabColumns;
    if (f.width >= target) return;
    const Cursor tabs = (target - f.width + kTabColumns - 1) / kTabColumns;
    out_fill(outIndex, kTab, tabs);
    f.width += tabs * kTabColumns;
  }
}

// The continuation indent after a TAB as a guess instead of the look-ahead: the loop
// meets the stop that the look-ahead would find (every TAB, line break, field end and
// NUL stops a run), and only a TAB there says the indent was wrong. Until then every wrap
// takes the indent too. Of the windows' loop in the normal mode only: most lines after a
// TAB end before another, and the rest mostly before a wrap, where taking the blanks out
// again is all it costs.
template <RunScan kScan, Mode kMode>
constexpr bool guesses() {
  return kScan == RunScan::kWindows && kMode == Mode::kNormal;
}

// The indentation of a line while a guess stands: the column's, then the continuation.
inline void indent_guessed(FieldLayout& f, Cursor& outIndex) {
  const Cursor written = column_indent(f.column, outIndex, f.useSpaces);
  f.guessBlanks = outIndex + 1;
  append_blanks(outIndex, kContinuationIndent, f.useSpaces);
  f.width = written + kContinuationIndent;
}

// The guess was wrong: the stop at `stop` is a TAB. Without a wrap since the line break
// the widths were too large by the indent and decided nothing (a smaller width never
// wraps where a larger one did not): the blanks come out. Otherwise the layout goes back
// to the line break, which now knows its stop. Returns where the loop goes on from.
inline Cursor undo_guess(FieldLayout& f, Cursor& outIndex, Cursor stop) {
  const Cursor at = f.guessAt;
  f.guessAt = -1;
  f.stop = stop;
  if (!f.guessWrapped) {
    out_remove(outIndex, f.guessBlanks, f.useSpaces ? kContinuationIndent : kContinuationTabs);
    f.width -= kContinuationIndent;
    return stop;
  }
  outIndex = f.guessOut;
  f.window = RunWindow{.wide = f.window.wide};  // the line may have been converted since
  return at;
}

// In-field line break: a new line that begins with the item's tag in data-format mode,
// or else with the indentation (under the value once the field has shown a TAB).
template <RunScan kScan, Mode kMode>
[[gnu::always_inline]] inline void break_in_field(FieldLayout& f, Cursor& outIndex, Cursor pos) {
  if constexpr (guesses<kScan, kMode>()) {
    f.guessAt = -1;  // a line break stops the look-ahead: a guess before it was right
    if (f.afterTab == 1 && f.stop <= pos) {
      f.guessAt = pos;
      f.guessOut = outIndex;
      f.guessWrapped = false;
      out_newline(outIndex);
      indent_guessed(f, outIndex);
      return;
    }
  }
  out_newline(outIndex);
  if (data_format<kMode>(f)) {
    put_tag(outIndex, f.column);
    f.width = 0;
  } else {
    f.width = indent_line(f.column, outIndex, f.afterTab, pos, f.stop, f.useSpaces);
  }
}

// Any other byte: a new line first when the width has reached the wrap threshold (in the
// two columns before the margin only for a character that may not start a line), then the
// byte, and a lead byte's trail with it so that a character is never split. A lead byte
// with no byte left in the line goes out alone.
template <RunScan kScan, Mode kMode>
[[gnu::always_inline]] inline void put_char(FieldLayout& f, Cursor& pos, Cursor& outIndex,
                                            unsigned char c) {
  const unsigned char* line = LineBuffer.bytes.data();
  if (!data_format<kMode>(f) && f.width >= f.wrapStart &&
      (f.width >= f.wrapAlways || !is_no_break(line, pos, f.lineLength))) {
    out_newline(outIndex);
    if (guesses<kScan, kMode>() && f.guessAt >= 0) {
      f.guessWrapped = true;
      indent_guessed(f, outIndex);
    } else {
      f.width = indent_line(f.column, outIndex, f.afterTab, pos, f.stop, f.useSpaces);
    }
  }
  if (is_lead_byte(c) && pos + 1 < f.lineLength) {
    out_append(outIndex, line + pos, 2);
    ++pos;
    f.width += 2;
    return;
  }
  // A line feed here is the line's own, in a field that runs to the line's end: it goes
  // out as the text file stores a line end.
  if (c == '\n') {
    out_newline(outIndex);
  } else {
    out_append(outIndex, c);
  }
  ++f.width;
}

// The field's characters from `pos` to its end (a guess may still stand there).
template <RunScan kScan, Mode kMode>
[[gnu::always_inline]] inline void lay_out_chars(FieldLayout& f, Cursor& pos, Cursor& outIndex) {
  const unsigned char* line = LineBuffer.bytes.data();
  for (; pos < f.lineLength; ++pos) {
    // Whatever needs a rule stops the run and takes the rules below, which convert again
    // harmlessly (a converted code converts to itself).
    if constexpr (kScan != RunScan::kNone) copy_plain_run<kScan, kMode>(f, pos, outIndex);
    if (pos >= f.lineLength) break;

    unsigned char c = line[pos];
    if (c == kLineBreak) {
      break_in_field<kScan, kMode>(f, outIndex, pos);
      continue;
    }
    if constexpr (kScan == RunScan::kWindows) {
      // At the wrap threshold: no code to convert, no control byte to dispatch on.
      if (window_says_plain(f.window, pos)) {
        put_char<kScan, kMode>(f, pos, outIndex, c);
        continue;
      }
    }
    if (c == kQuote && at_field_end(pos)) {
      if constexpr (guesses<kScan, kMode>()) f.guessAt = -1;  // the look-ahead stops here too
      break;
    }
    if (is_lead_byte(c)) {
      map_device_char(pos);
      c = line[pos];
    }
    if (guesses<kScan, kMode>() && f.guessAt >= 0 && (c == kTab || c == 0)) {
      if (c == 0) {
        f.guessAt = -1;  // a NUL stops the look-ahead too
      } else if (const Cursor back = undo_guess(f, outIndex, pos); back < pos) {
        pos = back;
        break_in_field<kScan, kMode>(f, outIndex, pos);
        continue;
      }
    }
    if (c == kTab) {
      expand_tab<kMode>(f, outIndex);
    } else if (c == kFormFeed || c == kRecordMark) {
      // dropped
    } else {
      put_char<kScan, kMode>(f, pos, outIndex, c);
    }
  }
}

// A guess that stands where the field ends at its length: the look-ahead goes on past it.
// Returns the line break to lay out again from, or -1.
inline Cursor settle_guess(FieldLayout& f, Cursor& outIndex) {
  const Cursor stop = next_stop(f.guessAt + 1);
  if (stop >= line_end() || LineBuffer.bytes[static_cast<std::size_t>(stop)] != kTab) {
    f.guessAt = -1;
    return -1;
  }
  const Cursor back = undo_guess(f, outIndex, stop);
  return back < stop ? back : -1;
}

// The field's characters, laid out again from a line break whose guess the field's end
// proved wrong.
template <RunScan kScan, Mode kMode>
[[gnu::always_inline]] inline void lay_out_field(FieldLayout& f, Cursor& pos, Cursor& outIndex) {
  for (;;) {
    lay_out_chars<kScan, kMode>(f, pos, outIndex);
    if (!guesses<kScan, kMode>() || f.guessAt < 0) return;
    const Cursor back = settle_guess(f, outIndex);
    if (back < 0) return;
    pos = back;
    break_in_field<kScan, kMode>(f, outIndex, pos);
    ++pos;
  }
}

// The same, with the mode fixed in the code: the loop of the normal mode carries nothing
// of the data-format copy, and has the registers to itself. It works on copies of the
// cursors and of the field's state: every byte stored into OutBuffer may alias what a
// reference reaches, and would have them loaded again.
template <RunScan kScan, Mode kMode>
[[gnu::noinline]] void lay_out_field_in_mode(FieldLayout& f, Cursor& pos, Cursor& outIndex) {
  Cursor at = pos;
  Cursor written = outIndex;
  FieldLayout field = f;
  lay_out_field<kScan, kMode>(field, at, written);
  pos = at;
  outIndex = written;
}

template <RunScan kScan>
[[gnu::always_inline]] inline void lay_out_field_in_mode(FieldLayout& f, Cursor& pos,
                                                         Cursor& outIndex) {
  if (f.dataFormat) {
    lay_out_field<kScan, Mode::kAny>(f, pos, outIndex);
  } else {
    lay_out_field_in_mode<kScan, Mode::kNormal>(f, pos, outIndex);
  }
}

}  // namespace

void put_tag(Cursor& outIndex, int32_t item) {
  if (item >= 0 && item < kMaxItems) {
    // A row holds kMaxTagBytes + 1 bytes: at least 16 may be read.
    static_assert(kMaxTagBytes >= 16);
    out_append_text(outIndex, ItemList.tags[item], kMaxTagBytes);
  }
  out_append(outIndex, ':');
}

Cursor indent_to_column(int32_t column, Cursor& outIndex, int afterTab, Cursor pos) {
  Cursor stop = -1;
  return indent_line(column, outIndex, afterTab, pos, stop, Settings.useSpaces != 0);
}

void format_text(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength, int typed) {
  FieldLayout f;
  // Nothing at or past the stored line is field text, whatever the caller says.
  f.lineLength = std::min(lineLength, line_end());
  // The run reads one byte ahead: it stays before the store's last byte.
  f.runLimit = std::min(lineLength, static_cast<Cursor>(LineBuffer.bytes.size()) - 1);
  f.wrapStart = Settings.margin - kWrapStart;
  f.wrapAlways = Settings.margin - kWrapAlways;
  f.column = column;
  f.dataFormat = Settings.dataFormat != 0;
  f.useSpaces = Settings.useSpaces != 0;
  f.window.wide = Layout.wideWindows && simd_has_wide_vectors();
  if (typed == 0 && !f.dataFormat) {
    f.width = indent_line(column, outIndex, 0, pos, f.stop, f.useSpaces);
  }

  skip_mem_prefix(pos, f.lineLength);

  // The loop works on copies of the cursors: every byte stored into OutBuffer may alias
  // what a reference reaches, and would have them loaded again.
  Cursor at = pos;
  Cursor written = outIndex;
  if (!Layout.plainRuns) {
    lay_out_field_in_mode<RunScan::kNone>(f, at, written);
  } else if (Layout.blockScan) {
    lay_out_field_in_mode<RunScan::kBlocks>(f, at, written);
  } else {
    lay_out_field_in_mode<RunScan::kWindows>(f, at, written);
  }
  pos = at;
  outIndex = written;

  if (typed != 0) return;
  out_trim(outIndex);
  out_newline(outIndex);
}

Cursor indent_own_line(int32_t column, Cursor& outIndex) {
  return column_indent(column, outIndex, Settings.useSpaces != 0);
}

Cursor plain_value_end(Cursor pos, Cursor lineLength) {
  // Nothing at or past the stored line is field text, as format_text has it.
  const Cursor length = std::min(lineLength, line_end());
  if (pos < 0 || pos >= length) return -1;
  const unsigned char* line = LineBuffer.bytes.data();
  // A value that may begin with "MEM1:" is format_text's to shorten.
  if (ascii_lower(line[pos]) == 'm') return -1;
  // A run stops before the store's last byte, which it reads as the next one.
  const Cursor storeEnd = static_cast<Cursor>(LineBuffer.bytes.size()) - 1;
  const Cursor limit = std::min({length, pos + kShortValue, storeEnd});
  // Digits, numbers and codes are one-byte characters only: a quick look at the first 16
  // bytes settles them.
  if (pos + kAsciiBlock <= storeEnd) {
    const Cursor stop = pos + first_non_ascii_of_16(line + pos);
    if (stop < limit && line[stop] == kQuote) return at_field_end(stop) ? stop : -1;
  }
  // Any other value is looked through for its end first, which leaves out a long memo at
  // little cost, and then for the bytes that need a rule.
  const Cursor end = find_field_end(pos, limit);
  if (end >= limit) return -1;
  static_assert(kShortValue <= 32);
  if (pos + 32 <= storeEnd) {
    const bool wide = Layout.wideWindows && simd_has_wide_vectors();
    return first_rule_of_32(line, pos, length, wide) == end - pos ? end : -1;
  }
  return plain_run_end_blocks(line, pos, end, length) == end ? end : -1;
}

// The value is looked at before anything is written: most values that are not short and
// plain are long.
void format_text_field(Cursor& pos, Cursor& outIndex, int32_t column, Cursor lineLength) {
  const Cursor end = Settings.dataFormat != 0 ? -1 : plain_value_end(pos, lineLength);
  if (end >= 0) {
    const Cursor before = outIndex;
    const Cursor width = indent_own_line(column, outIndex);
    if (before_wrap(end - pos, width)) {
      out_append_line(outIndex, pos, end - pos);
      // A trail byte is never a blank: only a last byte up to 0x20 leaves anything to trim.
      if (end == pos || LineBuffer.bytes[static_cast<std::size_t>(end - 1)] <= 0x20) {
        out_trim(outIndex);
      }
      out_newline(outIndex);
      pos = end;
      return;
    }
    outIndex = before;
  }
  format_text(pos, outIndex, column, lineLength, 0);
}
