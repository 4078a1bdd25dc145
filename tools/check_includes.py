#!/usr/bin/env python3
"""Checks the include graph of the program's folders: every include goes to the folder itself or
to one the table below lets it use, and no unit (a header with its source file) reaches itself
through its includes. Prints each breach and exits 1 if there is one."""
import pathlib
import re
import sys

# Which folders each folder may include, besides itself. Calls go one way: down this table.
MAY_INCLUDE = {
    "platform": set(),
    "terminal": {"platform"},
    "console": {"terminal", "platform"},
    "host": {"console", "terminal", "platform"},
    "store": {"host", "console", "terminal", "platform"},
    "door": {"host", "console", "terminal", "platform"},
    "questionnaire": {"store", "host", "console", "terminal", "platform"},
    "review": {"questionnaire", "store", "host", "console", "terminal", "platform"},
    "program": {"review", "questionnaire", "door", "store", "host", "console", "terminal",
                "platform"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([A-Za-z0-9_.]+)"', re.M)


def main(root: pathlib.Path) -> int:
    breaches = []
    edges = {}
    for folder in MAY_INCLUDE:
        for path in sorted((root / folder).glob("*.[ch]pp")):
            unit = f"{folder}/{path.stem}"
            for target_folder, target in INCLUDE.findall(path.read_text()):
                if target_folder != folder and target_folder not in MAY_INCLUDE[folder]:
                    breaches.append(f"{folder}/{path.name} includes {target_folder}/{target}")
                target_unit = f"{target_folder}/{pathlib.Path(target).stem}"
                if target_unit != unit:
                    edges.setdefault(unit, set()).add(target_unit)

    # A loop of units, found by a depth-first walk that meets a unit still on its path.
    state = {}
    path = []

    def walk(unit):
        state[unit] = "open"
        path.append(unit)
        for nxt in sorted(edges.get(unit, ())):
            if state.get(nxt) == "open":
                breaches.append("include loop: " + " -> ".join(path[path.index(nxt):] + [nxt]))
            elif nxt not in state:
                walk(nxt)
        path.pop()
        state[unit] = "done"

    for unit in sorted(edges):
        if unit not in state:
            walk(unit)

    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")))
