#!/usr/bin/python3
"""Text the company cannot hold and the bank-code file, by real keyboard and
mouse input: a customer named in Cyrillic letters, where the form says
which characters cannot be stored before they go in as "?", and the
central bank's file saved as UTF-8 with a byte-order mark, read into the
bank directory with its real code while a line whose code is not 8 digits
is listed."""

import re
import time

import books as B
import day as D
import walk as W
from desktop import DesktopError, inside

NAME = "Иван Müller"
LOST = "Zeichen, die nicht gespeichert werden können: И в а н"
STORED = "???? Müller"

BANK_CODES = "Bankleitzahlen (Bundesbankdatei)..."
BANK_IMPORT = "BLZ - Import"
WARNING = "Warnung"
PLACING_SECONDS = 5


def placed(walk, title):
    """The window titled title once the window manager has placed it: a
    box just shown is looked at until its frame stays where it is."""
    program = walk.program
    box = program.window(title)
    deadline = time.monotonic() + PLACING_SECONDS
    while time.monotonic() < deadline:
        time.sleep(0.1)
        again = program.window(title)
        if again.frame == box.frame and inside(again.frame, again.screen):
            return again
        box = again
    return box


def message(walk, title, *wanted):
    """The message box titled title, each wanted text in it, answered with
    OK; answers its texts."""
    program = walk.program
    box = placed(walk, title)
    walk.check_window(box)
    texts = W.message_text(box)
    shown = "\n".join(texts)
    for text in wanted:
        if text not in shown:
            raise DesktopError(f"message box {title!r} lacks {text!r}: {texts}")
    walk.shot(f"{title} {wanted[0][:40]}")
    program.click(box.control(kind="QPushButton", text="OK"))
    program.window(title, gone=True)
    return texts


def cyrillic_customer(walk):
    program = walk.program
    walk.open_window(D.PARTIES, lambda: program.menu(W.MAIN, "Kunden/ Lieferanten"))
    program.click(program.window(D.PARTIES).control(kind="QPushButton", text="Neu"))
    window = program.window(D.PARTIES)
    name_edit = window.find(kind="QLineEdit", label=re.compile("^(Firma|Name)$"), group="")[0]
    # A person writing Cyrillic has its layout beside the German one; keys
    # xdotool would map on the fly get lost now and then.
    walk.desktop.run(["setxkbmap", "-layout", "de,ru", "-option", ""])
    try:
        program.fill(name_edit, NAME)
    finally:
        walk.desktop.run(["setxkbmap", "-layout", "de", "-option", ""])
    program.key("Tab")
    message(walk, WARNING, LOST, 'Sie werden als "?" gespeichert.')
    shown = program.window(D.PARTIES).find(rect=name_edit["rect"], kind="QLineEdit")
    D.expect("the name field after the warning", shown and shown[0]["text"], STORED)
    walk.shot("Kunde mit Fragezeichen")
    program.click(program.window(D.PARTIES).control(kind="QPushButton", text="Fertig"))
    program.window(D.PARTIES, gone=True)
    D.expect("the customer stored", walk.company.rows("SELECT name1 FROM kk"), [[STORED]])


def bank_line(code, name, bic):
    """A line of the central bank's file: code at 1, name at 108, BIC at 140."""
    return code.ljust(107) + name.ljust(32) + bic.ljust(29) + "\r\n"


def bank_codes(walk):
    program = walk.program
    path = walk.artefacts / "blz_bom.txt"
    path.write_bytes(b"\xef\xbb\xbf" + (bank_line("12030000", "Deutsche Kreditbank Köln", "BYLADEM1001") +
                                        bank_line("1203000", "Sieben Ziffern", "BYLADEM1001")).encode("utf-8"))
    walk.open_window(BANK_IMPORT, lambda: program.menu(W.MAIN, "Dienste", "Import", BANK_CODES))
    program.click(program.window(BANK_IMPORT).control(kind="QPushButton", text="..."))
    B.file_dialog(walk, re.compile("^Öffnen$"), path)
    start = program.window(BANK_IMPORT).control(kind="QPushButton", text="Start")
    if not start["enabled"]:
        raise DesktopError("Start stays disabled with an existing file chosen")
    program.click(start)
    message(walk, WARNING, "1 Zeile wurde eingelesen, 1 Zeile wurde übersprungen",
            "Zeile 2: keine Bankleitzahl aus 8 Ziffern (die erste nicht 0)")
    program.window(BANK_IMPORT, gone=True)
    D.expect("the bank of the first line", walk.company.rows("SELECT bank, bic FROM ibk WHERE blz='12030000'"),
             [["Deutsche Kreditbank Köln", "BYLADEM1"]])
    D.expect("codes not of 8 digits", walk.company.rows("SELECT blz FROM ibk WHERE blz LIKE '%1203000%' "
                                                        "AND blz <> '12030000'"), [])


def imports(walk):
    walk.step("Erster Start", lambda: (walk.start(), walk.set_up_company()))
    walk.step("Kunde mit kyrillischem Namen", lambda: cyrillic_customer(walk), keep_going=True)
    walk.step("Bankleitzahlen mit Byte-Order-Mark", lambda: bank_codes(walk), keep_going=True)
    walk.step("Ende", lambda: (walk.end_session(), walk.end_program()))


if __name__ == "__main__":
    W.main(imports, __doc__)
