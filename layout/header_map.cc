#include "layout/header_map.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/sjis.h"
#include "record/line.h"
#include "record/settings.h"

namespace {

constexpr std::size_t kPartnerBytes = 4;  // bytes compared to find a partner

int32_t add_saturating(int32_t value, int32_t step) {
  if (step > 0 && value > INT32_MAX - step) return INT32_MAX;
  if (step < 0 && value < INT32_MIN - step) return INT32_MIN;
  return value + step;
}

const unsigned char* tag_bytes(int item) {
  return reinterpret_cast<const unsigned char*>(ItemList.tags[item]);
}

// 1 when the item's whole tag is `name`, A-Z folded.
int tag_is(int item, const char* name) {
  const std::size_t length = std::strlen(name);
  if (std::strlen(ItemList.tags[item]) != length) return 0;
  return equal_caseblind(tag_bytes(item), reinterpret_cast<const unsigned char*>(name), length);
}

// A partner counts only through the first entry that begins with its tag, and only once
// that entry has been mapped further left on the current header line.
int partner_present(const FieldMapTable& map, const char* partner) {
  const auto* name = reinterpret_cast<const unsigned char*>(partner);
  for (int item = 0; item < ItemList.count; ++item) {
    // Slots are NUL-padded to 81 bytes, so a shorter tag fails on its NUL.
    if (equal_caseblind(tag_bytes(item), name, kPartnerBytes)) return map.fieldNo[item] != -1;
  }
  return 0;
}

// The first entry whose tag the line continues with at `pos`; -1 for none. The empty tag
// matches at once; a tag longer than the rest of the line never does.
int match_item(const unsigned char* line, std::size_t pos, std::size_t lineLength) {
  for (int item = 0; item < ItemList.count; ++item) {
    const std::size_t tagLength = std::strlen(ItemList.tags[item]);
    if (tagLength > lineLength - pos) continue;
    if (equal_caseblind(line + pos, tag_bytes(item), tagLength)) return item;
  }
  return -1;
}

// Sets the item's EditType and returns how it moves the column counter: 0 when it opens
// a column, -1 when it shares the most recent one.
int32_t apply_tag_rules(FieldMapTable& map, int item) {
  struct FixedRule {
    const char* tag;
    int16_t editType;
    int32_t columnStep;
  };
  static constexpr FixedRule kFixedRules[] = {
      {"ALRM", kEditAlarm, -1},    {"BRTH", kEditBirthday, -1}, {"CHK1", kEditCheck1, -1},
      {"CHK2", kEditCheck2, -1},   {"CHK3", kEditCheck3, -1},   {"CHK4", kEditCheck4, -1},
      {"ETDY", kEditDate, 0},      {"TIM1", kEditStartTime, 0}, {"TIM2", kEditEndTime, -1},
      {"PRTY", kEditPriority, -1}, {"SCRT", kEditSecret, -1},   {"ZIPC", kEditZip, 0},
      {"LTDY", kEditDeadline, 0},
  };
  for (const FixedRule& rule : kFixedRules) {
    if (tag_is(item, rule.tag)) {
      map.editType[item] = rule.editType;
      return rule.columnStep;
    }
  }

  // Items that share their partner's line when the partner stands to their left.
  if (tag_is(item, "ADR1")) return partner_present(map, "ZIPC") ? -1 : 0;
  if (tag_is(item, "PSTN")) return partner_present(map, "SCTN") ? -1 : 0;
  if (tag_is(item, "FAX1")) {
    map.editType[item] = kEditFax;
    return partner_present(map, "TEL1") ? -1 : 0;
  }
  if (tag_is(item, "FNDY")) {
    map.editType[item] = kEditDoneDate;
    return partner_present(map, "ETDY") ? -1 : 0;
  }
  if (tag_is(item, "NAPR") && partner_present(map, "NAME")) {
    map.editType[item] = kEditReading;
    return -1;
  }
  if (tag_is(item, "OFPR") && partner_present(map, "OFCE")) {
    map.editType[item] = kEditReading;
    return -1;
  }
  return 0;
}

}  // namespace

void map_header_line(FieldMapTable& map) {
  for (int item = 0; item < kMaxItems; ++item) map.fieldNo[item] = -1;

  const unsigned char* line = LineBuffer.bytes.data();
  // The header is read up to its first NUL; a NUL is no part of the text.
  const void* nul = std::memchr(line, 0, LineBuffer.length);
  const std::size_t lineLength =
      nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - line)
          : LineBuffer.length;
  int32_t fieldCount = 0;
  int32_t columnCount = 0;

  for (std::size_t pos = 1; pos < lineLength; ++pos) {
    if (line[pos] == ',') fieldCount = add_saturating(fieldCount, 1);
    // Tried after every quote, closing ones too; what follows a closing quote is a comma
    // or the line's end, which no ordinary tag matches.
    if (line[pos - 1] != '"') continue;

    const int item = match_item(line, pos, lineLength);
    if (item < 0) continue;

    map.fieldNo[item] = fieldCount;
    map.editType[item] = kEditText;
    // Every match steps the counter on; the rules take the step back where the item
    // shares the most recent column.
    columnCount = add_saturating(columnCount, 1 + apply_tag_rules(map, item));
    if (Settings.dataFormat) map.editType[item] = kEditTagged;
    map.column[item] = columnCount;
  }
}
