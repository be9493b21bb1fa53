// The bytes that mean something of their own in the organizer's text, and the lead bytes
// of its private codes: one home for both, which the layout and the exports read alike.
#pragma once

inline constexpr unsigned char kInvalidLead = 0x01;  // a lead byte without a valid trail
inline constexpr unsigned char kTab = 0x09;
inline constexpr unsigned char kFormFeed = 0x0C;    // dropped from a field's text
inline constexpr unsigned char kRecordMark = 0x1E;  // dropped from a field's text
inline constexpr unsigned char kLineBreak = 0x1F;   // the line break inside a field
inline constexpr unsigned char kQuote = 0x22;       // opens and closes a field

// The lead bytes of the organizer's codes (DeviceCharMap's rows and the hiragana block):
// only characters with these leads can change, so they end a plain run.
inline constexpr unsigned char kRowLeads[] = {0x84, 0x98, 0xEB, 0xEC, 0xFC};
