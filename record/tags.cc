/*
 * Finds a tag's meaning in the header's tables, whole-tag rules before prefix families, so TEL1
 * gives kTagTel1 but TEL2 gives kTagTelMore.
 */
#include "record/tags.h"

#include <cstring>

#include "host/sjis.h"

const TagRule* tag_rule(const unsigned char* bytes, std::size_t length) {
  // Four, without the NUL; a tag of another length has no rule.
  constexpr std::size_t kTagBytes = sizeof(TagRule::tag) - 1;
  if (length != kTagBytes) return nullptr;
  for (const TagRule& rule : kTagRules) {
    if (equal_caseblind(bytes, reinterpret_cast<const unsigned char*>(rule.tag), kTagBytes)) {
      return &rule;
    }
  }
  return nullptr;
}

ExportTag export_tag(const unsigned char* bytes, std::size_t length) {
  if (const TagRule* rule = tag_rule(bytes, length)) return rule->exportTag;
  for (const TagFamily& family : kTagFamilies) {
    const std::size_t prefix = std::strlen(family.prefix);
    // The length test comes first, so a short tag is not compared past its end.
    if (length < prefix ||
        !equal_caseblind(bytes, reinterpret_cast<const unsigned char*>(family.prefix), prefix)) {
      continue;
    }
    if (!family.digitsOnly) return family.exportTag;
    // A bare TEL has no number and ends as kTagOther.
    if (length == prefix) continue;
    bool digitsOnly = true;
    for (std::size_t i = prefix; i < length; ++i) digitsOnly &= bytes[i] >= '0' && bytes[i] <= '9';
    if (digitsOnly) return family.exportTag;
  }
  return kTagOther;
}
