#include "charset/devchar.h"

#include <algorithm>
#include <string>

#include "charset/controls.h"
#include "host/sjis.h"

// The codes, then their replacements group by group in the same order.
constexpr DeviceCharTable DeviceCharMap = {
    {// Voiced half-width katakana, written as the kana and its sound mark.
     0xECAA, 0xECAC, 0xECAE, 0xECB0, 0xECB2, 0xECB4, 0xECB6, 0xECB8, 0xECBA, 0xECBC, 0xECBE, 0xECC0,
     0xECC3, 0xECC5, 0xECC7, 0xECCE, 0xECD1, 0xECD4, 0xECD7, 0xECDA,
     // Semi-voiced.
     0xECCF, 0xECD2, 0xECD5, 0xECD8, 0xECDB,
     // Small and old katakana, vu.
     0xECEC, 0xECEE, 0xECEF, 0xECF2, 0xECF3, 0xECF4,
     // Iteration marks and ditto.
     0xEBDA, 0xEBDB, 0xEBDC, 0xEBDD, 0xEBF9, 0xEBFA, 0xEBFB, 0xEBFC,
     // Symbols.
     0xFCAE, 0xFCAF, 0xFCF1, 0xFCDA, 0xFCF6, 0xFCF3, 0xFCF2, 0xFC9B, 0xFC9C, 0xFCDB, 0xFCDF, 0xEBD9,
     0xFCDD, 0xFCDE, 0xFCF0, 0xFCFB,
     // Single kanji: sizes, time, weekdays, counters, money, eras, totals.
     0x84CF, 0x84D0, 0x84D1, 0x84D2, 0x84D3, 0x84D4, 0x84D5, 0x84D6, 0x84D7, 0x84D8, 0x84D9, 0x84DA,
     0x84DB, 0x84DC, 0x84DD, 0x84DE, 0x84DF, 0x84E0, 0x84E1, 0x84E2, 0x84E3, 0x84E4, 0x84E5, 0x84E6,
     0x84E7, 0x84E8, 0x84E9, 0x84EA, 0x84EB, 0x84EC, 0x84ED,
     // Company and trade kanji.
     0x9873, 0x9874, 0x9875, 0x9876, 0x9877, 0x9878, 0x9879,
     // The fax mark, as two letters.
     0xEB5B},
    // ｶﾞ ｷﾞ ｸﾞ ｹﾞ ｺﾞ ｻﾞ ｼﾞ ｽﾞ ｾﾞ ｿﾞ
    "\xB6\xDE\xB7\xDE\xB8\xDE\xB9\xDE\xBA\xDE\xBB\xDE\xBC\xDE\xBD\xDE\xBE\xDE\xBF\xDE"
    // ﾀﾞ ﾁﾞ ﾂﾞ ﾃﾞ ﾄﾞ ﾊﾞ ﾋﾞ ﾌﾞ ﾍﾞ ﾎﾞ
    "\xC0\xDE\xC1\xDE\xC2\xDE\xC3\xDE\xC4\xDE\xCA\xDE\xCB\xDE\xCC\xDE\xCD\xDE\xCE\xDE"
    // ﾊﾟ ﾋﾟ ﾌﾟ ﾍﾟ ﾎﾟ
    "\xCA\xDF\xCB\xDF\xCC\xDF\xCD\xDF\xCE\xDF"
    // ヮ ヰ ヱ ｳﾞ ヵ ヶ
    "\x83\x8E\x83\x90\x83\x91\xB3\xDE\x83\x95\x83\x96"
    // ヽ ヾ ゝ ゞ 〒 〃 仝 々
    "\x81\x52\x81\x53\x81\x54\x81\x55\x81\xA7\x81\x56\x81\x57\x81\x58"
    // 《 》 ± × ÷ ≦ ≧ ￠ ￡ §
    "\x81\x73\x81\x74\x81\x7D\x81\x7E\x81\x80\x81\x85\x81\x86\x81\x91\x81\x92\x81\x98"
    // ◇ ※ → ← ≡ √
    "\x81\x9E\x81\xA6\x81\xA8\x81\xA9\x81\xDF\x81\xE3"
    // 大 小 品 時 分 秒 日 月 火 水
    "\x91\xE5\x8F\xAC\x95\x69\x8E\x9E\x95\xAA\x95\x62\x93\xFA\x8C\x8E\x89\xCE\x90\x85"
    // 木 金 土 生 年 台 人 名 本 ￥
    "\x96\xD8\x8B\xE0\x93\x79\x90\xB6\x94\x4E\x91\xE4\x90\x6C\x96\xBC\x96\x7B\x81\x8F"
    // 円 明 治 正 昭 和 第 合 計 代
    "\x89\x7E\x96\xBE\x8E\xA1\x90\xB3\x8F\xBA\x98\x61\x91\xE6\x8D\x87\x8C\x76\x91\xE3"
    // 内
    "\x93\xE0"
    // 株 有 社 財 学 医 宗
    "\x8A\x94\x97\x4C\x8E\xD0\x8D\xE0\x8A\x77\x88\xE3\x8F\x40"
    // F x
    "\x46\x78",
};

namespace {

// The row count follows the replacement string; a short string would leave rows unreached.
constexpr std::size_t kMapRows =
    std::char_traits<char>::length(DeviceCharMap.replacements) / kDeviceCharReplacementSize;
static_assert(kMapRows == kDeviceCharRows, "every row needs its two replacement bytes");
// A short code list would leave rows holding 0.
static_assert(DeviceCharMap.codes[kDeviceCharRows - 1] != 0, "every row needs its code");

// Offsets that move the organizer's hiragana onto the standard ones, before and after the
// gap at trail byte 0x7F.
constexpr unsigned kHiraganaHighFirst = 0xEC80;
constexpr unsigned kHiraganaLowOffset = 0x69A1;
constexpr unsigned kHiraganaHighOffset = 0x69A2;

struct CodeRange {
  unsigned first;
  unsigned last;
};
// Greek, Cyrillic and box drawing, then the two kanji levels: standard, and common enough
// that they must not pay for a table search.
constexpr CodeRange kUnchangedRanges[] = {
    {0x839F, 0x84BE},
    {0x889F, 0x9872},
    {0x989F, 0xEAA2},
};

void store_pair(unsigned char* at, unsigned char first, unsigned char second) {
  at[0] = first;
  at[1] = second;
}

}  // namespace

void device_char_in_place_by_rules(unsigned char* at, std::ptrdiff_t left) {
  const unsigned char lead = at[0];
  if (!is_lead_byte(lead)) return;
  const unsigned char trail = left > 1 ? at[1] : 0;
  if (!is_trail_byte(trail)) {
    at[0] = kInvalidLead;
    return;
  }

  const unsigned code = lead * 256u + trail;
  for (const CodeRange& range : kUnchangedRanges) {
    if (code >= range.first && code <= range.last) return;
  }

  if (code >= kDeviceHiraganaFirst && code <= kDeviceHiraganaLast) {
    const unsigned standard =
        code - (code >= kHiraganaHighFirst ? kHiraganaHighOffset : kHiraganaLowOffset);
    store_pair(at, static_cast<unsigned char>(standard >> 8),
               static_cast<unsigned char>(standard & 0xFF));
    return;
  }

  for (std::size_t row = 0; row < kMapRows; ++row) {
    if (DeviceCharMap.codes[row] != code) continue;
    const char* replacement = DeviceCharMap.replacements + row * kDeviceCharReplacementSize;
    store_pair(at, static_cast<unsigned char>(replacement[0]),
               static_cast<unsigned char>(replacement[1]));
    return;
  }
}

namespace {

// Value-initialised, so the fixed ranges and every other code keep their 0; then only the
// codes that change are written, which keeps the build within the compilers' constexpr
// step limits. The test suite checks that the table gives what the rules give for every
// code.
constexpr std::array<uint16_t, kDeviceCodeCount> build_device_char_lookup() {
  std::array<uint16_t, kDeviceCodeCount> lookup{};
  for (unsigned code = kDeviceHiraganaFirst; code <= kDeviceHiraganaLast; ++code) {
    if ((code & 0xFF) == 0x7F) continue;
    lookup[code] = static_cast<uint16_t>(
        code - (code >= kHiraganaHighFirst ? kHiraganaHighOffset : kHiraganaLowOffset));
  }
  for (std::size_t row = 0; row < kMapRows; ++row) {
    const char* replacement = DeviceCharMap.replacements + row * kDeviceCharReplacementSize;
    lookup[DeviceCharMap.codes[row]] =
        static_cast<uint16_t>(static_cast<unsigned char>(replacement[0]) * 256u +
                              static_cast<unsigned char>(replacement[1]));
  }
  return lookup;
}

}  // namespace

constexpr std::array<uint16_t, kDeviceCodeCount> DeviceCharLookup = build_device_char_lookup();
