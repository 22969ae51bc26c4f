#!/usr/bin/python3
"""The DTAUS window at 1600x1000: a transfer run stored through its item
dialog, "Neuer DTAUS" taking its payment over, and "Zurück" to the stored
run, which the window shows read-only: its kind, medium, bank and dates
disabled, and a click on "Lastschrifteinzug" leaves it a transfer run."""

import re

import day as D
import goods as G
import walk as W
from desktop import DesktopError

DTAUS = "Zahlungsverkehr - Datenträgeraustausch"
ITEM_DIALOG = "DTA - Einzelheiten"
PURPOSE = " geprüft"
TRANSFERS = 51
# The groups of the run's settings: none of them may act on a stored run.
SETTING_GROUPS = ("Art", "Medium", "Bank", "Diskette (DTAUS0)", "DTAUS-Datei", "Fälligkeiten bis inkl.")


def supplier_payment(walk):
    """The firm's bank, the supplier and its account, a purchase with its
    goods receipt and invoice, and the payment run paying it by transfer: a
    transfer due."""
    program = walk.program
    D.bank_and_creditor(walk)
    D.parties(walk)
    G.supplier_account(walk)
    walk.open_window(D.ARTICLE_FORM, lambda: program.menu(W.MAIN, "Artikelverwaltung"))
    for made in D.ARTICLES[:2]:
        D.article(walk, *made)
    program.click(program.window(D.ARTICLE_FORM).control(kind="QPushButton", text="OK"))
    program.window(D.ARTICLE_FORM, gone=True)
    operation = G.purchase(walk)
    G.goods_receipt(walk, operation)
    G.incoming_invoice(walk, operation)
    G.payment_run(walk, operation)


def shown_run(walk):
    return walk.program.window(DTAUS).control(kind="QLineEdit", label="Nummer")["text"]


def answer_messages(walk):
    """Answers the message boxes the window shows (a payment taken over from
    a stored run is told); answers their texts."""
    program = walk.program
    texts = []
    for box in [w for w in program.windows() if w.data.get("class") == "QMessageBox"]:
        texts += W.message_text(box)
        walk.shot("Meldung")
        program.click(box.control(kind="QPushButton", text="OK"))
    return texts


def stored_run(walk):
    """The window opens on a new transfer run; an item edited in the item
    dialog stores it unwritten."""
    program = walk.program
    window = walk.open_window(DTAUS, lambda: program.menu(W.MAIN, "Dienste", "DTA (veraltet)"))
    D.expect("kind of the new run", window.control(kind="QRadioButton", text="Überweisungen")["checked"], True)
    grid = window.control(kind="QAbstractItemView")
    supplier = D.CUSTOMERS[G.SUPPLIER - 1][2]
    cell = next((c for c in grid["cells"] if supplier.upper() in c["text"]), None)
    if cell is None:
        raise DesktopError(f"the run does not list {supplier}: {[c['text'] for c in grid['cells']]}")
    program.click_rect(cell["rect"], double=True)
    dialog = walk.open_window(ITEM_DIALOG, lambda: None)
    purpose = dialog.control(kind="QLineEdit", label="Verwendungszweck")
    program.click(purpose)
    program.key("End")
    program.type(PURPOSE)
    walk.shot("Posten bearbeitet")
    program.click(program.window(ITEM_DIALOG).control(kind="QPushButton", text=re.compile("^Schlie")))
    program.window(ITEM_DIALOG, gone=True)
    number = shown_run(walk)
    D.expect("the stored run", walk.company.rows(f"SELECT art FROM dta_st WHERE nummer='{number}'"),
             [[str(TRANSFERS)]])
    return number


def read_only(walk, number):
    """"Neuer DTAUS" makes a new run, "Zurück" shows the stored one with
    every setting disabled; a click on "Lastschrifteinzug" changes nothing."""
    program = walk.program
    program.click(program.window(DTAUS).control(kind="QPushButton", text="Neuer DTAUS"))
    answer_messages(walk)
    if shown_run(walk) == number:
        raise DesktopError(f"\"Neuer DTAUS\" made no new run: {number} is still shown")
    walk.shot("Neuer DTAUS")
    program.click(program.window(DTAUS).control(kind="QPushButton", text="Zurück"))
    window = program.window(DTAUS)
    D.expect("run shown after \"Zurück\"", shown_run(walk), number)
    settings = [c for c in window.controls if c.get("group") in SETTING_GROUPS]
    D.expect("settings of the stored run", sorted({c["group"] for c in settings}), sorted(SETTING_GROUPS))
    enabled = [f"{c['group']}: {c['text'] or c['kind']}" for c in settings if c["enabled"]]
    if enabled:
        raise DesktopError(f"settings of the stored run {number} enabled: {enabled}")
    program.click(window.control(kind="QRadioButton", text="Lastschrifteinzug"))
    window = program.window(DTAUS)
    D.expect("kind shown", window.control(kind="QRadioButton", text="Überweisungen")["checked"], True)
    D.expect("kind stored", walk.company.rows(f"SELECT art FROM dta_st WHERE nummer='{number}'"), [[str(TRANSFERS)]])


def close(walk):
    program = walk.program
    program.click(program.window(DTAUS).control(kind="QPushButton", text="Schließen"))
    program.window(DTAUS, gone=True)


def dtaus(walk):
    def first_start():
        walk.start()
        walk.set_up_company()

    walk.step("Erster Start: Betrieb einrichten", first_start)
    walk.step("Lieferant, Einkauf und Zahlungslauf: eine Überweisung fällig", lambda: supplier_payment(walk))
    number = walk.step("DTAUS: Lauf im Posten-Dialog gespeichert", lambda: stored_run(walk))
    walk.step("DTAUS: Zurück zum gespeicherten Lauf, Einstellungen gesperrt", lambda: read_only(walk, number))
    walk.step("DTAUS geschlossen", lambda: close(walk))
    walk.step("Ende", lambda: (walk.end_session(), walk.end_program()))


if __name__ == "__main__":
    W.main(dtaus, __doc__)
