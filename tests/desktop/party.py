#!/usr/bin/python3
"""A new company's first customer typed whole before anything of it is
stored, at full typing speed: master data, on "Banken/ Konditionen/ FiBu" a
bank row with account and bank code (IBAN, BIC and bank filled in by the
form), "Neues Mandat anlegen", the signing date, one click on "liegt vor"
straight from the date, "Mahnungen" Standard, "Fertig": no message, all
stored. Shown again, one click unticks "liegt vor" and one more ticks it;
"Lastschrift" for that customer is then taken; "Beenden" ends the session
without a message, everything on the server."""

import datetime
import re

import day as D
import walk as W
from desktop import DesktopError

CUSTOMER = ("Neukunde Lastschrift GmbH", "Hauptstraße 1", "70173", "Stuttgart")
ACCOUNT = ("532013000", "37040044")
IBAN = "DE89370400440532013000"
SIGNED = (datetime.date.today() - datetime.timedelta(days=3)).strftime("%d.%m.%Y")


def message_boxes(walk):
    return [w for w in walk.program.windows() if w.data.get("class") == "QMessageBox"]


def no_message(walk, after):
    boxes = message_boxes(walk)
    if boxes:
        raise DesktopError(f"{after}: message {W.message_text(boxes[0])}")


def customer_typed_whole(walk):
    program = walk.program
    walk.open_window(D.PARTIES, lambda: program.menu(W.MAIN, "Kunden/ Lieferanten"))
    program.click(program.window(D.PARTIES).control(kind="QPushButton", text="Neu"))
    window = program.window(D.PARTIES)
    name, street, postcode, town = CUSTOMER
    program.fill(window.find(kind="QLineEdit", label=re.compile("^(Firma|Name)$"), group="")[0], name)
    program.fill(window.control(kind="QLineEdit", label="Strasse"), street)
    postcode_edit, town_edit = window.find(kind="QLineEdit", label="(Intern.) Plz/ Ort")[:2]
    program.fill(postcode_edit, postcode)
    program.fill(town_edit, town)
    window = program.select_tab(D.PARTIES, "Banken/ Konditionen/ FiBu")
    grid = window.control(kind="TDBCtrlGrid")
    x, y, w, h = grid["rect"]
    program.click_rect([x, y + h - 10, w, 10], button=3)
    entry = next(i for i in program.popup().control(kind="QMenu")["items"] if i["text"] == "Datensatz hinzufügen")
    program.click_rect(entry["rect"])
    program.fill(D.grid_edit(program.window(D.PARTIES), "Bankkonto"), ACCOUNT[0])
    program.key("Tab")
    program.type(ACCOUNT[1])
    program.key("Tab")
    D.expect("IBAN from account and bank code", D.grid_edit(program.window(D.PARTIES), "IBAN")["text"], IBAN)
    program.click(program.window(D.PARTIES).control(kind="QPushButton", text="Neues Mandat\nanlegen"))
    program.fill(D.grid_edit(program.window(D.PARTIES), "Unterschrieben am"), SIGNED)
    program.click(program.window(D.PARTIES).control(kind="QCheckBox", text="liegt vor"))
    D.expect("\"liegt vor\" after one click",
             program.window(D.PARTIES).control(kind="QCheckBox", text="liegt vor")["checked"], True)
    program.choose(D.PARTIES, program.window(D.PARTIES).control(kind="QComboBox", label="Mahnungen"), "Standard")
    walk.shot("Kunde mit Bankverbindung und Mandat")
    program.click(program.window(D.PARTIES).control(kind="QPushButton", text="Fertig"))
    no_message(walk, "Fertig")
    program.window(D.PARTIES, gone=True)
    stored(walk)


def stored(walk, database=None):
    company = walk.company
    D.expect("customer", company.rows("SELECT nr, name1, mahnkondition FROM kk", database),
             [["1", CUSTOMER[0], "0"]])
    D.expect("address", company.rows("SELECT strasse, intplz, ort FROM kadr WHERE nr=1", database),
             [list(CUSTOMER[1:])])
    D.expect("bank row", company.rows("SELECT konto, blz, iban, eeliegtvor FROM kbk WHERE ktonr=1", database),
             [[*ACCOUNT, IBAN, "True"]])
    D.expect("signed mandate", company.rows("SELECT signdate FROM kmandate", database), [[SIGNED]])


def one_click_ticks(walk):
    """On the customer shown again ("liegt vor" ticked from the signed
    mandate) one click unticks the box and one more ticks it; stored so."""
    program = walk.program
    walk.open_window(D.PARTIES, lambda: program.menu(W.MAIN, "Kunden/ Lieferanten"))
    window = program.select_tab(D.PARTIES, "Banken/ Konditionen/ FiBu")
    for wanted in (False, True):
        program.click(window.control(kind="QCheckBox", text="liegt vor"))
        window = program.window(D.PARTIES)
        D.expect("\"liegt vor\" after one click", window.control(kind="QCheckBox", text="liegt vor")["checked"], wanted)
    walk.shot("liegt vor nach zwei Klicks")
    program.click(window.control(kind="QPushButton", text="Fertig"))
    no_message(walk, "Fertig")
    program.window(D.PARTIES, gone=True)
    D.expect("\"liegt vor\" stored", walk.company.value("SELECT eeliegtvor FROM kbk WHERE ktonr=1"), "True")


def debit_taken(walk):
    """"Lastschrift" for the customer: no refusal, the operation keeps it."""
    program = walk.program
    program.click(program.window(W.MAIN).control(kind="QPushButton", text="Neu"))
    program.fill(program.window(W.MAIN).control(kind="QLineEdit", label="Kundennr."), "1")
    program.key("Return")
    combo = program.window(W.MAIN).control(kind="QComboBox", label="Zahlungsart")
    program.choose(W.MAIN, combo, "Lastschrift")
    no_message(walk, "Lastschrift")
    D.expect("payment method shown",
             program.window(W.MAIN).control(kind="QComboBox", label="Zahlungsart")["text"], "Lastschrift")


def session_left(walk):
    """"Datei > Beenden" ends the session at once, without a message; the
    server holds the customer whole."""
    program = walk.program
    program.menu(W.MAIN, "Datei", "Beenden")
    no_message(walk, "Beenden")
    program.window(W.MAIN, gone=True, seconds=120)
    program.window(W.SELECTION, seconds=60)
    stored(walk, walk.company.uploaded_file())


def run(walk):
    walk.step("Betrieb einrichten", lambda: D.first_start(walk))
    walk.step("Neuer Kunde ganz vor dem ersten Speichern", lambda: customer_typed_whole(walk))
    walk.step("Ein Klick auf \"liegt vor\"", lambda: one_click_ticks(walk))
    walk.step("Lastschrift für den Kunden", lambda: debit_taken(walk))
    walk.step("Sitzung beenden ohne Meldung", lambda: session_left(walk))
    walk.step("Programm beenden", walk.end_program)


if __name__ == "__main__":
    W.main(run, __doc__)
