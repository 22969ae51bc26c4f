"""Faults of the program that a step of the desktop walk meets today.

A step that names one of these is skipped with its reason printed, so that
the walk passes on what works and shows what does not. When a fault is
mended, delete its entry: the steps it guarded run again. The environment
variable ZR45_DESKTOP_KNOWN_FAULTS replaces the list for one run with the
keys it names, separated by commas; set empty, every step runs.
"""

import os

# key: what goes wrong, with the finding it comes from. None today.
KNOWN_FAULTS = {}


def active():
    """The keys of the faults steps are skipped for in this run."""
    given = os.environ.get("ZR45_DESKTOP_KNOWN_FAULTS")
    if given is None:
        return set(KNOWN_FAULTS)
    keys = {key.strip() for key in given.split(",") if key.strip()}
    unknown = keys - set(KNOWN_FAULTS)
    if unknown:
        raise ValueError(f"ZR45_DESKTOP_KNOWN_FAULTS names unknown faults: {sorted(unknown)}")
    return keys
