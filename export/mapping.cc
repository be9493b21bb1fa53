#include "export/mapping.h"

#include <cstdint>

#include "charset/state.h"
#include "export/content_line.h"
#include "host/simd.h"

namespace {

constexpr std::string_view kPrefectures[] = {
    "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県",   "福島県", "茨城県",
    "栃木県", "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県",
    "石川県", "福井県", "山梨県", "長野県", "岐阜県", "静岡県",   "愛知県", "三重県",
    "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県", "島根県",
    "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県",   "高知県", "福岡県",
    "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県",
};

constexpr std::string_view kEllipsis = "…";

// The label of CHK1 to CHK4, as the layout writes it.
constexpr std::string_view kCheckLabels[] = {"暑", "年", "中", "歳"};

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Bytes of the UTF-8 character at `at` (1 for a stray byte).
std::size_t char_length(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  for (std::size_t i = 1; i < n; ++i) {
    if (at + i >= text.size() || !is_continuation(static_cast<unsigned char>(text[at + i]))) {
      return i;
    }
  }
  return n;
}

std::size_t columns_of(std::string_view text, std::size_t at, std::size_t length) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (length == 1) return 1;
  // U+FF61 to U+FF9F, half-width katakana: EF BD A1 to EF BE 9F.
  if (length == 3 && b == 0xEF) {
    const auto b1 = static_cast<unsigned char>(text[at + 1]);
    const auto b2 = static_cast<unsigned char>(text[at + 2]);
    if ((b1 == 0xBD && b2 >= 0xA1) || b1 == 0xBE) return 1;
  }
  return 2;
}

// Whether the three bytes at `t` are a character of E0 to EE with its two continuations:
// kanji and kana, two columns each.
inline bool is_wide_three(const unsigned char* t) {
  return static_cast<unsigned>(t[0] - 0xE0) < 0x0F && is_continuation(t[1]) &&
         is_continuation(t[2]);
}

constexpr std::size_t kWideChars = 5;   // three-byte characters looked at together
constexpr std::size_t kWideBytes = 16;  // bytes loaded for them

// Whether the 16 bytes at `t` begin with five such characters: one test instead of five.
inline bool five_wide_characters(const unsigned char* t) {
#if LUMARIN_SSE2
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0)));
  const __m128i lead = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(0x0E)), offset);
  const __m128i continuation =
      _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))),
                     _mm_set1_epi8(static_cast<char>(0x80)));
  constexpr unsigned kLeads = 0x1249;          // bytes 0, 3, 6, 9, 12
  constexpr unsigned kContinuations = 0x6DB6;  // the two after each
  return (static_cast<unsigned>(_mm_movemask_epi8(lead)) & kLeads) == kLeads &&
         (static_cast<unsigned>(_mm_movemask_epi8(continuation)) & kContinuations) ==
             kContinuations;
#else
  for (std::size_t i = 0; i < 3 * kWideChars; i += 3) {
    if (!is_wide_three(t + i)) return false;
  }
  return true;
#endif
}

// From `at` on, steps over the characters that fit in `limit` columns with the `taken`
// ones, as columns_prefix counts them, and returns where the first that does not begins
// (or the end); `taken` counts those stepped over. Runs of three-byte characters other
// than half-width kana take a short step each.
std::size_t walk_columns(std::string_view text, std::size_t at, std::size_t limit,
                         std::size_t& taken) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const bool vectors = Charset.wordScanVectors;
  while (at < size) {
    // E0 to EE: every such character with its two continuations is two columns.
    for (;;) {
      if (vectors && at + kWideBytes <= size && taken + 2 * kWideChars <= limit &&
          five_wide_characters(t + at)) {
        taken += 2 * kWideChars;
        at += 3 * kWideChars;
      } else if (at + 2 < size && is_wide_three(t + at) && taken + 2 <= limit) {
        taken += 2;
        at += 3;
      } else {
        break;
      }
    }
    if (at >= size) break;
    const std::size_t n = char_length(text, at);
    const std::size_t width = columns_of(text, at, n);
    if (taken + width > limit) break;
    taken += width;
    at += n;
  }
  return at;
}

void append_date(const ExportField& f, std::string& out) {
  char iso[17];
  const std::size_t length = format_iso(f, iso);
  for (std::size_t i = 0; i < length; ++i) {
    out.push_back(iso[i] == '-' ? '/' : iso[i] == 'T' ? ' ' : iso[i]);
  }
}

}  // namespace

std::string_view phone_type(std::string_view number, bool office) {
  char digits[3];
  std::size_t count = 0;
  for (const char c : number) {
    if (c == ' ' || c == '-') continue;
    digits[count++] = c;
    if (count == 3) break;
  }
  if (count == 3 && digits[0] == '0' && digits[2] == '0' &&
      (digits[1] == '7' || digits[1] == '8' || digits[1] == '9')) {
    return "CELL";
  }
  return office ? "WORK,VOICE" : "HOME,VOICE";
}

std::string_view prefecture_of(std::string_view address) {
  for (const std::string_view name : kPrefectures) {
    if (address.substr(0, name.size()) == name) return name;
  }
  return {};
}

std::string postal_code(std::string_view code) {
  if (code.size() != 7) return std::string(code);
  for (const char c : code) {
    if (c < '0' || c > '9') return std::string(code);
  }
  std::string formed(code.substr(0, 3));
  formed.push_back('-');
  formed.append(code.substr(3));
  return formed;
}

std::string check_category(const ExportField& field) {
  const int index = field.header->tag - kTagChk1;
  if (index < 0 || index > 3) return {};
  std::string category(kCheckLabels[index]);
  category.append(field.text);
  return category;
}

void categories_line(const std::vector<const ExportField*>& checks, std::string& line,
                     std::string& out) {
  if (checks.empty()) return;
  content_line_start(line, "CATEGORIES");
  for (std::size_t i = 0; i < checks.size(); ++i) {
    if (i > 0) content_append_raw(line, ",");
    content_append_text(line, check_category(*checks[i]));
  }
  content_line_fold(line, out);
}

std::size_t display_columns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = char_length(text, at);
    columns += columns_of(text, at, n);
    at += n;
  }
  return columns;
}

std::size_t columns_prefix(std::string_view text, std::size_t columns) {
  std::size_t taken = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t n = char_length(text, at);
    const std::size_t width = columns_of(text, at, n);
    if (taken + width > columns) break;
    taken += width;
    at += n;
  }
  return at;
}

std::string_view cut_title(std::string_view line, std::string& store) {
  // A column takes a byte at least: a line of that many bytes fits.
  if (line.size() <= kTitleColumns) return line;
  // Where the cut would fall, then whether the line ends within the title: no further
  // than the first character that passes it.
  std::size_t taken = 0;
  const std::size_t cut = walk_columns(line, 0, kTitleColumns - 2, taken);
  if (walk_columns(line, cut, kTitleColumns, taken) == line.size()) return line;
  store.assign(line.substr(0, cut));
  store.append(kEllipsis);
  return store;
}

std::string kind_title(RecordKind kind, const ExportField* start, const ExportField* due) {
  std::string title;
  switch (kind) {
    case kKindSchedule:
      title = "予定";
      break;
    case kKindTodo:
      title = "ToDo";
      break;
    default:
      title = "メモ";
      break;
  }
  if (kind == kKindTodo) {
    if (due != nullptr && due->kind != kValueText) {
      title.push_back(' ');
      append_date(*due, title);
      title.append("迄");
    }
  } else if (start != nullptr && start->kind != kValueText) {
    title.push_back(' ');
    append_date(*start, title);
  }
  return title;
}
