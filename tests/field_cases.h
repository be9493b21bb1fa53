// One table of records for the layout and the exports, which split a record by the same
// walk (record/fields.h): record_text_test.cc runs it through the layout, fields_test.cc
// through the walk as the exports take it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FieldCase {
  const char* what;
  int32_t fieldNo;  // of the one free-text item, in column 1
  std::string line;
  std::string expected;  // as the layout renders it: "" for a field never visited
};

inline const std::vector<FieldCase>& field_cases() {
  static const std::vector<FieldCase> cases = {
      {"commas inside a rendered value", 1, "\"D\",\"a,b\",\"c\"\n", "a,b\n"},
      {"commas inside a stepped-over value", 2, "\"D\",\"a,b\",\"c\"\n", "c\n"},
      {"an empty field is counted", 2, "\"D\",,\"x\"\n", "x\n"},
      {"an empty field is not rendered", 1, "\"D\",,\"x\"\n", ""},
      {"unquoted fields are counted, each comma in them too", 3, "\"D\",1,2,\"x\"\n", "x\n"},
      {"an unquoted field is not rendered", 1, "\"D\",12,\"x\"\n", ""},
      {"a blank after a closing quote keeps the value open", 1, "\"D\",\"a\" ,\"b\",\"c\"\n",
       "a\" ,\"b\n"},
      {"so stepping over it runs on to the next field end", 2, "\"D\",\"a\" ,\"b\",\"c\"\n", "c\n"},
      {"a quote followed by another byte is part of the value", 1, "\"D\",\"a\"b\",\"c\"\n",
       "a\"b\n"},
      {"more fields than the header named", 1, "\"D\",\"x\",\"y\",\"z\",\"w\"\n", "x\n"},
      {"fewer fields than the header named", 4, "\"D\",\"x\",\"y\"\n", ""},
      {"a last line without a line feed", 2, "\"D\",\"x\",\"abc\"", "abc\n"},
      {"a line ended by a lone CR", 1, "\"D\",\"abc\"\r", "abc\n"},
      {"an unclosed value runs to the line's end", 1, "\"D\",\"abc,def\n", "abc,def\n"},
      {"an unclosed value hides the fields behind it", 2, "\"D\",\"abc,\"def\n", ""},
      {"an unclosed last value", 2, "\"D\",\"x\",\"abc", "abc\n"},
      {"an empty quoted value", 1, "\"D\",\"\",\"x\"\n", "\n"},
      {"a value opened at the line's end", 1, "\"D\",\"", "\n"},
      {"a line that ends with a comma", 1, "\"D\",", ""},
      {"a \"D\" line alone", 1, "\"D\"\n", ""},
      {"the record tag is never rendered", 0, "\"D\",\"x\"\n", ""},
      {"the line ends at its first NUL", 2, std::string("\"D\",\"x\"\0,\"y\"\n", 13), ""},
  };
  return cases;
}
