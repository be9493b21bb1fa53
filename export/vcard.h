// vCard 3.0 (RFC 2426), one card per address record, in UTF-8.
//
// NAME gives FN whole and N split at its first blank (ASCII or full-width) into family
// and given name; NAPR the reading (SORT-STRING, X-PHONETIC-LAST-NAME and -FIRST-NAME);
// OFCE and SCTN give ORG, OFPR its reading X-PHONETIC-ORG; PSTN TITLE; TEL1 and FAX1 TEL
// of TYPE VOICE and FAX; ZIPC and ADR1 ADR; a BRTH date BDAY; MEM1 NOTE. Every other
// field, and each further field of a tag already used, is a "TAG: value" line of the
// NOTE. An empty value writes nothing. FN falls back on the office, then on the first
// value of the record.
#pragma once

#include <string>

#include "export/record.h"

// Appends the card of an address record (nothing for another kind).
void vcard_write_record(const ExportRecord& record, std::string& out);
