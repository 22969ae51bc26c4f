#!/usr/bin/env python3
"""Fails when a GoogleTest executable holds a suite that is not registered.

Usage: check_suites.py <test executable> <registered suite>...

Folders that register one CTest per suite find the suites by reading their
sources; a suite made some other way would never run. This lists the
executable's tests and names every suite missing from the registered ones.
"""

import subprocess
import sys


def suites_of(listing):
    suites = set()
    for line in listing.splitlines():
        name = line.split("#")[0].strip()
        # Suite lines end with a dot; cases are indented; gtest_main prints a banner.
        if line.startswith(" ") or not name.endswith("."):
            continue
        name = name.rstrip(".")
        # Parameterised suites print as Prefix/Suite or Suite/0.
        parts = name.split("/")
        suites.add(parts[1] if len(parts) > 1 and not parts[1].isdigit() else parts[0])
    return suites


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    listing = subprocess.run([argv[1], "--gtest_list_tests"], capture_output=True, text=True, check=True).stdout
    missing = sorted(suites_of(listing) - set(argv[2:]))
    for suite in missing:
        print(f"suite {suite} is not registered")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
