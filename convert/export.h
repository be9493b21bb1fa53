// The standard exports (JSON Lines, vCard, iCalendar): what they share. The walk from a
// record line to its fields, the kind of a record, dates and times, and the UID; and the
// steps that the conversion loop takes in an export run instead of the layout.
//
// A field's text is what the layout would show, in UTF-8: organizer characters
// converted, 0x0C and 0x1E dropped, 0x1F a line break ("\n"), TAB kept, and every other
// control byte (0x01 for a broken character among them) left as it is for the writer
// to escape or replace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bufio/BUFIO.h"
#include "host/clock.h"

// Header tags that some export gives a meaning of its own (whole tags, case-blind).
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

// The kind of a record, from the tags of its header line.
enum RecordKind : int16_t { kKindAddress, kKindTodo, kKindSchedule, kKindMemo };

enum ValueKind : int16_t {
  kValueText,
  kValueDate,      // YYYYMMDD, a real calendar date
  kValueDateTime,  // YYYYMMDDHHMM, a real date and time of day
};

// One field of the current header line, by field number.
struct HeaderTag {
  std::string name;  // UTF-8: the tag as the header gives it, "#7" where it gives none
  ExportTag tag = kTagOther;
  int32_t repeat = 1;   // 2 for the second field of the same tag in this header, ...
  bool taken = true;    // the export takes the field (always without an item file)
  std::string jsonKey;  // in JSON Lines: the quoted key and its colon, made with the header
};

struct ExportField {
  const HeaderTag* header = nullptr;  // valid until the next header line
  std::string text;  // see the top of this file; in JSON Lines escaped for a JSON string
  ValueKind kind = kValueText;
  CivilTime when;  // the date (and time) where kind is not kValueText
};

// The record that the loop has just read, as the writers see it.
struct ExportRecord {
  RecordKind kind = kKindMemo;
  long long number = 0;  // counted from 1, as the report counts
  long long line = 0;    // the record's line number in the data file
  char uid[37] = {};     // RFC 9562 version 8 UUID text, for writers that need one
  // The fields the export takes, in the line's order. The storage is reused from record
  // to record: only the first `count` belong to this record.
  std::vector<ExportField> fields;
  std::size_t count = 0;
};

// 1 (the default): field texts are scanned many characters at a time where nothing
// changes. 0: every byte takes the rules one at a time, for tests to compare against.
extern bool ExportWordScan;

// What the writers need of a run, set once by export_begin.
struct ExportRunInfo {
  CivilTime stamp;  // the run's time in UTC (or SOURCE_DATE_EPOCH)
};
extern ExportRunInfo ExportRun;

// Steps of the conversion loop in an export run (Settings.exportKind set). export_begin
// prepares the run (`useItems`: an item file selects the fields) and returns false when
// UTF-8 cannot be had; the others read LineBuffer and write to `textHandle`.
bool export_begin(bool useItems);
void export_header_line();
void export_title_line(long long lineNumber, BufioHandle textHandle);
void export_record_line(long long recordNumber, long long lineNumber, BufioHandle textHandle);
void export_end(BufioHandle textHandle);

// The text of `text` up to its first line break.
std::string_view first_line(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(int year, int month, int day);
// Minutes since 1970-01-01 00:00 of a date and time (a date counts as its 00:00).
long long minutes_of(const CivilTime& when);
// The date and time (seconds 0) of minutes since 1970-01-01 00:00.
void civil_from_minutes(long long minutes, CivilTime& when);

// Writes "1994-03-25" or "1994-03-25T10:00" into `out` (at least 17 bytes) and returns
// its length.
std::size_t format_iso(const ExportField& field, char* out);
// The field's value as a reader sees it: the ISO form of a date, else the text.
std::string_view display_value(const ExportField& field, char* isoStore);

// Reads an 8-digit date or, with `withTime`, also a 12-digit date and time. Returns the
// kind it found; kValueText when the bytes are anything else or no real date or time.
ValueKind parse_date_time(const unsigned char* bytes, std::size_t length, bool withTime,
                          CivilTime& when);

// A fast 128-bit hash (MurmurHash3 x64, 128 bits) of `length` bytes.
void hash128(const unsigned char* bytes, std::size_t length, uint64_t seed, uint64_t out[2]);
// The UUID text (36 characters and a NUL) made of the hash128 of a record line's bytes
// and the number of identical lines before it: version 8 and the RFC 9562 variant.
void make_uid(const uint64_t lineHash[2], uint64_t repeats, char* out);
