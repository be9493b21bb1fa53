#!/usr/bin/env python3
"""Checks the include graph of the program's sources (tests and benchmarks aside).

Each .h/.cc pair is one unit. Fails when the units include each other in a circle, when a
folder includes one of a later layer (host < bufio < charset < record < layout, export <
driver; layout and export never include each other), or when a folder holds more than
35 % of the lines. Prints each folder's share of the lines.
"""
import os
import re
import sys

ORDER = {"host": 0, "bufio": 1, "charset": 2, "record": 3, "layout": 4, "export": 4, "driver": 5}
MAX_SHARE = 35.0
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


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


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files = sorted(sources(root))
    known = set(files)
    edges, lines, faults = {}, {}, []
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        top = path.split("/")[0]
        lines[top] = lines.get(top, 0) + text.count("\n")
        for target in INCLUDE.findall(text):
            if target not in known:
                continue
            there = target.split("/")[0]
            if unit(target) != unit(path):
                edges.setdefault(unit(path), set()).add(unit(target))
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
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
