"""Reads an export back with an independent parser and prints what the parser saw.

    read_exports.py json|vcard|ical FILE

JSON Lines through the json module, vCard through vobject, iCalendar through icalendar.
Prints one line per value, in a form the tests compare byte for byte; checks the points
of the standards that these parsers let pass (line ends, folding, UIDs, a DATE start
with a DATE-TIME end, a DESCRIPTION in every VALARM) and exits 1 with a message on the
first one broken.
"""

import datetime
import json
import re
import sys

UUID8 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def fail(message):
    print("VIOLATION: " + message)
    sys.exit(1)


def shown(value):
    return json.dumps(value, ensure_ascii=False)


def check_content_lines(raw):
    """CR LF after every line, at most 75 octets a line, folds not inside a character."""
    if raw and not raw.endswith(b"\r\n"):
        fail("the file does not end with CR LF")
    lines = raw.split(b"\r\n")[:-1]
    for number, line in enumerate(lines, 1):
        if b"\n" in line or b"\r" in line:
            fail("line %d: a bare CR or LF" % number)
        if len(line) > 75:
            fail("line %d: %d octets" % (number, len(line)))
        try:
            line.decode("utf-8")
        except UnicodeDecodeError:
            fail("line %d: folded inside a UTF-8 character, or not UTF-8" % number)
    return raw.decode("utf-8")


def check_uids(uids):
    for uid in uids:
        if not UUID8.match(uid):
            fail("UID %s is no version 8 UUID" % uid)
    if len(set(uids)) != len(uids):
        fail("two components share a UID")


def read_json(raw):
    if raw and not raw.endswith(b"\n"):
        fail("the file does not end with a line feed")
    if b"\r" in raw:
        fail("a CR in JSON Lines")
    for line in raw.split(b"\n")[:-1]:
        item = json.loads(line.decode("utf-8"))
        if "title" in item:
            if list(item) != ["title", "line"]:
                fail("title keys %s" % list(item))
            print("title line=%d %s" % (item["line"], shown(item["title"])))
            continue
        if list(item) != ["kind", "record", "line", "fields"]:
            fail("record keys %s" % list(item))
        print("%s record=%d line=%d" % (item["kind"], item["record"], item["line"]))
        for key, value in item["fields"].items():
            print("  %s %s" % (key, shown(value)))


def vcard_value(child):
    import vobject

    value = child.value
    if isinstance(value, vobject.vcard.Name):
        return "family=%s given=%s" % (shown(value.family), shown(value.given))
    if isinstance(value, vobject.vcard.Address):
        return "street=%s region=%s code=%s" % (
            shown(value.street), shown(value.region), shown(value.code))
    if isinstance(value, list):
        return " / ".join(shown(part) for part in value)
    return shown(value)


def read_vcard(raw):
    import vobject

    text = check_content_lines(raw)
    uids = []
    for card in vobject.readComponents(text):
        if card.name != "VCARD":
            fail("component %s" % card.name)
        print("VCARD")
        names = [child.name for child in card.getChildren()]
        for required in ("VERSION", "FN", "N", "UID"):
            if required not in names:
                fail("a card without %s" % required)
        for child in card.getChildren():
            if child.name == "VERSION":
                if child.value != "3.0":
                    fail("VERSION %s" % child.value)
                continue
            if child.name == "UID":
                uids.append(child.value)
                continue
            params = ""
            if child.params:
                params = "[%s]" % ";".join(
                    "%s=%s" % (k, ",".join(v)) for k, v in sorted(child.params.items()))
            print("  %s%s %s" % (child.name, params, vcard_value(child)))
    check_uids(uids)


def ical_value(name, value):
    if hasattr(value, "cats"):
        return " / ".join(shown(str(category)) for category in value.cats)
    decoded = value.dt if hasattr(value, "dt") else value
    if isinstance(decoded, datetime.datetime):
        zone = "floating" if decoded.tzinfo is None else str(decoded.tzinfo)
        return "date-time %s %s" % (decoded.strftime("%Y-%m-%d %H:%M:%S"), zone)
    if isinstance(decoded, datetime.date):
        return "date %s" % decoded.isoformat()
    if isinstance(decoded, datetime.timedelta):
        return "duration %d min" % (decoded.total_seconds() // 60)
    return shown(str(decoded))


def read_ical(raw):
    import icalendar

    check_content_lines(raw)
    if not raw:
        print("(empty)")
        return
    calendar = icalendar.Calendar.from_ical(raw)
    if str(calendar.get("VERSION")) != "2.0" or "PRODID" not in calendar:
        fail("VERSION or PRODID")
    uids = []
    for component in calendar.subcomponents:
        print(component.name)
        for required in ("UID", "DTSTAMP"):
            if required not in component:
                fail("%s without %s" % (component.name, required))
        if component.name == "VEVENT" and "DTSTART" not in component:
            fail("VEVENT without DTSTART")
        start = component.get("DTSTART")
        end = component.get("DTEND")
        if start is not None and end is not None:
            if isinstance(start.dt, datetime.datetime) != isinstance(end.dt, datetime.datetime):
                fail("DTSTART and DTEND of different value types")
            if end.dt <= start.dt:
                fail("DTEND not after DTSTART")
        due = component.get("DUE")
        if start is not None and due is not None and due.dt < start.dt:
            fail("DUE before DTSTART")
        uids.append(str(component["UID"]))
        for name, value in component.property_items(recursive=False):
            if name in ("BEGIN", "END", "UID", "DTSTAMP"):
                continue
            print("  %s %s" % (name, ical_value(name, value)))
        for alarm in component.subcomponents:
            if alarm.name != "VALARM":
                fail("subcomponent %s" % alarm.name)
            if "DESCRIPTION" not in alarm or "ACTION" not in alarm or "TRIGGER" not in alarm:
                fail("a VALARM without ACTION, DESCRIPTION or TRIGGER")
            print("  VALARM")
            for name, value in alarm.property_items(recursive=False):
                if name in ("BEGIN", "END"):
                    continue
                print("    %s %s" % (name, ical_value(name, value)))
    check_uids(uids)


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as handle:
        raw = handle.read()
    {"json": read_json, "vcard": read_vcard, "ical": read_ical}[mode](raw)


if __name__ == "__main__":
    main()
