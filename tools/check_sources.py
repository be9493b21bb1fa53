#!/usr/bin/env python3
"""Checks the shape of the program's sources (every .h and .cc outside tests/ and bench/).

Fails when
- the units (each .h/.cc pair one unit) include each other in a circle, or a folder
  includes one of a later layer: host < bufio < charset < record < layout, export <
  driver, and layout and export never include each other;
- a folder holds more than 35 % of the lines;
- an export writer (json, vcard, ical, notes) includes another export header than its
  own, export/record.h and the rules of its format (content_line.h, json_string.h,
  mapping.h), or a file other than export/run.cc includes a writer;
- a function is longer than 80 lines;
- a file other than host/simd.h tests __SSE2__;
- the version of CMakeLists.txt's project() stands in a source, the manual page or a test.
Prints each folder's share of the lines and the longest functions.
"""
import os
import re
import sys

ORDER = {"host": 0, "bufio": 1, "charset": 2, "record": 3, "layout": 4, "export": 4, "driver": 5}
WRITERS = ("export/json", "export/vcard", "export/ical", "export/notes")
# mapping.h: the forms that apps read in a card, an entry or a note (TYPE, ADR region,
# CATEGORIES, titles), pure functions of a record's fields and nothing of the run.
WRITER_INCLUDES = ("export/record.h", "export/content_line.h", "export/json_string.h",
                   "export/mapping.h")
MAX_SHARE = 35.0
MAX_FUNCTION_LINES = 80
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
CODE_NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
FUNCTION_HEAD_END = r"\)( (const|noexcept|override|final))*( -> [^;{}]*)? ?$"
NOT_A_FUNCTION = re.compile(r'\b(if|for|while|switch|catch|namespace|struct|class|enum|union)\b|=\s*$')


def blank_noise(text):
    """Comments, strings and characters as blanks, line feeds kept."""
    return CODE_NOISE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def long_functions(path, text):
    """(lines, first line) of every function body outside another function."""
    code = blank_noise(text)
    found = []
    stack = []  # True for a function body
    head_start = 0
    for i, c in enumerate(code):
        if c == "{":
            head = " ".join(code[head_start:i].split())
            is_function = (not any(stack) and not NOT_A_FUNCTION.search(head) and
                           re.search(FUNCTION_HEAD_END, head) is not None)
            stack.append((is_function, code.count("\n", 0, i) + 1))
            head_start = i + 1
        elif c == "}":
            if stack:
                is_function, first = stack.pop()
                if is_function:
                    found.append((code.count("\n", 0, i) + 1 - first + 1, first))
            head_start = i + 1
        elif c == ";":
            head_start = i + 1
    return found


def sources(root):
    """Every .h and .cc outside tests/, bench/ and the build folders."""
    for base, folders, names in os.walk(root):
        if base == root:
            folders[:] = [f for f in folders
                          if f not in ("tests", "bench", ".git") and not f.startswith("build")]
        for name in names:
            if name.endswith((".h", ".cc")):
                yield os.path.relpath(os.path.join(base, name), root)


def unit(path):
    return os.path.splitext(path)[0]


def version_copies(root, version):
    """Files that write the version out: sources, tests, the manual page, the scripts."""
    faults = []
    pattern = re.compile(r"(?<![0-9.])" + re.escape(version) + r"(?![0-9])")
    for base, folders, names in os.walk(root):
        if base == root:
            folders[:] = [f for f in folders
                          if f not in ("examples", ".git") and not f.startswith("build")]
        for name in names:
            path = os.path.relpath(os.path.join(base, name), root)
            if path == "CMakeLists.txt" or name.endswith(".md"):
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                if pattern.search(f.read()):
                    faults.append(f"{path} writes the version {version}: CMakeLists.txt alone does")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files = sorted(sources(root))
    known = set(files)
    edges, lines, faults, lengths = {}, {}, [], []
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        version = re.search(r"project\([^)]*VERSION\s+([0-9.]+)", f.read()).group(1)
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        top = path.split("/")[0]
        for count, first in long_functions(path, text):
            lengths.append((count, f"{path}:{first}"))
        if path != "host/simd.h" and "__SSE2__" in text:
            faults.append(f"{path} tests __SSE2__: host/simd.h decides it")
        lines[top] = lines.get(top, 0) + text.count("\n")
        for target in INCLUDE.findall(text):
            if target not in known:
                continue
            there = target.split("/")[0]
            if unit(target) != unit(path):
                edges.setdefault(unit(path), set()).add(unit(target))
                if (unit(path) in WRITERS and there == "export" and
                        target not in WRITER_INCLUDES):
                    faults.append(f"{path} includes {target}: a writer knows the record alone")
                if unit(target) in WRITERS and unit(path) not in ("export/run",):
                    faults.append(f"{path} includes {target}: export/run.cc alone knows the writers")
            if top not in ORDER or there not in ORDER:
                faults.append(f"{path} includes {target}: a folder of no layer")
            elif ORDER[there] > ORDER[top] or (ORDER[there] == ORDER[top] and there != top):
                faults.append(f"{path} includes {target}: {there} is no layer below {top}")
    # A depth-first search: a unit met again while still on the path closes a circle.
    state = {}

    def visit(node, path):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                faults.append("circle: " + " -> ".join(path[path.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])
    total = sum(lines.values())
    for folder in sorted(lines, key=lambda f: ORDER.get(f, 9)):
        share = 100.0 * lines.get(folder, 0) / total
        print(f"{folder:8} {lines.get(folder, 0):6} lines {share:5.1f} %")
        if share > MAX_SHARE:
            faults.append(f"{folder} holds {share:.1f} % of the lines (at most {MAX_SHARE:.0f} %)")
    print(f"{'total':8} {total:6} lines")
    lengths.sort(reverse=True)
    print("longest functions: " + ", ".join(f"{where} ({count})" for count, where in lengths[:3]))
    faults += [f"{where}: a function of {count} lines (at most {MAX_FUNCTION_LINES})"
               for count, where in lengths if count > MAX_FUNCTION_LINES]
    faults += version_copies(root, version)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
