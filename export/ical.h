// iCalendar (RFC 5545): one VCALENDAR holding a component for every schedule, to-do and
// memo record, in UTF-8.
//
// Schedule: VEVENT. DTSTART from TIM1 as a floating date-time (a date for 8 digits),
// else from ETDY as an all-day date; DTEND from TIM2 when both are date-times and TIM2
// comes later; ALRM a VALARM (ACTION DISPLAY, the summary as DESCRIPTION) triggered by
// its distance from the start. A schedule record without any start date is written as
// a VJOURNAL, since a VEVENT must have one.
// To-do: VTODO. DUE from LTDY, DTSTART from ETDY (not after DUE), FNDY STATUS:COMPLETED
// and COMPLETED (its 00:00 local time, in UTC), PRTY codes 0 to 3 PRIORITY 1, 3, 5, 7.
// Memo: VJOURNAL, DTSTART from ETDY.
// A date-only TIM2 after a date-only start gives DTEND, the day after it. With --tz every
// date-time is written in UTC from that zone, COMPLETED from 00:00 in it.
// In every component SCRT "*" gives CLASS:PRIVATE, CHK1 to CHK4 CATEGORIES ("暑1"),
// SUMMARY is the first line of MEM1 (cut at 60 columns), or without one the kind and
// start ("予定 1994/05/01 14:00"); DESCRIPTION holds all of MEM1 when the summary is not
// all of it, then a "TAG: value" line for each field that no property holds. An empty
// value writes nothing.
#pragma once

#include <string>

#include "export/record.h"

// Forgets the calendar of an earlier run: the next component begins a new one.
void ical_reset();
// True when the record is one that the calendar holds as a journal entry (a memo, or a
// schedule entry without a start): the records that the notes hold.
bool ical_is_journal(const ExportRecord& record);
// Appends the component of a schedule, to-do or memo record (nothing for an address),
// after the calendar's own lines when it is the first.
void ical_write_record(const ExportRecord& record, std::string& out);
// Appends the calendar's end, when a component began it: a run that writes none leaves
// an empty file.
void ical_finish(std::string& out);
// The text that ends the calendar begun so far, or null when none has begun.
const char* ical_closing();
