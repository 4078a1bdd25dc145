#!/usr/bin/env python3
"""Checks that every header of the program's folders opens with what it is for: a comment after
its includes and before its first declaration or namespace. Prints each header without one and
exits 1 if there is one."""
import pathlib
import sys

FOLDERS = ["platform", "terminal", "console", "host", "store", "door", "questionnaire", "review",
           "program"]


def opens_with_purpose(text: str) -> bool:
    for line in text.splitlines():
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        return stripped.startswith("//") or stripped.startswith("/*")
    return False


def main(root: pathlib.Path) -> int:
    missing = [str(path.relative_to(root)) for folder in FOLDERS
               for path in sorted((root / folder).glob("*.hpp"))
               if not opens_with_purpose(path.read_text())]
    for path in missing:
        print(f"{path}: no comment saying what it is for before its first declaration")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")))
