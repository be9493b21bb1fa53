// The header tags that mean something of their own: one table that the layout and the
// exports both read. A tag is matched whole and without regard to ASCII case.
#pragma once

#include <cstddef>
#include <cstdint>

// How a field is rendered.
enum EditType : int16_t {
  kEditText = 0,
  kEditAlarm = 1,
  kEditBirthday = 2,
  kEditDate = 3,
  kEditDoneDate = 4,
  kEditStartTime = 5,
  kEditEndTime = 6,
  kEditPriority = 7,
  kEditZip = 8,
  kEditFax = 9,
  kEditCheck1 = 10,
  kEditCheck2 = 11,
  kEditCheck3 = 12,
  kEditCheck4 = 13,
  kEditSecret = 14,
  kEditReading = 15,
  kEditTagged = 16,  // every mapped item in data-format mode
  kEditDeadline = 17,
};

// What a tag means to the exports.
enum ExportTag : int16_t {
  kTagOther,
  kTagName,
  kTagNapr,
  kTagOfce,
  kTagSctn,
  kTagOfpr,
  kTagPstn,
  kTagTel1,
  kTagFax1,
  kTagZipc,
  kTagAdr1,
  kTagBrth,
  kTagMem1,
  kTagEtdy,
  kTagTim1,
  kTagTim2,
  kTagAlrm,
  kTagLtdy,
  kTagFndy,
  kTagPrty,
  kTagScrt,
  kTagChk1,  // CHK1 to CHK4 follow each other
  kTagChk2,
  kTagChk3,
  kTagChk4,
  kTagZip2,
  kTagAdr2,
  kTagTelMore,  // TEL2, TEL3, ...: TEL and a number other than 1
  kTagFaxMore,  // FAX2, ...
  kTagEmail,    // EMAL*, MAIL*
  kTagUrl,      // URL*
};

// What a tag's values are read as by the exports.
enum TagValue : int8_t {
  kTagValueText,
  kTagValueDate,        // YYYYMMDD
  kTagValueDateOrTime,  // YYYYMMDD or YYYYMMDDHHMM
};

struct TagRule {
  char tag[5];
  // The layout: how a field of the tag is rendered, and whether it opens a column (0) or
  // shares the most recent one (-1). A tag with a partner shares the column when its
  // partner stands to its left and opens one otherwise; `besidePartnerOnly` keeps its
  // EditType to that case (a reading beside what it reads), text otherwise.
  EditType editType;
  int8_t columnStep;
  const char* partner;
  bool besidePartnerOnly;
  ExportTag exportTag;
  TagValue value;
};

// clang-format off
inline constexpr TagRule kTagRules[] = {
    {"NAME", kEditText,      0,  nullptr, false, kTagName, kTagValueText},
    {"NAPR", kEditReading,   0,  "NAME",  true,  kTagNapr, kTagValueText},
    {"OFCE", kEditText,      0,  nullptr, false, kTagOfce, kTagValueText},
    {"SCTN", kEditText,      0,  nullptr, false, kTagSctn, kTagValueText},
    {"OFPR", kEditReading,   0,  "OFCE",  true,  kTagOfpr, kTagValueText},
    {"PSTN", kEditText,      0,  "SCTN",  false, kTagPstn, kTagValueText},
    {"TEL1", kEditText,      0,  nullptr, false, kTagTel1, kTagValueText},
    {"FAX1", kEditFax,       0,  "TEL1",  false, kTagFax1, kTagValueText},
    {"ZIPC", kEditZip,       0,  nullptr, false, kTagZipc, kTagValueText},
    {"ADR1", kEditText,      0,  "ZIPC",  false, kTagAdr1, kTagValueText},
    {"BRTH", kEditBirthday,  -1, nullptr, false, kTagBrth, kTagValueDate},
    {"MEM1", kEditText,      0,  nullptr, false, kTagMem1, kTagValueText},
    {"ETDY", kEditDate,      0,  nullptr, false, kTagEtdy, kTagValueDate},
    {"TIM1", kEditStartTime, 0,  nullptr, false, kTagTim1, kTagValueDateOrTime},
    {"TIM2", kEditEndTime,   -1, nullptr, false, kTagTim2, kTagValueDateOrTime},
    {"ALRM", kEditAlarm,     -1, nullptr, false, kTagAlrm, kTagValueDateOrTime},
    {"LTDY", kEditDeadline,  0,  nullptr, false, kTagLtdy, kTagValueDate},
    {"FNDY", kEditDoneDate,  0,  "ETDY",  false, kTagFndy, kTagValueDate},
    {"PRTY", kEditPriority,  -1, nullptr, false, kTagPrty, kTagValueText},
    {"SCRT", kEditSecret,    -1, nullptr, false, kTagScrt, kTagValueText},
    {"CHK1", kEditCheck1,    -1, nullptr, false, kTagChk1, kTagValueText},
    {"CHK2", kEditCheck2,    -1, nullptr, false, kTagChk2, kTagValueText},
    {"CHK3", kEditCheck3,    -1, nullptr, false, kTagChk3, kTagValueText},
    {"CHK4", kEditCheck4,    -1, nullptr, false, kTagChk4, kTagValueText},
    {"ZIP2", kEditText,      0,  nullptr, false, kTagZip2, kTagValueText},
    {"ADR2", kEditText,      0,  nullptr, false, kTagAdr2, kTagValueText},
};
// clang-format on

// The rule of the tag [bytes, bytes + length), or nullptr for a tag with none.
const TagRule* tag_rule(const unsigned char* bytes, std::size_t length);

// Tags that the exports know by their beginning alone; the layout gives them no rule.
struct TagFamily {
  const char* prefix;
  bool digitsOnly;  // the prefix followed by one digit or more, nothing else
  ExportTag exportTag;
};
inline constexpr TagFamily kTagFamilies[] = {
    {"TEL", true, kTagTelMore}, {"FAX", true, kTagFaxMore}, {"EMAL", false, kTagEmail},
    {"MAIL", false, kTagEmail}, {"URL", false, kTagUrl},
};

// What the tag means to the exports: its rule's meaning, else its family's, else kTagOther.
ExportTag export_tag(const unsigned char* bytes, std::size_t length);

// A memo's text may begin with its tag and a colon, which is no part of the text.
inline constexpr unsigned char kMemoPrefix[] = {'M', 'E', 'M', '1', ':'};
// PRTY: the code is the value's second byte, "0" (urgent) to "3".
inline constexpr std::size_t kPriorityCodeAt = 1;
inline constexpr unsigned char kFirstPriority = '0';
inline constexpr unsigned char kLastPriority = '3';
// SCRT: the value of a secret record begins with this byte.
inline constexpr unsigned char kSecretFlag = '*';
