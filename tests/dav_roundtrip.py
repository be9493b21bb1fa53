"""Puts folders of export files on a CardDAV/CalDAV server and reads them back.

    dav_roundtrip.py STORAGE FOLDER... [--range START END]

Starts Radicale on 127.0.0.1 at a free port, its storage in STORAGE, makes one collection
per folder (an address book for .vcf files, a calendar for .ics), PUTs every file of it
with If-None-Match: * (a new item, never an overwrite), GETs it back and compares what a
parser sees in both. With --range, asks each calendar for the items that overlap the UTC
times START to END (19940325T010000Z) and prints their UIDs. Stops the server at the end.
Prints one line per folder; exits 1 with a message at the first failure.
"""

import base64
import http.client
import os
import socket
import subprocess
import sys
import time

AUTH = {"Authorization": "Basic " + base64.b64encode(b"user:user").decode()}


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(port, method, path, body=None, headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    all_headers = dict(AUTH)
    all_headers.update(headers or {})
    connection.request(method, path, body=body, headers=all_headers)
    response = connection.getresponse()
    data = response.read()
    connection.close()
    return response.status, data


def wait_ready(port, server):
    for _ in range(200):
        if server.poll() is not None:
            fail("the server ended: " + server.stderr.read().decode(errors="replace"))
        try:
            request(port, "OPTIONS", "/")
            return
        except OSError:
            time.sleep(0.05)
    fail("the server did not answer")


def components(text):
    """What a parser sees: each component's properties, sorted, DTSTAMP aside."""
    import vobject

    seen = []
    for top in vobject.readComponents(text):
        for item in [top] + [c for c in top.getChildren() if hasattr(c, "getChildren")]:
            props = sorted(
                "%s%s=%s" % (c.name, sorted(c.params.items()), c.value)
                for c in item.getChildren()
                if not hasattr(c, "getChildren") and c.name not in ("DTSTAMP", "PRODID"))
            seen.append((item.name, props))
    return sorted(seen)


MKCOL_BODY = {
    ".vcf": b'<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav">'
            b"<set><prop><resourcetype><collection/><C:addressbook/></resourcetype></prop></set>"
            b"</mkcol>",
    ".ics": b'<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">'
            b"<set><prop><resourcetype><collection/><C:calendar/></resourcetype></prop></set>"
            b"</mkcol>",
}
TYPES = {".vcf": "text/vcard", ".ics": "text/calendar"}


def range_query(port, path, start, end):
    body = ('<?xml version="1.0"?><C:calendar-query xmlns:D="DAV:" '
            'xmlns:C="urn:ietf:params:xml:ns:caldav"><D:prop><D:getetag/></D:prop>'
            '<C:filter><C:comp-filter name="VCALENDAR"><C:comp-filter name="VEVENT">'
            '<C:time-range start="%s" end="%s"/></C:comp-filter></C:comp-filter></C:filter>'
            "</C:calendar-query>" % (start, end)).encode()
    status, data = request(port, "REPORT", path, body,
                           {"Depth": "1", "Content-Type": "application/xml"})
    if status != 207:
        fail("REPORT %s: %d" % (path, status))
    import re
    return sorted(re.findall(r"/([^/<]+)\.ics</", data.decode()))


def main():
    args = sys.argv[1:]
    window = None
    if "--range" in args:
        at = args.index("--range")
        window = args[at + 1:at + 3]
        args = args[:at]
    storage, folders = args[0], args[1:]
    port = free_port()
    server = subprocess.Popen(
        [sys.executable, "-m", "radicale", "--config", "",
         "--server-hosts", "127.0.0.1:%d" % port,
         "--storage-filesystem-folder", storage, "--auth-type", "none",
         "--logging-level", "warning"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        wait_ready(port, server)
        for number, folder in enumerate(folders):
            names = sorted(n for n in os.listdir(folder) if not n.startswith("."))
            extension = os.path.splitext(names[0])[1] if names else ".vcf"
            collection = "/user/c%d/" % number
            status, data = request(port, "MKCOL", collection, MKCOL_BODY[extension],
                                   {"Content-Type": "application/xml"})
            if status != 201:
                fail("MKCOL %s: %d %s" % (collection, status, data[:200]))
            for name in names:
                with open(os.path.join(folder, name), "rb") as handle:
                    raw = handle.read()
                status, data = request(port, "PUT", collection + name, raw,
                                       {"If-None-Match": "*", "Content-Type": TYPES[extension]})
                if status != 201:
                    fail("PUT %s: %d %s" % (name, status, data[:300]))
                status, back = request(port, "GET", collection + name)
                if status != 200:
                    fail("GET %s: %d" % (name, status))
                if components(back.decode()) != components(raw.decode()):
                    fail("%s came back otherwise:\n%s" % (name, back.decode()))
                # A second PUT of a new item under the same name must be refused.
                status, _ = request(port, "PUT", collection + name, raw,
                                    {"If-None-Match": "*", "Content-Type": TYPES[extension]})
                if status != 412:
                    fail("a second PUT of %s: %d" % (name, status))
            print("%s %d put and read back" % (extension[1:], len(names)))
            if window and extension == ".ics":
                print("in range: " + " ".join(range_query(port, collection, *window)))
    finally:
        server.terminate()
        server.wait(timeout=20)


if __name__ == "__main__":
    main()
