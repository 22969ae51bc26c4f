#!/usr/bin/python3
"""A cancelled SEPA direct debit collected again, on a desktop by real
keyboard and mouse input: a direct debit and a transfer each written to its
file; the debit submission reached with "Vorherige" and cancelled only once
the question (which says its file must not be sent) is answered "Ja"; while
the window shows the transfers, "Neue SEPA-Einreichung" finds the debit
again under the cancelled number; its file typed over the cancelled one is
replaced only after a question ("Nein" writes and books nothing); with
nothing left due the window says so."""

import re
import xml.etree.ElementTree as ET

import books as B
import day as D
import goods as G
import walk as W
from desktop import DesktopError

SEPA = B.SEPA_FORM
QUESTION = "Bestätigen"
NEW_SUBMISSION = "Neue SEPA-Einreichung"
CANCEL = G.STORED_SUBMISSION
MAKE_FILE = G.MAKE_FILE
FILE_LABEL = "Dateiname (mit vollständigem Pfad)"
DEBIT_FILE = "SEPA-Lastschriften.xml"


def shown_number(walk):
    return walk.program.window(SEPA).control(kind="QLineEdit", label="Nummer")["text"]


def debit_submission(walk):
    rows = walk.company.rows("SELECT nummer FROM sepa_st WHERE art = 5")
    if len(rows) != 1:
        raise DesktopError(f"direct-debit submissions: {rows}")
    return rows[0][0]


def exported(walk, invoice):
    return walk.company.value("SELECT z.exported FROM vkzst z, vkz a WHERE a.nr = z.nr AND z.art = 5 "
                              f"AND a.rechnung = {invoice}") or ""


def answer(walk, title, button, shot):
    """The box titled title answered with button after a screenshot;
    answers its text."""
    program = walk.program
    box = program.window(title)
    walk.check_window(box)
    text = " ".join(c["text"] for c in box.find(kind="QLabel") if c.get("text"))
    walk.shot(shot)
    program.click(box.control(kind="QPushButton", text=button))
    program.window(title, gone=True)
    return text


def open_sepa(walk):
    program = walk.program
    return walk.open_window(SEPA, lambda: program.menu(W.MAIN, "Dienste", "Zahlungsverkehr (SEPA)"))


def cancel_debits(walk, debit):
    """The window opens on a stored submission; "Vorherige" reaches the
    debits. "SEPA stornieren" asks first, naming the written file that must
    not be sent: "Nein" keeps the submission, "Ja" cancels it and the debit
    is open again; the file stays."""
    program = walk.program
    _, invoice, _ = debit
    number = debit_submission(walk)
    xml = walk.artefacts / DEBIT_FILE
    open_sepa(walk)
    for _ in range(3):
        if shown_number(walk) == number:
            break
        program.click(program.window(SEPA).control(kind="QPushButton", text="Vorherige"))
    D.expect("submission shown after Vorherige", shown_number(walk), number)
    for button in ("Nein", "Ja"):
        program.click(program.window(SEPA).control(kind="QPushButton", text=CANCEL))
        question = answer(walk, QUESTION, button, f"SEPA stornieren Frage {button}")
        wanted = [f"Soll die SEPA-Einreichung {number} storniert werden?", str(xml),
                  "darf aber nicht mehr an die Bank gesendet werden."]
        missing = [w for w in wanted if w not in question]
        if missing:
            raise DesktopError(f"the question lacks {missing}: {question!r}")
        if button == "Nein":
            D.expect("debit submission kept after Nein", debit_submission(walk), number)
            D.expect("debit still flagged after Nein", exported(walk, invoice), number)
    D.expect("submissions after the cancel", walk.company.rows("SELECT art FROM sepa_st"), [["51"]])
    D.expect("debit open after the cancel", exported(walk, invoice), "")
    if not xml.exists():
        raise DesktopError(f"the cancelled submission's file {xml} was removed")
    return number, xml.read_bytes()


def debit_again(walk, debit, cancelled):
    """While the transfers are shown, "Neue SEPA-Einreichung" makes a debit
    submission under the cancelled number with the debit again."""
    program = walk.program
    number, _ = cancelled
    if not program.window(SEPA).find(kind="QPushButton", text=CANCEL):
        raise DesktopError("the window does not show the stored transfers")
    program.click(program.window(SEPA).control(kind="QPushButton", text=NEW_SUBMISSION))
    window = program.window(SEPA)
    if not window.control(kind="QRadioButton", text="Basis-Lastschriften")["checked"]:
        raise DesktopError("the new submission is not one of core direct debits")
    window.control(kind="QPushButton", text=MAKE_FILE)
    D.expect("number of the new submission", shown_number(walk), number)
    B.sepa_entry_shown(walk, debit)


def replace_file(walk, debit, cancelled):
    """The file name of the cancelled submission typed in: "Datei erzeugen"
    asks before replacing it. "Nein" writes and books nothing; "Ja" writes
    the file with the debit and flags it."""
    program = walk.program
    _, invoice, total = debit
    number, old = cancelled
    xml = walk.artefacts / DEBIT_FILE
    program.fill(program.window(SEPA).control(kind="QLineEdit", label=FILE_LABEL), str(xml))
    program.key("Tab")
    wanted = f"Die Datei {xml} ist bereits vorhanden. Soll sie ersetzt werden?"
    program.click(program.window(SEPA).control(kind="QPushButton", text=MAKE_FILE))
    D.expect("question before replacing", answer(walk, QUESTION, "Nein", "Datei ersetzen Nein"), wanted)
    program.window(SEPA).control(kind="QPushButton", text=MAKE_FILE)
    D.expect("file after Nein", xml.read_bytes() == old, True)
    D.expect("debit after Nein", exported(walk, invoice), "")
    program.click(program.window(SEPA).control(kind="QPushButton", text=MAKE_FILE))
    D.expect("question before replacing", answer(walk, QUESTION, "Ja", "Datei ersetzen Ja"), wanted)
    D.expect("notice of the file", B.answer_notice(walk, "ZR45"), "Datei wurde korrekt erzeugt!")
    program.window(SEPA).control(kind="QPushButton", text=CANCEL)
    D.expect("debit flagged again", exported(walk, invoice), number)
    B.xmllint("--schema", B.schema(walk, "app/payments", "pain.008.003.02.xsd"), xml)
    amounts = [t.findtext("p:InstdAmt", "", B.SEPA_NS)
               for t in ET.parse(xml).getroot().iterfind(".//p:DrctDbtTxInf", B.SEPA_NS)]
    D.expect("debits in the new file", amounts, [total.replace(".", "").replace(",", ".")])


def nothing_due(walk, cancelled):
    """"Neue SEPA-Einreichung" with nothing due says so and leaves the
    stored submission shown."""
    program = walk.program
    number, _ = cancelled
    submissions = walk.company.rows("SELECT nummer FROM sepa_st ORDER BY nummer")
    program.click(program.window(SEPA).control(kind="QPushButton", text=NEW_SUBMISSION))
    D.expect("notice with nothing due", answer(walk, "Information", "OK", "Nichts zu tun"), "Es gibt nichts zu tun.")
    program.window(SEPA).control(kind="QPushButton", text=CANCEL)
    D.expect("submission shown after the notice", shown_number(walk), number)
    D.expect("submissions", walk.company.rows("SELECT nummer FROM sepa_st ORDER BY nummer"), submissions)
    program.click(program.window(SEPA).control(kind="QPushButton", text=re.compile("^&?Schließen$")))
    program.window(SEPA, gone=True)


def sepa_walk(walk):
    walk.step("Erster Start: Betrieb einrichten", lambda: D.first_start(walk))
    walk.step("Einstellungen: Bank, Gläubiger-Id, USt-Id", lambda: D.bank_and_creditor(walk))
    walk.step("Zwei Kunden und ein Lieferant", lambda: D.parties(walk))
    walk.step("Kunde 1: Bankverbindung und SEPA-Mandat", lambda: D.mandate(walk))
    walk.step("Artikel", lambda: D.make_articles(walk, D.ARTICLES, D.ARTICLES))
    debit = walk.step("Kunde 1: Rechnung per Lastschrift gedruckt (PDF)", lambda: B.debit_invoice(walk))
    walk.step("SEPA-Einreichung geöffnet", lambda: B.sepa_form(walk))
    walk.step("SEPA-Lastschriftdatei erzeugt (XML)", lambda: B.sepa_file(walk, debit))
    walk.step("Lieferant: Bankverbindung", lambda: G.supplier_account(walk))
    purchase = walk.step("Einkauf: Vorgang für den Lieferanten", lambda: G.purchase(walk))
    walk.step("Rechnungseingang: Forderung des Lieferanten", lambda: G.incoming_invoice(walk, purchase))
    walk.step("Zahlungslauf: Überweisung an den Lieferanten", lambda: G.payment_run(walk, purchase))
    walk.step("SEPA-Überweisungsdatei", lambda: G.transfer_file(walk, purchase))
    cancelled = walk.step("Lastschriften storniert nach der Frage", lambda: cancel_debits(walk, debit))
    walk.step("Neue SEPA-Einreichung: die Lastschrift wieder", lambda: debit_again(walk, debit, cancelled))
    walk.step("Vorhandene Datei erst nach der Frage ersetzt", lambda: replace_file(walk, debit, cancelled))
    walk.step("Neue SEPA-Einreichung: nichts zu tun", lambda: nothing_due(walk, cancelled))
    walk.step("Ende: Betrieb zum Server", walk.end_session)
    walk.step("Programm beendet", walk.end_program)


if __name__ == "__main__":
    W.main(sepa_walk, __doc__)
