// The one tag table: each tag found whole and without regard to case, once.
#include "record/tags.h"

#include <cstring>
#include <string>

#include "host/sjis.h"
#include "testutil.h"

namespace {

const TagRule* rule_of(const std::string& tag) {
  return tag_rule(reinterpret_cast<const unsigned char*>(tag.data()), tag.size());
}

TEST(TagTable, FindsEveryTagWholeAndCaseBlind) {
  for (const TagRule& rule : kTagRules) {
    std::string lower = rule.tag;
    for (char& c : lower) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    EXPECT_EQ(&rule, rule_of(rule.tag)) << rule.tag;
    EXPECT_EQ(&rule, rule_of(lower)) << rule.tag;
  }
  // A tag is whole: neither a beginning nor a longer tag is one of the table's.
  for (const std::string tag : {"", "MEM", "MEM1X", "MEM1 ", "CHK5", "TEL2", "NAMEX"}) {
    EXPECT_EQ(nullptr, rule_of(tag)) << tag;
  }
  // Only ASCII letters fold.
  EXPECT_EQ(nullptr, rule_of(sjis("ＭＥＭ１")));
}

TEST(TagTable, EachTagOnceAndEveryPartnerATag) {
  for (const TagRule& rule : kTagRules) {
    EXPECT_EQ(4u, std::strlen(rule.tag)) << rule.tag;
    int found = 0;
    for (const TagRule& other : kTagRules) {
      if (equal_caseblind(reinterpret_cast<const unsigned char*>(rule.tag),
                          reinterpret_cast<const unsigned char*>(other.tag), 4)) {
        ++found;
      }
    }
    EXPECT_EQ(1, found) << rule.tag;
    if (rule.partner != nullptr) {
      EXPECT_NE(nullptr, rule_of(rule.partner)) << rule.tag;
      // A column of its own or its partner's: the step is the partner's to decide.
      EXPECT_EQ(0, rule.columnStep) << rule.tag;
    }
    if (rule.besidePartnerOnly) {
      EXPECT_NE(nullptr, rule.partner) << rule.tag;
    }
  }
}

// The exports' meaning: a tag of the table first, then a family by its beginning.
TEST(TagTable, ExportMeaningOfTagsAndFamilies) {
  const struct {
    const char* tag;
    ExportTag meaning;
  } kCases[] = {
      {"TEL1", kTagTel1},   {"tel2", kTagTelMore}, {"TEL12", kTagTelMore}, {"TEL", kTagOther},
      {"TEL2A", kTagOther}, {"FAX1", kTagFax1},    {"FAX3", kTagFaxMore},  {"FAXX", kTagOther},
      {"EMAL", kTagEmail},  {"Mail2", kTagEmail},  {"URL", kTagUrl},       {"URLS", kTagUrl},
      {"CHK1", kTagChk1},   {"chk4", kTagChk4},    {"ZIP2", kTagZip2},     {"ADR2", kTagAdr2},
      {"MEM1", kTagMem1},   {"XTRA", kTagOther},   {"", kTagOther},        {"UR", kTagOther},
  };
  for (const auto& c : kCases) {
    const std::string tag = c.tag;
    EXPECT_EQ(c.meaning, export_tag(reinterpret_cast<const unsigned char*>(tag.data()), tag.size()))
        << tag;
  }
}

}  // namespace
