#!/usr/bin/python3
"""Texts as a person reads them in the program at 1366x768: the message of
the due payments with its "Ü", the purge window's ages as given, the
template dialog wide enough for its title, and the offer form, which has no
caption, with an empty title bar instead of the program's name."""

import day as D
import goods as G
import walk as W
import windows
from desktop import DesktopError

DUE_PAYMENTS = "Es sind keine Überweisungen oder Scheckzahlungen fällig; es gibt keine Zahlungsliste."
PURGE = "Vorgänge entfernen"
PURGE_AGES = ["3 Monaten,", "6 Monaten,", "9 Monaten,", "1 Jahr,", "18 Monaten,", "2 Jahren",
              "1! Tag                     erledigt sind"]
TEMPLATE = "Vorgang als Schablone speichern"
PROGRAM_NAME = "ZR45V2"


def due_payments(walk):
    """"Liste fälliger Zahlungen..." on a new company: nothing is due, and the
    message says so with its umlauts."""
    program = walk.program
    program.menu(W.MAIN, "Dienste", "Liste fälliger Zahlungen...")
    box = program.window("Information")
    shown = W.message_text(box)
    if DUE_PAYMENTS not in shown:
        raise DesktopError(f"the due payments' message reads {shown}")
    walk.shot("Keine fälligen Zahlungen")
    program.click(box.control(kind="QPushButton", text="OK"))
    program.window("Information", gone=True)


def purge_window(walk):
    """"Vorgänge entfernen": the ages as the program gives them, then
    "Abbrechen" purges nothing."""
    program = walk.program
    window = walk.open_window(PURGE, lambda: program.menu(W.MAIN, "Dienste", PURGE))
    ages = [c["text"] for c in window.find(kind="QRadioButton")]
    D.expect("ages of the purge", ages, PURGE_AGES)
    walk.shot(PURGE)
    program.click(window.control(kind="QPushButton", text="Abbrechen"))
    program.window(PURGE, gone=True)


def template_dialog(walk):
    """"->" on the sales page: the dialog that saves the operation as a
    template, wide enough for its title; "Abbrechen" saves nothing."""
    program = walk.program
    window = walk.open_window(TEMPLATE, lambda: G.main_button(walk, "->"))
    walk.shot(TEMPLATE)
    program.click(window.control(kind="QPushButton", text="Abbrechen"))
    program.window(TEMPLATE, gone=True)


def offer_title(walk):
    """The offer form: no window on the screen carries the program's name as
    its title."""
    program = walk.program
    window = walk.open_window(D.OFFER.form, lambda: G.main_button(walk, D.OFFER.button))
    named = walk.desktop.run(["xdotool", "search", "--onlyvisible", "--name", f"^{PROGRAM_NAME}$"], check=False)
    if named.strip():
        raise DesktopError(f"windows titled {PROGRAM_NAME!r} on the screen: {named.split()}")
    walk.shot("Angebot ohne Titel")
    program.close_window(window)
    program.window(D.OFFER.form, gone=True)


def texts(walk):
    def first_start():
        walk.start()
        walk.set_up_company()

    walk.step("Erster Start: Betrieb einrichten", first_start)
    walk.step("Liste fälliger Zahlungen: keine Überweisungen", lambda: due_payments(walk), keep_going=True)
    walk.step("Vorgänge entfernen: die Alter", lambda: purge_window(walk), keep_going=True)
    walk.step("Vorgang als Schablone speichern: Titel ganz", lambda: template_dialog(walk), keep_going=True)
    walk.step("Verkauf: Vorgang für das Angebot", lambda: windows.operation(walk))
    walk.step("Angebot: leere Titelleiste", lambda: offer_title(walk), keep_going=True)
    walk.step("Ende", lambda: (walk.end_session(), walk.end_program()))


if __name__ == "__main__":
    W.main(texts, __doc__)
