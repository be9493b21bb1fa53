#include "record/tags.h"

#include "host/sjis.h"

const TagRule* tag_rule(const unsigned char* bytes, std::size_t length) {
  constexpr std::size_t kTagBytes = sizeof(TagRule::tag) - 1;
  if (length != kTagBytes) return nullptr;
  for (const TagRule& rule : kTagRules) {
    if (equal_caseblind(bytes, reinterpret_cast<const unsigned char*>(rule.tag), kTagBytes)) {
      return &rule;
    }
  }
  return nullptr;
}
