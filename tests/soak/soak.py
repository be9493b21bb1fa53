#!/usr/bin/env python3
"""A soak of the program: many runs of random data files, each stopped part-way.

    python3 tests/soak/soak.py [--runs N] [--jobs N] [--seed N] [--build DIR]

Builds the program and the benchmark's data generator in DIR (build-soak in the source
tree), makes a pool of small random data files, and runs the program
on a pseudo-terminal in every mode (the layout, /d, --utf8, --json, --vcard, --ical), its
data fed through a FIFO piece by piece, stopped part-way by ESC, SIGINT, SIGTERM, SIGHUP or
a file-size limit. Each run is checked for whole records (the text file is the start of a
full run's text, ending at a record end; a calendar then ends), the right status and
messages, and a terminal put back as it was. Prints the counts and exits 1 on any failure,
with the failing runs' details in DIR/soak/failures.
"""

import argparse
import concurrent.futures
import fcntl
import os
import pty
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODES = ["", "/d", "--utf8", "--json", "--vcard", "--ical"]
STOPS = ["esc", "SIGINT", "SIGTERM", "SIGHUP", "limit"]
# Ends every layout record, so that the record ends can be told in the text.
MARK = "@@record@@"
WRITE_ERROR = b"bufio:write error"
REPORT = "件のデータを処理しました".encode("cp932")
ABORTED = "中止しました".encode("cp932")  # the terminal shows LF as CR LF
RUN_TIMEOUT = 30.0


def build(build_dir):
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DLUMARIN_BENCH=ON",
                        "-DLUMARIN_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j8", "--target", "lumarin", "gen_data"],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "lumarin"), os.path.join(build_dir, "bench", "gen_data")


def args_for(mode, data, text, items):
    args = [data, text]
    if mode:
        args.append(mode)
    if mode in ("", "/d", "--utf8"):
        args.append("/s" + MARK)
    if items:
        args.append("/i" + items)
    return args


def record_end(mode):
    if mode == "--utf8":
        return (MARK + "\n").encode()
    if mode in ("", "/d"):
        return (MARK + "\r\n").encode()
    if mode == "--json":
        return b"\n"
    if mode == "--vcard":
        return b"END:VCARD\r\n"
    return None  # a calendar: any component's end


CALENDAR_END = b"END:VCALENDAR\r\n"
COMPONENT_ENDS = (b"END:VEVENT\r\n", b"END:VTODO\r\n", b"END:VJOURNAL\r\n")


def whole_records(mode, good, text):
    """None when `text` is the start of `good` cut at a record end, else what is wrong."""
    if mode == "--ical":
        if text == b"":
            return None
        if not text.endswith(CALENDAR_END):
            return "the calendar has no end"
        body = text[: -len(CALENDAR_END)]
        if not good.startswith(body):
            return "not the start of the full text"
        if not body.endswith(COMPONENT_ENDS):
            return "the calendar's last entry is not whole"
        return None
    if not good.startswith(text):
        return "not the start of the full text"
    if text == b"" or text == good:
        return None
    if text.endswith(record_end(mode)):
        return None
    # /d copies the header and title lines as they come; a stop may follow one, or come
    # before one.
    if mode == "/d" and text.endswith(b"\r\n"):
        before = text.rfind(b"\r\n", 0, len(text) - 2)
        last = text[before + 2 if before >= 0 else 0:]
        if last.startswith(b'"') or good[len(text):len(text) + 1] == b'"':
            return None
    return "the text ends inside a record"


class Run:
    def __init__(self, number, exe, data, items, mode, stop, good, work, rng):
        self.number = number
        self.exe = exe
        self.data = data
        self.items = items
        self.mode = mode
        self.stop = stop
        self.good = good
        self.work = work
        self.rng = rng
        self.problems = []

    def describe(self):
        return "run %d: %s %s stop %s" % (self.number, os.path.basename(self.data),
                                          self.mode or "layout", self.stop)

    def go(self):
        os.makedirs(self.work)
        fifo = os.path.join(self.work, "in.fifo")
        text = os.path.join(self.work, "out.txt")
        os.mkfifo(fifo)
        with open(self.data, "rb") as f:
            data = f.read()
        limit = None
        if self.stop == "limit":
            limit = self.rng.randrange(0, max(1, len(self.good)))
        master, slave = pty.openpty()
        before = termios.tcgetattr(slave)

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            signal.signal(signal.SIGPIPE, signal.SIG_DFL)
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)

        env = dict(os.environ, LC_ALL="C", LANG="C", SOURCE_DATE_EPOCH="764553600",
                   TZ="Asia/Tokyo")
        proc = subprocess.Popen([self.exe] + args_for(self.mode, fifo, text, self.items),
                                stdin=slave, stdout=slave, stderr=slave, env=env,
                                preexec_fn=child_setup, close_fds=True)
        shown = bytearray()
        os.set_blocking(master, False)
        try:
            self.feed(fifo, data, proc, master, shown)
            deadline = time.monotonic() + RUN_TIMEOUT
            while proc.poll() is None:
                if time.monotonic() > deadline:
                    raise subprocess.TimeoutExpired(self.exe, RUN_TIMEOUT)
                drain(master, shown)
                time.sleep(0.001)
            status = proc.returncode
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            self.problems.append("did not end in time")
            status = None
        drain(master, shown)
        after = termios.tcgetattr(slave)
        os.close(slave)
        os.close(master)
        written = read_text(text)
        if status is not None:
            self.check(status, written, bytes(shown), limit)
        if before[3] != after[3] or before[0] != after[0] or before[1] != after[1]:
            self.problems.append("the terminal was not put back: lflag %#x became %#x" %
                                 (before[3], after[3]))
        return self

    def feed(self, fifo, data, proc, master, shown):
        deadline = time.monotonic() + RUN_TIMEOUT
        fd = -1
        while fd < 0:
            try:
                fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                if proc.poll() is not None or time.monotonic() > deadline:
                    return
                time.sleep(0.001)
        os.set_blocking(fd, True)
        pieces = self.rng.randrange(2, 12)
        cut = sorted(self.rng.sample(range(1, max(2, len(data))), min(pieces - 1, len(data) - 1)))
        bounds = [0] + cut + [len(data)]
        stop_after = self.rng.randrange(0, len(bounds) - 1)
        try:
            for i in range(len(bounds) - 1):
                os.write(fd, data[bounds[i]:bounds[i + 1]])
                if i == stop_after and self.stop != "limit":
                    time.sleep(self.rng.choice([0, 0.002, 0.01]))
                    if self.stop == "esc":
                        os.write(master, b"\x1b")
                    else:
                        proc.send_signal(getattr(signal, self.stop))
                drain(master, shown)
                time.sleep(self.rng.choice([0, 0.001, 0.005]))
        except (BrokenPipeError, OSError):
            pass  # the program stopped reading
        finally:
            os.close(fd)

    def check(self, status, written, shown, limit):
        complete = written == self.good
        wrong = whole_records(self.mode, self.good, written)
        if wrong:
            self.problems.append(wrong + " (%d of %d bytes)" % (len(written), len(self.good)))
        if self.stop == "limit":
            expected = 0 if len(self.good) <= limit else 1
            if status != expected:
                self.problems.append("status %d, not %d" % (status, expected))
            if expected == 1 and shown.count(WRITE_ERROR) != 1:
                self.problems.append("the write error shown %d times" % shown.count(WRITE_ERROR))
            if len(written) > limit:
                self.problems.append("more than the limit")
            return
        signo = {"SIGINT": signal.SIGINT, "SIGTERM": signal.SIGTERM, "SIGHUP": signal.SIGHUP}
        if self.stop == "esc":
            allowed = {1}
        else:
            allowed = {-signo[self.stop]}
        # A stop that comes after the last line finds the run done, or in its last writes.
        if complete:
            allowed |= {0}
        if status not in allowed:
            self.problems.append("status %d, not one of %s" % (status, sorted(allowed)))
        # A signal during the last writes of a finished run ends it by that signal, the
        # text whole and reported; any earlier stop says so.
        if status != 0 and ABORTED not in shown and not (complete and REPORT in shown):
            self.problems.append("no message of the stop (%d of %d bytes)" %
                                 (len(written), len(self.good)))
        if WRITE_ERROR in shown:
            self.problems.append("a write error")


def read_text(path):
    """The text file's bytes; a stop before it was opened leaves none."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def drain(master, shown):
    """What the terminal has shown so far, without waiting."""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # nothing more for now
            return
        if not chunk:
            return
        shown.extend(chunk)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=2000)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-soak"))
    options = parser.parse_args()

    exe, gen = build(options.build)
    top = os.path.join(options.build, "soak")
    shutil.rmtree(top, ignore_errors=True)
    os.makedirs(top)
    rng = random.Random(options.seed)

    # The pool: small files of every kind of record, with and without an item file.
    pool = []
    for i in range(24):
        data = os.path.join(top, "data%02d.dat" % i)
        items = os.path.join(top, "data%02d.itm" % i)
        size = rng.choice([2000, 8000, 30000, 90000, 200000])
        subprocess.run([gen, "--bytes", str(size), "--seed", str(options.seed * 1000 + i),
                        data, items], check=True, stdout=subprocess.DEVNULL)
        pool.append((data, items if i % 2 else None))

    # The full text of every file in every mode, from a run that nothing stops.
    goods = {}
    for data, items in pool:
        for mode in MODES:
            text = os.path.join(top, "good.txt")
            r = subprocess.run([exe] + args_for(mode, data, text, items), capture_output=True,
                               env=dict(os.environ, SOURCE_DATE_EPOCH="764553600",
                                        TZ="Asia/Tokyo"))
            if r.returncode != 0:
                sys.exit("soak: the full run of %s %s failed" % (data, mode))
            with open(text, "rb") as f:
                goods[(data, mode)] = f.read()

    runs = []
    for n in range(options.runs):
        data, items = rng.choice(pool)
        mode = MODES[n % len(MODES)]
        stop = STOPS[(n // len(MODES)) % len(STOPS)]
        runs.append(Run(n, exe, data, items, mode, stop, goods[(data, mode)],
                        os.path.join(top, "run%05d" % n), random.Random(rng.random())))

    started = time.monotonic()
    counts = {}
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as executor:
        for run in executor.map(Run.go, runs):
            key = (run.mode or "layout", run.stop)
            total, stopped_early, failed = counts.get(key, (0, 0, 0))
            early = read_text(os.path.join(run.work, "out.txt")) != run.good
            counts[key] = (total + 1, stopped_early + early, failed + bool(run.problems))
            if run.problems:
                failures.append(run.describe() + ": " + "; ".join(run.problems))
            else:
                shutil.rmtree(run.work, ignore_errors=True)
    elapsed = time.monotonic() - started

    print("%-8s %-8s %6s %8s %6s" % ("mode", "stop", "runs", "partial", "failed"))
    for (mode, stop), (total, early, failed) in sorted(counts.items()):
        print("%-8s %-8s %6d %8d %6d" % (mode, stop, total, early, failed))
    total = sum(c[0] for c in counts.values())
    early = sum(c[1] for c in counts.values())
    print("soak: %d runs in %.0f s, %d stopped before the end of the text, %d failed" %
          (total, elapsed, early, len(failures)))
    if failures:
        with open(os.path.join(top, "failures"), "w") as f:
            f.write("\n".join(failures) + "\n")
        for line in failures[:20]:
            print(line)
        sys.exit(1)


if __name__ == "__main__":
    main()
