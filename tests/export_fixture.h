// What the export tests share: a data file with every tag and odd values, and the way
// to an independent reader (Python's parsers) or a real client.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "testutil.h"

// Compares UTF-8 texts; a mismatch shows both as they are and where they part.
::testing::AssertionResult Utf8Equal(const std::string& expected, const std::string& actual);
#define EXPECT_UTF8(expected, actual) EXPECT_TRUE(Utf8Equal((expected), (actual)))

// The Debian python3 that holds python3-vobject and python3-icalendar; another python3
// first on PATH may lack them.
inline constexpr char kSystemPython[] = "/usr/bin/python3";

// True when /usr/bin/python3 can import every module named.
bool python_has(const std::vector<std::string>& modules);

// Runs tests/read_exports.py on `file` in `mode` ("json", "vcard", "ical") and returns
// what the parser saw, or the failure with its message.
RunResult read_back(const std::string& mode, const std::string& file);

// A memo line of 240 columns in UTF-8, long enough to be cut and folded.
std::string long_line();

// Shift-JIS data with every tag, a record before any header, empty and absent fields,
// numeric text in a non-date tag, impossible dates, multi-line and long text, organizer
// codes, control bytes and two identical lines.
std::string every_tag_data();
