"""Faults of the program that a step of the desktop walk meets today.

A step that names one of these is skipped with its reason printed, so that
the walk passes on what works and shows what does not. When a fault is
mended, delete its entry: the steps it guarded run again. The environment
variable ZR45_DESKTOP_KNOWN_FAULTS replaces the list for one run with the
keys it names, separated by commas; set empty, every step runs.
"""

import os

KNOWN_FAULTS = {
    "company-name-editor": "desktop finding 3: the company's name and address cannot be entered, the dated "
                           "grid of Einstellungen > Betrieb takes no input (\"edit: editing failed\")",
    "grid-check-box-click": "desktop finding 11: a click does not tick the check box \"liegt vor\" in the "
                            "bank grid of Kunden und Lieferanten (Space does)",
    "document-form-height": "the offer's and the order confirmation's forms open taller than a 1366x768 "
                            "screen, their bottom below it",
    "window-growth": "desktop finding 6: every window grows by its frame each time it opens and keeps that "
                     "size; Einstellungen does not fit a 1366x768 screen",
}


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
