"""The books of the desktop day: a dunning letter, the SEPA direct-debit
file, the booking list and its file, the tax-audit export, and the
program's own backup and restore. Each step checks what it left in the
company's files and in the files it wrote."""

import csv
import datetime
import re
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

import day as D
import folders
import walk as W
from desktop import DesktopError

DUNNING_FORM = "Mahnungen"
SEPA_FORM = "SEPA Zahlungsverkehr"
BOOKING_LIST = "Primanote"
TAX_AUDIT = "Prüf-CD GDPdU"
BURNER = "CD Brenner"
BACKUP_FOLDER_DIALOG = "Sicherungsverzeichnis"

# The operation the customer with the mandate pays by direct debit.
DEBIT_SALE = (1, [("1002", "1")])
DEBIT_METHOD = "Lastschrift"
DEBIT_INVOICE_PDF = "Rechnung Lastschrift"
SEPA_NS = {"p": "urn:iso:std:iso:20022:tech:xsd:pain.008.003.02"}
CHART_OF_ACCOUNTS = "SKR03"
# Standard accounts the day's bookings need: domestic sales, the bank of
# a transfer received and of a direct debit through bank 1.
NEEDED_ACCOUNTS = (2021, 2110, 2112)
BOOKING_FIELDS = 9

ANSWER_SECONDS = 60


def today():
    return datetime.date.today().strftime("%d.%m.%Y")


def schema(walk, folder, name):
    return Path(walk.args.source) / folder / "tests/schemas" / name


def xmllint(*args):
    out = subprocess.run(["xmllint", "--noout", *map(str, args)], capture_output=True, text=True)
    if out.returncode != 0:
        raise DesktopError(f"xmllint {' '.join(map(str, args))}:\n{out.stderr}")


def wait_for(what, condition, seconds=ANSWER_SECONDS):
    deadline = time.monotonic() + seconds
    while True:
        found = condition()
        if found:
            return found
        if time.monotonic() > deadline:
            raise DesktopError(f"{what} within {seconds} s")
        time.sleep(0.1)


def answer_notice(walk, title, button="OK"):
    """The notice titled title answered with its button; answers its text."""
    program = walk.program
    notice = program.window(title)
    walk.check_window(notice)
    text = " ".join(c["text"] for c in notice.find(kind="QLabel") if c.get("text"))
    program.click(notice.control(kind="QPushButton", text=button))
    program.window(title, gone=True)
    return text


def notices(walk, title):
    return [w for w in walk.program.windows() if not w.data["popup"] and w.title == title]


def submenu(walk, window_title, top, *entries):
    """A menu entry reached through submenus: each popup is waited for
    until it lists the next entry (a submenu opens after its parent)."""
    program = walk.program
    program.menu(window_title, top)
    for text in entries:
        def listing():
            for popup in (w for w in program.windows() if w.data["popup"]):
                for item in popup.control(kind="QMenu")["items"]:
                    if item["text"].replace("&", "") == text and item["enabled"]:
                        return item
            return None
        program.click_rect(wait_for(f"no menu entry {text!r}", listing)["rect"])


def open_invoices(walk, customer):
    """The customer's invoices with something left to pay: (number,
    operation, open amount in euro)."""
    rows = walk.company.rows("SELECT r.nr, r.vorgang, r.forderung, r.bezahlt FROM vkrech r, vk v "
                             f"WHERE v.nr = r.vorgang AND v.kunde = {customer} ORDER BY r.nr")
    found = []
    for number, operation, claim, paid in rows:
        left = D.euro(walk, claim) - D.euro(walk, paid or "0")
        if left > 0.005:
            found.append((number, operation, round(left, 2)))
    return found


def printed_total(pdf):
    return dict(D.SUM_LINE.findall(D.pdf_text(pdf)))["Gesamtbetrag"]


# 1. The dunning letter.

def dunning_grace(walk):
    """Customer 1 dunned from the day an invoice falls due: "Karenz bis zum
    Mahnbeginn" set to 0 days on the customer's conditions, by its arrows'
    box as a person types a number."""
    program = walk.program
    window = D.bank_page_of_party_1(walk)
    box = window.control(kind="QAbstractSpinBox", label="Karenz bis zum Mahnbeginn")
    program.fill(box, "0")
    program.key("Tab")
    program.click(program.window(D.PARTIES).control(kind="QPushButton", text="Fertig"))
    program.window(D.PARTIES, gone=True)
    D.expect("grace days of customer 1", walk.company.value("SELECT mahnkarenz FROM kk WHERE nr = 1"), "0")


def dunning_letter(walk):
    """The reminder of customer 1's open invoice, chosen in the dunning list
    and printed to a PDF through the print dialog: the customer, the invoice
    and its open amount, which is the invoice's printed total."""
    program = walk.program
    due = open_invoices(walk, 1)
    if not due:
        raise DesktopError("customer 1 has no open invoice to dun")
    number, operation, amount = due[0]
    window = walk.open_window(DUNNING_FORM, lambda: program.menu(W.MAIN, "Dienste", "Mahnen..."))
    grid = window.control(kind="QAbstractItemView")
    column = {c["title"]: c["column"] for c in grid["columns"]}
    rows = {c["row"] for c in grid["cells"] if c["column"] == column["Rechnung"] and c["text"] == number}
    cell = next((c for c in grid["cells"] if c["row"] in rows and c["column"] == column["Kundenname"]), None)
    if cell is None:
        raise DesktopError(f"the dunning list does not show invoice {number}: {grid['cells']}")
    program.click_rect(cell["rect"])
    window = program.window(DUNNING_FORM)
    if not window.find(kind="QLabel", text=re.compile(r"^1 von \d+ Datensätzen markiert$")):
        raise DesktopError(f"the click did not mark the item: {[c['text'] for c in window.find(kind='QLabel')]}")
    # The first "Mahnen" prints, the second mails.
    program.click(window.find(kind="QPushButton", text="Mahnen")[0])
    pdf = walk.artefacts / "Mahnung.pdf"
    D.print_to_file(walk, pdf)
    walk.shot("Mahnung gedruckt")
    program.close_window(program.window(DUNNING_FORM))
    program.window(DUNNING_FORM, gone=True)

    text = D.pdf_text(pdf)
    _, _, name, street, postcode, town, _, _ = D.CUSTOMERS[0]
    total = printed_total(walk.artefacts / f"{D.INVOICE.form}.pdf")
    wanted = [name, street, f"{postcode} {town}", f"Rechnung Nr. {number}/{operation}", "Zahlungserinnerung",
              f"{D.money(amount)} Euro", f"{total} Euro"]
    missing = [w for w in wanted if w not in text]
    if missing:
        raise DesktopError(f"{pdf.name} lacks {missing}:\n{text}")
    item = walk.company.rows(f"SELECT kunde, faellig, edat FROM mahn WHERE re = {number}")
    D.expect("dunning item after its letter", item, [["1", "False", today()]])


# 2. The direct debit and its SEPA file.

def debit_invoice(walk):
    """A sale for customer 1, who has the mandate, paid by direct debit: the
    payment method chosen on the sales page, the invoice with delivery
    printed; the invoice books the debit. Answers the total on the screen."""
    program = walk.program
    operation = D.sale(walk, *DEBIT_SALE)
    program.choose(W.MAIN, program.window(W.MAIN).control(kind="QComboBox", label="Zahlungsart"), DEBIT_METHOD)
    D.print_document(walk, D.INVOICE_WITH_DELIVERY, operation, DEBIT_SALE, name=DEBIT_INVOICE_PDF)
    shown = program.window(W.MAIN).control(kind="QLineEdit", label="Gesamt brutto")["text"]
    total = printed_total(walk.artefacts / f"{DEBIT_INVOICE_PDF}.pdf")
    D.expect("total on the screen", shown, f"{total} Euro")
    number = walk.company.value(f"SELECT nr FROM vkrech WHERE vorgang = {operation}")
    debits = walk.company.rows("SELECT z.betrag FROM vkzst z, vkz a WHERE a.nr = z.nr AND z.art = 5 "
                               f"AND a.rechnung = {number}")
    D.expect("direct debit booked for the invoice", [D.euro(walk, r[0]) for r in debits], [D.german_number(total)])
    return operation, number, total


def sepa_form(walk):
    """Zahlungsverkehr (SEPA) opens a new submission of core direct debits."""
    program = walk.program
    window = walk.open_window(SEPA_FORM, lambda: program.menu(W.MAIN, "Dienste", "Zahlungsverkehr (SEPA)"))
    kind = window.control(kind="QRadioButton", text="Basis-Lastschriften")
    if not kind["checked"]:
        raise DesktopError("the new submission is not one of core direct debits")
    return window


def sepa_entry_shown(walk, debit):
    """The grid of the submission shows the debit with its amount."""
    _, _, total = debit
    grid = walk.program.window(SEPA_FORM).control(kind="QAbstractItemView")
    shown = [c["text"] for c in grid.get("cells", [])]
    if f"{total} Euro" not in shown or D.CUSTOMERS[0][2] not in " ".join(shown):
        raise DesktopError(f"the submission's grid does not show the debit of {total} Euro: {shown}")


def sepa_file(walk, debit):
    """The submission's file written where it is typed, valid against the
    published schema, holding customer 1's debit under the mandate with the
    amount printed on the invoice and shown on the screen."""
    program = walk.program
    operation, number, total = debit
    xml = walk.artefacts / "SEPA-Lastschriften.xml"
    window = program.window(SEPA_FORM)
    program.fill(window.control(kind="QLineEdit", label="Dateiname (mit vollständigem Pfad)"), str(xml))
    program.key("Tab")
    program.click(program.window(SEPA_FORM).control(kind="QPushButton", text=re.compile(r"^Datei\s+erzeugen$")))
    D.expect("notice of the file", answer_notice(walk, "ZR45"), "Datei wurde korrekt erzeugt!")
    walk.shot("SEPA-Datei erzeugt")
    program.click(program.window(SEPA_FORM).control(kind="QPushButton", text="Schließen"))
    program.window(SEPA_FORM, gone=True)
    if not xml.exists():
        raise DesktopError(f"no SEPA file {xml}")
    xmllint("--schema", schema(walk, "app/payments", "pain.008.003.02.xsd"), xml)
    debits = [t for t in ET.parse(xml).getroot().iterfind(".//p:DrctDbtTxInf", SEPA_NS)
              if f"Re {number}-{operation}" in (t.findtext("p:RmtInf/p:Ustrd", "", SEPA_NS))]
    if len(debits) != 1:
        raise DesktopError(f"{xml.name} holds {len(debits)} debits of invoice {number}")
    debit = debits[0]
    D.expect("mandate of the debit", debit.findtext("p:DrctDbtTx/p:MndtRltdInf/p:MndtId", "", SEPA_NS),
             D.MANDATE["reference"])
    D.expect("account debited", debit.findtext("p:DbtrAcct/p:Id/p:IBAN", "", SEPA_NS), D.MANDATE["IBAN"])
    D.expect("amount debited", debit.findtext("p:InstdAmt", "", SEPA_NS), total.replace(".", "").replace(",", "."))


# 3. The booking list and its file.

def accounts(walk):
    """Einstellungen, Kontierung: the accounts of a chart of accounts set in
    with its button; without them nothing can be booked."""
    program = walk.program
    walk.open_window(D.SETTINGS, lambda: program.menu(W.MAIN, "Einstellungen"))
    window = program.select_tab(D.SETTINGS, "Kontierung")
    charts = next(v for v in window.find(kind="QAbstractItemView")
                  if any(c["text"] == CHART_OF_ACCOUNTS for c in v.get("cells", [])))
    program.click_rect(next(c for c in charts["cells"] if c["text"] == CHART_OF_ACCOUNTS)["rect"])
    program.click(program.window(D.SETTINGS).control(kind="QPushButton",
                                                     text="Daten für ausgewählten Kontenrahmen einsetzen"))
    walk.shot("Kontierung")
    program.click(program.window(D.SETTINGS).control(kind="QPushButton", text="OK"))
    program.window(D.SETTINGS, gone=True)
    for number in NEEDED_ACCOUNTS:
        account = D.settings_value(walk, number)
        if not account or account == "0":
            raise DesktopError(f"standard account {number} is {account!r} after setting in {CHART_OF_ACCOUNTS}")


def booking_list(walk):
    """Buchen: the new booking list shows the day's invoices and payments;
    its file written where it is typed, nine fields a line; every document
    stamped with the list's number."""
    program = walk.program
    program.menu(W.MAIN, "Dienste", "Buchen...")
    window = program.window(BOOKING_LIST)
    walk.check_window(window)
    # Documents that cannot be booked are named in a notice first.
    not_booked = answer_notice(walk, "Information") if notices(walk, "Information") else ""
    window = program.window(BOOKING_LIST)
    grid = window.control(kind="QAbstractItemView")
    column = {c["title"]: c["column"] for c in grid["columns"]}
    comments = {c["text"].strip() for c in grid["cells"] if c["column"] == column["Kommentar"]}
    # The day's invoices and the payments received for them; credits of
    # other steps have rules of their own.
    # The customer, whose account the document's lines name, tells them
    # from a purchase document of the same number.
    invoices = walk.company.rows("SELECT r.nr, r.vorgang, r.forderung, v.kunde FROM vkrech r, vk v "
                                 "WHERE v.nr = r.vorgang AND r.forderung > 0 ORDER BY r.nr")
    payments = walk.company.rows("SELECT a.rechnung, r.vorgang, z.betrag, v.kunde FROM vkzst z, vkz a, vkrech r, vk v "
                                 "WHERE a.nr = z.nr AND r.nr = a.rechnung AND v.nr = r.vorgang AND z.betrag > 0 "
                                 "ORDER BY z.nr")
    wanted = [f"Re {n}/{v}" for n, v, _, _ in invoices] + [f"Bez {n}/{v}" for n, v, _, _ in payments]
    missing = [w for w in wanted if w not in comments]
    if missing:
        raise DesktopError(f"the booking list lacks {missing}: {sorted(comments)} {not_booked}")
    number = window.control(kind="QLineEdit", label="Nummer")["text"]
    target = walk.artefacts / f"Primanote_{number}.txt"
    program.fill(window.control(kind="QLineEdit", group=re.compile("^Zieldatei")), str(target))
    program.key("Tab")
    program.click(program.window(BOOKING_LIST).control(kind="QPushButton", text="Datei erzeugen"))
    D.expect("notice of the file", answer_notice(walk, "Information"), "Die angegebene Datei wurde erzeugt.")
    walk.shot("Primanote Datei erzeugt")
    program.click(program.window(BOOKING_LIST).control(kind="QPushButton", text="Schließen"))
    program.window(BOOKING_LIST, gone=True)

    lines = booking_lines(target)
    # An invoice debits the customer's account, a payment credits it.
    documents = [(f"Re {n}/{v}", c, k, 2) for n, v, c, k in invoices] + \
                [(f"Bez {n}/{v}", b, k, 3) for n, v, b, k in payments]
    for comment, amount, customer, account in documents:
        gross = [D.german_number(f[4]) for f in lines if f[7].strip() == comment and f[account] == customer]
        if round(sum(gross), 2) != D.euro(walk, amount):
            raise DesktopError(f"{target.name}: the lines of {comment} add up to {sum(gross):.2f}, "
                               f"the document is {D.euro(walk, amount)}")
    stamps = {r[0] for r in walk.company.rows("SELECT pn FROM vkrech WHERE forderung > 0")}
    stamps |= {r[0] for r in walk.company.rows("SELECT pn FROM vkzst WHERE betrag > 0")}
    D.expect("booking list stamped on the invoices and payments", stamps, {number})


def booking_lines(path):
    """The booking file's lines as their fields: each field ends with ";"."""
    text = path.read_bytes().decode("latin-1")
    lines = [line for line in text.split("\r\n") if line]
    if not lines:
        raise DesktopError(f"{path.name} is empty")
    for line in lines:
        if not line.endswith(";") or line.count(";") != BOOKING_FIELDS:
            raise DesktopError(f"{path.name}: not {BOOKING_FIELDS} fields: {line!r}")
    return [line.split(";")[:BOOKING_FIELDS] for line in lines]


# 4. The tax-audit export.

def tax_audit(walk):
    """Prüf-CD GDPdU for this year: the files written into the disc's
    folder, index.xml valid against the published DTD and naming only files
    that are there, the day's invoices in the outgoing invoices' data."""
    program = walk.program
    year = datetime.date.today().year
    window = walk.open_window(TAX_AUDIT, lambda: program.menu(W.MAIN, "Dienste", "Prüf-CD GDPdU"))
    for index in range(2):
        # The years move by their arrows only; "bis" follows "von" up.
        box = program.window(TAX_AUDIT).find(kind="QAbstractSpinBox")[index]
        steps = year - int(box["text"])
        if steps:
            program.click(box)
            program.key(*(["Up" if steps > 0 else "Down"] * abs(steps)))
    shown = [c["text"] for c in program.window(TAX_AUDIT).find(kind="QAbstractSpinBox")]
    D.expect("audit period", shown, [str(year), str(year)])
    program.click(program.window(TAX_AUDIT).control(kind="QPushButton", text="CD schreiben"))
    burner = program.window(BURNER, seconds=ANSWER_SECONDS)
    walk.check_window(burner)
    # The disc's folder is emptied when the burner closes: its files are kept.
    source = next((Path(c["text"]) for c in burner.find(kind="QLabel") if c.get("text", "").startswith("/")), None)
    if source is None or not (source / "index.xml").exists():
        labels = [c.get("text") for c in burner.find(kind="QLabel")]
        raise DesktopError(f"the burner names no folder with index.xml: {labels}")
    kept = walk.artefacts / "GDPdU"
    kept.mkdir(exist_ok=True)
    for path in source.iterdir():
        (kept / path.name).write_bytes(path.read_bytes())
    program.click(burner.control(kind="QPushButton", text="Schließen"))
    program.window(BURNER, gone=True)
    program.window(TAX_AUDIT, gone=True)

    index = kept / "index.xml"
    xmllint("--dtdvalid", schema(walk, "app/settings", "gdpdu-01-08-2002.dtd"), index)
    named = [url.text for url in ET.parse(index).getroot().iter("URL")]
    absent = [name for name in named if not (kept / name).exists()]
    if not named or absent:
        raise DesktopError(f"index.xml names {named}; not written: {absent}")
    outgoing = kept / f"rechnungsausgang{year}.txt"
    if outgoing.name not in named:
        raise DesktopError(f"index.xml does not name {outgoing.name}: {named}")
    with open(outgoing, encoding="latin-1", newline="") as data:
        rows = list(csv.DictReader(data, delimiter=";", quotechar='"'))
    exported = {(r["Nummer"], r["KundeLieferant"]) for r in rows}
    invoices = walk.company.rows("SELECT r.nr, v.kunde FROM vkrech r, vk v WHERE v.nr = r.vorgang AND r.forderung > 0 "
                                 "ORDER BY r.nr")
    missing = [tuple(i) for i in invoices if tuple(i) not in exported]
    if missing:
        raise DesktopError(f"{outgoing.name} lacks the invoices (number, customer) {missing}: {sorted(exported)}")


# 5. Backup and restore.

def everything(walk, database=None):
    """The day's records and what the books added: dunning items, SEPA
    submissions, booking lists."""
    found = D.records(walk, database)
    found["books"] = [walk.company.rows(sql, database) for sql in (
        "SELECT re, kunde, edat FROM mahn ORDER BY re",
        "SELECT nummer, art FROM sepa_st ORDER BY nummer",
        "SELECT nummer, beleg, betragb FROM dpn ORDER BY nummer, beleg")]
    return found


def file_dialog(walk, title, path):
    """Qt's file dialog (German) given a path typed into its file name."""
    program = walk.program
    dialog = program.window(title)
    walk.check_window(dialog)
    if not dialog.find(kind="QLabel", text="Dateiname:"):
        raise DesktopError(f"the file dialog is not German: {[c.get('text') for c in dialog.find(kind='QLabel')]}")
    program.fill(dialog.control(kind="QLineEdit", name="fileNameEdit"), str(path))
    program.key("Return")
    program.window(title, gone=True)


def password(walk):
    program = walk.program
    dialog = program.window("Kennwort")
    walk.check_window(dialog)
    program.fill(dialog.control(kind="QLineEdit"), W.PASSWORD)
    program.key("Return")
    program.window("Kennwort", gone=True)


def backup(walk):
    """A third start, Lokal Sichern: the company as the server keeps it,
    copied as a zip into a folder chosen through the file dialog; answers
    the archive and the records it must bring back."""
    walk.start()
    program = walk.program
    kept = everything(walk, walk.company.uploaded_file())
    folder = walk.artefacts / "Sicherung"
    folder.mkdir(exist_ok=True)
    walk.choose_slot("Starten")
    program.menu(W.SELECTION, "Backup & Restore", "Lokal Sichern...")
    password(walk)
    dialog = program.window(BACKUP_FOLDER_DIALOG)
    walk.check_window(dialog)
    program.click(dialog.control(kind="QPushButton", text="..."))
    file_dialog(walk, "Speichern unter", folder / "Sicherung")
    dialog = program.window(BACKUP_FOLDER_DIALOG)
    chosen = dialog.control(kind="QLineEdit", label="Sicherungsdatei in lokales Verzeichnis")["text"]
    D.expect("backup folder chosen", chosen, str(folder))
    program.click(dialog.control(kind="QPushButton", text="OK"))
    program.window(BACKUP_FOLDER_DIALOG, gone=True, seconds=ANSWER_SECONDS)
    archives = wait_for("no backup written", lambda: sorted(folder.glob(f"ZR{W.SLOT:05d}_*.zip")))
    with zipfile.ZipFile(archives[-1]) as archive, tempfile.TemporaryDirectory() as unpacked:
        archive.extractall(unpacked)
        database = Path(unpacked) / walk.company.working_file().name
        D.expect("records in the backup", everything(walk, database), kept)
    return archives[-1], kept


def restore(walk, archive, kept):
    """Zurückspeichern, Lokale Sicherung: the archive chosen through the file
    dialog starts the company restored, every record and the workstation's
    folders there."""
    program = walk.program
    submenu(walk, W.SELECTION, "Backup & Restore", "Zurückspeichern", "Lokale Sicherung...")
    password(walk)
    file_dialog(walk, "Datei auswählen", archive)
    main = program.window(W.MAIN, seconds=120)
    walk.check_window(main)
    D.expect("records after the restore", everything(walk), kept)
    folders.check_folders(walk, "nach der Rücksicherung")
    walk.end_session()
    walk.end_program()

