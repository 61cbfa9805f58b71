#!/usr/bin/env python3
"""Checks that every include in src/ points down the layers (or stays in its
own folder): platform and editions at the bottom, then settings and errors,
core, the features in their order, the terminal layer, and app on top.

Usage: check_layers.py [SRC_DIR]   (exit 1 and one line per wrong include)"""
import pathlib
import re
import sys

# Lower numbers are lower layers.  The features form one layer in which a
# feature may use only the features listed before it (emulation is used by
# menus; menus by transfer; transfer by keys, dialing and disk).
RANK = {
    "platform": 0, "editions": 0,
    "settings": 1, "errors": 1,
    "core": 2,
    "emulation": 3, "menus": 4, "transfer": 5, "keys": 6, "dialing": 6, "disk": 6,
    "terminal": 7,
    "app": 8,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"', re.M)


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    wrong = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in RANK:
            wrong.append(f"{path}: folder {folder!r} has no layer")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if target == folder:
                continue
            if target not in RANK:
                wrong.append(f"{path}: includes {target}/, which has no layer")
            elif RANK[target] >= RANK[folder]:
                wrong.append(f"{path}: {folder}/ includes {target}/ (not a lower layer)")
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
