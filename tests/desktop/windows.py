#!/usr/bin/python3
"""The windows of the business day on a small screen (1366x768 in the suite):
each opens inside the screen with no layout fault (the selection window, the
new-company and password dialogs and the main window as the program starts,
the forms from the main window's menu), and opening and closing it five
times leaves its size and position as they were."""

import walk as W
from desktop import DesktopError

OPENINGS = 5

# The windows the day opens from the main window: title and menu entry.
WINDOWS = [
    ("Einstellungen", "Einstellungen"),
    ("Kunden und Lieferanten", "Kunden/ Lieferanten"),
    ("Artikelverwaltung", "Artikelverwaltung"),
]


def open_window(walk, title, entry):
    walk.program.menu(W.MAIN, entry)
    return walk.program.window(title)


def close_window(walk, window):
    walk.program.close_window(window)
    walk.program.window(window.title, gone=True)


def closing(walk, title, check):
    """Runs check on the window once it is open; the window is closed after
    it whatever check found, so that the next step starts from the main window."""
    try:
        check()
    finally:
        left = [w for w in walk.program.windows() if w.title == title]
        if left:
            close_window(walk, left[0])


def fits(walk, title, entry):
    def check():
        window = open_window(walk, title, entry)
        walk.shot(title)
        walk.check_window(window)
    closing(walk, title, check)


def keeps_its_place(walk, title, entry):
    def check():
        window = open_window(walk, title, entry)
        first = window.frame
        for opening in range(2, OPENINGS + 1):
            close_window(walk, window)
            window = open_window(walk, title, entry)
            if window.frame != first:
                raise DesktopError(f"\"{title}\" opened the first time at {first}, the {opening}. time at "
                                   f"{window.frame}")
    closing(walk, title, check)


def main_window_keeps_its_place(walk):
    first = walk.program.window(W.MAIN).frame
    for opening in range(2, OPENINGS + 1):
        walk.end_session()
        frame = walk.start_company().frame
        if frame != first:
            raise DesktopError(f"the main window opened the first time at {first}, the {opening}. time at {frame}")


def windows(walk):
    def first_start():
        walk.start()
        walk.set_up_company()

    walk.step("Erster Start: Betrieb einrichten", first_start)
    for title, entry in WINDOWS:
        walk.step(f"{title}: im Bildschirm, ohne Layoutfehler", lambda t=title, e=entry: fits(walk, t, e),
                  keep_going=True)
    for title, entry in WINDOWS:
        walk.step(f"{title}: {OPENINGS}-mal geöffnet, Größe und Lage bleiben",
                  lambda t=title, e=entry: keeps_its_place(walk, t, e), keep_going=True)
    walk.step("Sitzung beendet, Start mit Kennwort", lambda: (walk.end_session(), walk.start_company()))
    walk.step(f"Hauptfenster: {OPENINGS}-mal geöffnet, Größe und Lage bleiben",
              lambda: main_window_keeps_its_place(walk), keep_going=True)
    walk.step("Ende", lambda: (walk.end_session(), walk.end_program()))


if __name__ == "__main__":
    W.main(windows, __doc__)
