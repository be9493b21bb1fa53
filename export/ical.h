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
// In every component SCRT "*" gives CLASS:CONFIDENTIAL, SUMMARY is the first line of
// MEM1, and DESCRIPTION holds all of MEM1 when it has more lines, then a "TAG: value"
// line for each field that no property holds. An empty value writes nothing.
#pragma once

#include <string>

#include "export/record.h"

// Forgets the calendar of an earlier run: the next component begins a new one.
void ical_reset();
// Appends the component of a schedule, to-do or memo record (nothing for an address),
// after the calendar's own lines when it is the first.
void ical_write_record(const ExportRecord& record, std::string& out);
// Appends the calendar's end, when a component began it: a run that writes none leaves
// an empty file.
void ical_finish(std::string& out);
// The text that ends the calendar begun so far, or null when none has begun.
const char* ical_closing();
