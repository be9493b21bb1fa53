/*
 * Formatting functions with empty bodies: a call returns at once, and the two cursors taken by
 * reference stay where the caller left them.
 */
#include "convert/typed.h"

// From here to format_deadline the signature is the same, so one function pointer type fits them
// all; the last Cursor is taken by value.
void format_alarm(Cursor&, Cursor&, int32_t, Cursor) {}
void format_birthday(Cursor&, Cursor&, int32_t, Cursor) {}
void format_date(Cursor&, Cursor&, int32_t, Cursor) {}
void format_done_date(Cursor&, Cursor&, int32_t, Cursor) {}
void format_start_time(Cursor&, Cursor&, int32_t, Cursor) {}
void format_end_time(Cursor&, Cursor&, int32_t, Cursor) {}
void format_priority(Cursor&, Cursor&, int32_t, Cursor) {}
void format_zip(Cursor&, Cursor&, int32_t, Cursor) {}
void format_fax(Cursor&, Cursor&, int32_t, Cursor) {}
void format_check1(Cursor&, Cursor&, int32_t, Cursor) {}
void format_check2(Cursor&, Cursor&, int32_t, Cursor) {}
void format_check3(Cursor&, Cursor&, int32_t, Cursor) {}
void format_check4(Cursor&, Cursor&, int32_t, Cursor) {}
void format_secret(Cursor&, Cursor&, int32_t, Cursor) {}
void format_reading(Cursor&, Cursor&, int32_t, Cursor) {}
void format_tagged(Cursor&, Cursor&, int32_t, Cursor) {}
void format_deadline(Cursor&, Cursor&, int32_t, Cursor) {}
// Takes just the two cursors, so it does not fit that pointer type.
void put_date(Cursor&, Cursor&) {}
void put_time(Cursor&, Cursor&) {}
