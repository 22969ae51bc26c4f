#!/usr/bin/python3
"""One business day of ZR45V2 on a desktop, by real keyboard and mouse input,
from a fresh data folder to a second start. Each step checks what it left in
the company's files and saves the screen under the artefacts folder."""

import datetime
import re
import subprocess
import time

import books
import folders
import goods
import mail
import walk as W
from desktop import DesktopError

CUSTOMERS = [
    # (kind, salutation, name, street, postcode, town, country, mail)
    ("Kunde", "ohne (Firma)", "Kaufmann Werkstatt GmbH", "Industriestr. 5", "79100", "Freiburg", "D",
     "einkauf@kaufmann.example"),
    ("Kunde", "Frau", "Erika Mustermann", "Rosenweg 3", "79102", "Freiburg", "D", "erika@example.org"),
    ("Lieferant", "ohne (Firma)", "Stahlwerk Nord AG", "Hafenstraße 9", "20457", "Hamburg", "D",
     "vertrieb@stahlwerk.example"),
]
ARTICLES = [
    # (number, description, net price as typed, kept in stock)
    ("1000", "Schraube M8 × 40 verzinkt", "0,35", True),
    ("1001", "Türbeschlag Edelstahl", "4,90", True),
    ("1002", "Montagestunde", "58,00", False),
]
BANK = {"Bank": "Sparkasse Freiburg", "BIC": "FRSPDE66XXX", "IBAN": "DE94680501011234567890",
        "Kontoinhaber": W.COMPANY}
CREDITOR_ID = "DE98ZZZ09999999999"
VAT_ID = "DE123456789"
ADDRESS = ("Hauptstraße 1", "79098", "Freiburg")
ADDRESS_COLUMNS = ("Straße und Hausnummer", "Postleitzahl", "Ort")

SETTINGS = "Einstellungen"
PARTIES = "Kunden und Lieferanten"
ARTICLE_FORM = "Artikelverwaltung"


def settings_value(walk, number, database=None):
    return walk.company.value(f"SELECT wert FROM einstellungen WHERE art={number} ORDER BY ab DESC", database)


def expect(what, got, wanted):
    if got != wanted:
        raise DesktopError(f"{what}: {got!r}, expected {wanted!r}")


def first_start(walk):
    walk.start()
    main = walk.set_up_company()
    expect("main window title", main.title, f"ZR45 ({W.COMPANY})")


def open_settings(walk):
    program = walk.program
    walk.open_window(SETTINGS, lambda: program.menu(W.MAIN, "Einstellungen"))
    return program.select_tab(SETTINGS, "Betrieb (Stammdaten)")


def bank_and_creditor(walk):
    program = walk.program
    window = open_settings(walk)
    for label, text in BANK.items():
        program.fill(window.find(kind="QLineEdit", label=label, group="Bankverbindungen")[0], text)
    program.click(window.find(kind="QCheckBox", text="Für SEPA Lastschr. zugel.")[0])
    program.fill(window.control(kind="QLineEdit", label="USt-Id-Nr."), VAT_ID)
    program.fill(window.control(kind="QLineEdit", group=re.compile("^Gläubiger-Identifikationsnummer")), CREDITOR_ID)
    walk.shot("Einstellungen")
    program.click(program.window(SETTINGS).control(kind="QPushButton", text="OK"))
    program.window(SETTINGS, gone=True)
    expect("bank", settings_value(walk, 12), BANK["Bank"])
    expect("BIC", settings_value(walk, 13), BANK["BIC"])
    expect("IBAN", settings_value(walk, 14), BANK["IBAN"])
    expect("account holder", settings_value(walk, 171), BANK["Kontoinhaber"])
    expect("direct debits allowed", settings_value(walk, 172), "TRUE")
    expect("creditor id", settings_value(walk, 175), CREDITOR_ID)
    expect("VAT id", settings_value(walk, 23), VAT_ID)


def history_row(walk, button_index, editor_title, cells):
    """A dated value entered through its editor: the row of today, its cells
    typed after a double click, then OK."""
    program = walk.program
    window = program.window(SETTINGS)
    program.click(window.find(kind="QPushButton", text="Ändern")[button_index])
    editor = walk.open_window(editor_title, lambda: None)
    grid = editor.control(kind="QAbstractItemView")
    if not grid["cells"]:
        # An editor without a history shows its headings alone.
        program.click(editor.control(kind="QPushButton", text="Hinzufügen"))
        grid = program.window(editor_title).control(kind="QAbstractItemView")
    last = max(c["row"] for c in grid["cells"])
    for title, text in cells.items():
        column = next(c["column"] for c in grid["columns"] if c["title"] == title)
        cell = next(c for c in grid["cells"] if c["row"] == last and c["column"] == column)
        program.click_rect(cell["rect"], double=True)
        program.type(text)
        program.key("Return")
    editor = program.window(editor_title)
    shown = {c["text"] for c in editor.control(kind="QAbstractItemView")["cells"]}
    for text in cells.values():
        if text not in shown:
            raise DesktopError(f"{editor_title}: typed {text!r}, the grid shows {sorted(shown)}")
    program.click(editor.control(kind="QPushButton", text="OK"))
    program.window(editor_title, gone=True)


def company_name_and_address(walk):
    open_settings(walk)
    history_row(walk, 0, "Namensänderung", {"Name (1)": W.COMPANY})
    history_row(walk, 1, "Adressänderung", dict(zip(ADDRESS_COLUMNS, ADDRESS)))
    program = walk.program
    program.click(program.window(SETTINGS).control(kind="QPushButton", text="OK"))
    program.window(SETTINGS, gone=True)
    expect("company name", settings_value(walk, 1), W.COMPANY)
    expect("company town", settings_value(walk, 5), ADDRESS[2])


def parties(walk, made=CUSTOMERS):
    program = walk.program
    walk.open_window(PARTIES, lambda: program.menu(W.MAIN, "Kunden/ Lieferanten"))
    salutations = {}
    for kind, salutation, name, street, postcode, town, country, mail in made:
        program.click(program.window(PARTIES).control(kind="QPushButton", text="Neu"))
        window = program.window(PARTIES)
        program.choose(PARTIES, window.control(kind="QComboBox", label="Art"), kind)
        window = program.window(PARTIES)
        salutations[name] = program.choose(PARTIES, window.control(kind="QComboBox", label="Anrede"), salutation)
        window = program.window(PARTIES)
        name_edit = window.find(kind="QLineEdit", label=re.compile("^(Firma|Name)$"), group="")[0]
        program.fill(name_edit, name)
        window = program.window(PARTIES)
        program.fill(window.control(kind="QLineEdit", label="Strasse"), street)
        postcode_edit, town_edit = window.find(kind="QLineEdit", label="(Intern.) Plz/ Ort")[:2]
        program.fill(postcode_edit, postcode)
        program.fill(town_edit, town)
        program.fill(window.control(kind="QLineEdit", label="Land"), country)
        program.fill(window.control(kind="QLineEdit", label="eMail"), mail)
    walk.shot("Kunden_und_Lieferanten")
    program.click(program.window(PARTIES).control(kind="QPushButton", text="Fertig"))
    program.window(PARTIES, gone=True)
    for kind, _, name, street, postcode, town, country, mail in made:
        rows = walk.company.rows("SELECT k.art, k.anrede, a.strasse, a.intplz, a.ort, a.land, k.email FROM kk k, kadr a "
                                 f"WHERE a.nr = k.nr AND k.name1 = '{name}'")
        expect(f"party {name}", rows,
               [["1" if kind == "Kunde" else "2", str(salutations[name]), street, postcode, town, country, mail]])


MANDATE = {"IBAN": "DE89370400440532013000", "BIC": "COBADEFFXXX", "reference": "KW2026001",
           "kind": "B erstmalig"}


def grid_edit(window, title, below=None):
    """The line edit of a grid made of line edits under its header section
    titled title (the first line below the header)."""
    for header in window.find(kind="QHeaderView"):
        for section in header.get("sections", []):
            if section["title"] != title:
                continue
            left, top, width, height = section["rect"]
            edits = [c for c in window.find(kind=below or "QLineEdit")
                     if abs(c["rect"][0] - left) <= 3 and c["rect"][1] >= top + height]
            if edits:
                return min(edits, key=lambda c: c["rect"][1])
    raise DesktopError(f"no field under a column {title!r}")


def bank_page_of_party_1(walk):
    """Kunden und Lieferanten opened on the first party's bank page: the
    form shows the last party, "<" goes back to the first."""
    program = walk.program
    walk.open_window(PARTIES, lambda: program.menu(W.MAIN, "Kunden/ Lieferanten"))
    for _ in range(len(CUSTOMERS) - 1):
        program.click(program.window(PARTIES).control(kind="QPushButton", text="<"))
    expect("party shown", program.window(PARTIES).control(kind="QLineEdit", label="Nummer")["text"], "1")
    return program.select_tab(PARTIES, "Banken/ Konditionen/ FiBu")


def bank_account(walk, window, iban, bic):
    """A bank account added on the shown party's bank page through the bank
    grid's pop-up menu."""
    program = walk.program
    grid = window.control(kind="TDBCtrlGrid")
    rows = [p for p in window.find(kind="TPanel") if p["rect"][1] == grid["rect"][1]]
    # The pop-up belongs to the grid's free area below its rows.
    free_top = max([grid["rect"][1]] + [p["rect"][1] + p["rect"][3] for p in rows])
    x, y, w, h = grid["rect"]
    program.click_rect([x, free_top, w, y + h - free_top], button=3)
    menu = program.popup()
    entry = next(i for i in menu.control(kind="QMenu")["items"] if i["text"] == "Datensatz hinzufügen")
    program.click_rect(entry["rect"])
    program.fill(grid_edit(program.window(PARTIES), "IBAN"), iban)
    program.key("Tab")
    program.fill(grid_edit(program.window(PARTIES), "BIC"), bic)
    program.key("Tab")


def mandate(walk):
    """Customer 1's account added through the bank grid's pop-up menu, and a
    first-time core mandate for it, signed ten days ago."""
    program = walk.program
    bank_account(walk, bank_page_of_party_1(walk), MANDATE["IBAN"], MANDATE["BIC"])
    program.click(program.window(PARTIES).control(kind="QPushButton", text="Neues Mandat\nanlegen"))
    window = program.window(PARTIES)
    kind = grid_edit(window, "Art", below="QComboBox")
    if kind["text"] != MANDATE["kind"]:
        program.choose(PARTIES, kind, MANDATE["kind"])
    program.fill(grid_edit(program.window(PARTIES), "Mandatsreferenz"), MANDATE["reference"])
    program.key("Tab")
    signed = (datetime.date.today() - datetime.timedelta(days=10)).strftime("%d.%m.%Y")
    program.fill(grid_edit(program.window(PARTIES), "Unterschrieben am"), signed)
    program.key("Tab")
    walk.shot("Bankverbindung und Mandat")
    program.click(program.window(PARTIES).control(kind="QPushButton", text="Fertig"))
    program.window(PARTIES, gone=True)
    expect("account of customer 1", walk.company.rows("SELECT ktonr, iban, blz FROM kbk"),
           [["1", MANDATE["IBAN"], MANDATE["IBAN"][4:12]]])
    expect("mandate", walk.company.rows("SELECT mandat, signdate FROM kmandate"), [[MANDATE["reference"], signed]])


def mandate_present(walk):
    """The signed mandate noted as present: the form ticks "liegt vor" for
    the account once its mandate is signed. A click on the box unticks it by
    hand and is stored; the next showing of the party ticks it again from the
    signed mandate."""
    program = walk.program
    expect("signed mandate present", walk.company.value("SELECT eeliegtvor FROM kbk WHERE ktonr=1"), "True")
    window = bank_page_of_party_1(walk)
    expect("box \"liegt vor\" ticked", window.control(kind="QCheckBox", text="liegt vor")["checked"], True)
    program.click(window.control(kind="QCheckBox", text="liegt vor"))
    expect("box \"liegt vor\" after a click",
           program.window(PARTIES).control(kind="QCheckBox", text="liegt vor")["checked"], False)
    program.click(program.window(PARTIES).control(kind="QPushButton", text="Fertig"))
    program.window(PARTIES, gone=True)
    expect("mandate unticked by hand", walk.company.value("SELECT eeliegtvor FROM kbk WHERE ktonr=1"), "False")
    window = bank_page_of_party_1(walk)
    expect("box \"liegt vor\" ticked again", window.control(kind="QCheckBox", text="liegt vor")["checked"], True)
    program.click(program.window(PARTIES).control(kind="QPushButton", text="Fertig"))
    program.window(PARTIES, gone=True)
    expect("signed mandate present", walk.company.value("SELECT eeliegtvor FROM kbk WHERE ktonr=1"), "True")


def article(walk, number, description, price, stock):
    program = walk.program
    program.click(program.window(ARTICLE_FORM).control(kind="QPushButton", text="Neu"))
    window = program.window(ARTICLE_FORM)
    program.fill(window.control(kind="QLineEdit", label="Stammnummer"), number)
    program.key("Return")
    window = program.window(ARTICLE_FORM)
    program.fill(window.control(kind="QLineEdit", label="Bezeichnung"), description)
    program.fill(window.control(kind="QLineEdit", label="VK Preis netto"), price)
    box = program.window(ARTICLE_FORM).control(kind="QCheckBox", text="Lagerartikel")
    if box["checked"] != stock:
        program.click(box)
    if not stock:
        # The single article is kept out of stock on its own page.
        window = program.select_tab(ARTICLE_FORM, "Einzelartikel")
        box = window.control(kind="QCheckBox", text="Lagerartikel")
        if box["checked"]:
            program.click(box)
        program.select_tab(ARTICLE_FORM, "Stammartikel")


def german_number(text):
    return float(text.replace(".", "").replace(",", "."))


def euro(walk, stored):
    """A stored amount in euro: amounts are kept in the company's base unit,
    the currency table names the euro's factor."""
    for (entry,) in walk.company.rows("SELECT wert FROM einstellungen WHERE art = 42"):
        unit, _, factor = entry.partition("|")
        if unit == "Euro":
            return round(german_number(stored) * german_number(factor), 2)
    raise DesktopError("the company has no euro in its currency table")


def articles_check(walk, made):
    for number, description, price, stock in made:
        rows = walk.company.rows(f"SELECT kurzbezeichnung, vkpreis FROM ast WHERE artikelnummer = '{number}'")
        if len(rows) != 1:
            raise DesktopError(f"article {number}: {len(rows)} rows")
        expect(f"article {number}", rows[0][0], description)
        expect(f"article {number}: price", euro(walk, rows[0][1]), german_number(price))
        kept = walk.company.value(f"SELECT lagerartikel FROM aei WHERE artikelnummer LIKE '{number}*%'")
        expect(f"article {number} kept in stock", kept, "True" if stock else "False")


def make_articles(walk, made, stored):
    """The articles made typed into "Artikelverwaltung" from the menu, each
    with a screenshot, closed with OK; stored: what the company then holds."""
    program = walk.program
    walk.open_window(ARTICLE_FORM, lambda: program.menu(W.MAIN, "Artikelverwaltung"))
    for one in made:
        article(walk, *one)
        walk.shot(f"Artikel {one[0]}")
    program.click(program.window(ARTICLE_FORM).control(kind="QPushButton", text="OK"))
    program.window(ARTICLE_FORM, gone=True)
    articles_check(walk, stored)


def first_article(walk):
    make_articles(walk, ARTICLES[:1], ARTICLES[:1])


def further_articles(walk):
    make_articles(walk, ARTICLES[1:], ARTICLES)


# The day's sales operations: (customer number, positions as (article, quantity)).
SALE = (1, [("1000", "100"), ("1002", "3")])
SECOND_SALE = (2, [("1002", "2")])


def position_edit(window, title, line=None):
    """The line edit of a position grid under the header section titled
    title: on the line at height line (the current position's, which holds
    the grid's editors), or without it the first one."""
    headers = [h for h in window.find(kind="QHeaderView") if any(s["title"] == title for s in h.get("sections", []))]
    if not headers:
        raise DesktopError(f"no position grid with a column {title!r}")
    section = next(s for s in headers[0]["sections"] if s["title"] == title)
    left, top, width, height = section["rect"]
    below = [c for c in window.find(kind="QLineEdit")
             if abs(c["rect"][0] - left) <= 3 and abs(c["rect"][2] - width) <= 3 and c["rect"][1] >= top + height]
    if line is not None:
        below = [c for c in below if abs(c["rect"][1] - line) <= 3]
    if not below:
        raise DesktopError(f"the position grid shows no field under {title!r}")
    return min(below, key=lambda c: c["rect"][1])


def sale(walk, customer_number, positions):
    """A sales operation for a customer on the sales page: the customer by
    number, the positions typed into the grid, each further one with "+";
    answers the operation's number."""
    program = walk.program
    program.click(program.window(W.MAIN).control(kind="QPushButton", text="Neu"))
    window = program.window(W.MAIN)
    program.fill(window.control(kind="QLineEdit", label="Kundennr."), str(customer_number))
    program.key("Return")
    customer = CUSTOMERS[customer_number - 1][2]
    if not program.window(W.MAIN).find(kind="QLineEdit", text=customer):
        raise DesktopError(f"customer {customer_number} ({customer}) not shown on the sales page")
    line = None
    for position, (number, quantity) in enumerate(positions):
        if position > 0:
            program.click(program.window(W.MAIN).control(kind="QPushButton", text="+"))
            # The new position's line holds the grid's editors and the focus.
            line = program.focus()["rect"][1]
        edit = position_edit(program.window(W.MAIN), "Artikelnr.", line)
        line = edit["rect"][1]
        program.fill(edit, number)
        program.key("Tab")
        program.fill(position_edit(program.window(W.MAIN), "Anzahl", line), quantity)
        program.key("Tab")
        description = next(a[1] for a in ARTICLES if a[0] == number)
        shown = position_edit(program.window(W.MAIN), "Bezeichnung", line)["text"]
        expect(f"position {position + 1}: description", shown, description)
        # Leaving the grid stores the position.
        program.click(program.window(W.MAIN).control(kind="QLineEdit", label="Bestellnummer"))
    operation = walk.company.value("SELECT MAX(nr) FROM vk")
    expect("customer of the operation", walk.company.value(f"SELECT kunde FROM vk WHERE nr={operation}"),
           str(customer_number))
    rows = walk.company.rows(f"SELECT artikel, anzahl FROM vkpos WHERE nr={operation} ORDER BY artikel")
    expect("positions of the operation", [(r[0].split("*")[0], r[1]) for r in rows], sorted(positions))
    return operation


PRINT_DIALOG = re.compile("^(Print|Drucken)$")
# Texts of Qt's print dialog that show its German translation is missing.
ENGLISH_PRINT_TEXTS = {"Print", "Cancel", "Printer", "Options", "Properties", "Print range", "Copies", "Close"}
# The columns and sums a person ticks on a document form, where it offers them.
DOCUMENT_COLUMNS = ("Position Nr.", "Artikelnummer", "Anzahl", "Bezeichnung", "Gesamtpreis", "Gesamtsumme angeben",
                    "Preise", "Umsatzsteuerausweis")


class Document:
    """A sales document: the button of the sales page that opens its form,
    the form's title, the table its rows go to, the heading its printed
    number follows (a pattern) and the totals it prints: none, the net sum,
    or the net sum and the gross total."""

    def __init__(self, button, form, table, heading, totals=("net", "gross"), delivers=False, delivered=False,
                 sender=False):
        self.button, self.form, self.table, self.heading, self.totals = button, form, table, heading, totals
        # A document that names its sender: the company's name and address
        # as entered in the dated editors of Einstellungen.
        self.sender = sender
        # A document that delivers holds only what can be delivered (the day
        # has no stock yet: the articles not kept in stock) and says so; an
        # invoice after a delivery bills what was delivered.
        self.delivers, self.delivered = delivers, delivered


# The offer's form carries no title of its own: a blank keeps the title bar
# empty (an empty one would show the program's name).
# The offer prints its net sum only, under the heading its form offers first.
OFFER = Document("Angebot", " ", "vkang", "(Angebot|Kostenvoranschlag)", totals=("net",))
CONFIRMATION = Document("Bestätigung", "Auftragsbestätigung", "vkbest", "Auftragsbestätigung")
DELIVERY_NOTE = Document("Lieferung/Lieferschein", "Lieferung", "vklief", "Lieferschein", totals=(), delivers=True)
INVOICE = Document("Rechnung", "Rechnung", "vkrech", "Rechnung", delivered=True, sender=True)
INVOICE_WITH_DELIVERY = Document("Rechnung & Lieferung", "Rechnung (und Lieferung vermerken)", "vkrech", "Rechnung",
                                 delivers=True, sender=True)


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], capture_output=True, text=True,
                          check=True).stdout


def print_dialog_german(dialog):
    """Qt's print dialog speaks German: no button or label of it in English."""
    shown = {_plain_text(c.get("text", "")) for c in dialog.find() if c["kind"] in ("QPushButton", "QLabel",
                                                                                     "QGroupBox", "QCheckBox")}
    english = sorted(shown & ENGLISH_PRINT_TEXTS)
    if english or "Abbrechen" not in shown:
        raise DesktopError(f"the print dialog is not German: {sorted(t for t in shown if t)}")


def _plain_text(text):
    return text.replace("&", "").rstrip(":").strip()


def print_to_file(walk, pdf):
    """The print dialog a person uses, printing to a PDF file of that name."""
    program = walk.program
    dialog = program.window(PRINT_DIALOG)
    walk.check_window(dialog)
    print_dialog_german(dialog)
    printers = dialog.find(kind="QComboBox", name="printers")
    if printers and "PDF" not in printers[0]["text"]:
        program.choose(dialog.title, printers[0], next(i for i in printers[0]["items"] if "PDF" in i))
        dialog = program.window(PRINT_DIALOG)
    program.fill(dialog.control(kind="QLineEdit", name="filename"), str(pdf))
    walk.shot(f"Druckdialog {pdf.stem}")
    program.click(program.window(PRINT_DIALOG).control(kind="QPushButton", text=PRINT_DIALOG))
    program.window(PRINT_DIALOG, gone=True)
    deadline = time.monotonic() + 30
    while not (pdf.exists() and pdf.stat().st_size > 0):
        if time.monotonic() > deadline:
            raise DesktopError(f"no PDF printed to {pdf}")
        time.sleep(0.2)


def money(amount):
    """An amount as printed: German separators, two decimals."""
    return f"{amount:,.2f}".replace(",", "\x01").replace(".", ",").replace("\x01", ".")


def net_total(positions):
    prices = {a[0]: german_number(a[2]) for a in ARTICLES}
    return round(sum(prices[number] * int(quantity) for number, quantity in positions), 2)


NOTICE_SECONDS = 30
SUM_LINE = re.compile(r"^\s*(Netto|Verpackung/Versand|Umsatzsteuer|Gesamtbetrag)\b.*?(\d[\d.]*,\d\d) Euro\s*$",
                      re.MULTILINE)


def check_sums(text, net):
    """The printed sums: the net sum of the positions, the VAT on it and the
    shipping, and a total that adds up what is printed above it."""
    sums = {name: german_number(amount) for name, amount in SUM_LINE.findall(text)}
    missing = {"Netto", "Umsatzsteuer", "Gesamtbetrag"} - set(sums)
    if missing:
        return [f"sum lines {sorted(missing)}"]
    faults = []
    shipping = sums.get("Verpackung/Versand", 0.0)
    if sums["Netto"] != net:
        faults.append(f"net {sums['Netto']} for positions worth {net}")
    if sums["Umsatzsteuer"] != round((net + shipping) * 0.19 + 1e-9, 2):
        faults.append(f"VAT {sums['Umsatzsteuer']} on {net} + {shipping}")
    if round(sums["Netto"] + shipping + sums["Umsatzsteuer"], 2) != sums["Gesamtbetrag"]:
        faults.append(f"total {sums['Gesamtbetrag']} is not the sum of the lines above it")
    return faults


def check_pdf(pdf, document, number, customer_number, positions, sender=True):
    """The printed document names its number, the customer's address, the
    company's where it names its sender and the company has them (sender),
    each position and, where it has them, its net sum or its sums to the
    total."""
    text = pdf_text(pdf)
    _, _, name, street, postcode, town, _, _ = CUSTOMERS[customer_number - 1]
    wanted = [name, street, f"{postcode} {town}"] + [a[1] for a in ARTICLES if a[0] in dict(positions)]
    if document.sender and sender:
        street, postcode, town = ADDRESS
        wanted += [W.COMPANY, street, f"{postcode} {town}"]
    net = net_total(positions)
    if "net" in document.totals:
        wanted.append(money(net))
    missing = [w for w in wanted if w not in text]
    if "gross" in document.totals:
        missing += check_sums(text, net)
    if not re.search(rf"{document.heading}\b.*\b{number}\b", text):
        missing.append(f"{document.heading} ... {number}")
    if missing:
        raise DesktopError(f"{pdf.name} lacks {missing}:\n{text}")


def document_notice(walk, document):
    """The notice a document form may open with (positions that cannot be
    delivered), answered with OK as a person does; answers its text."""
    program = walk.program
    deadline = time.monotonic() + NOTICE_SECONDS
    while time.monotonic() < deadline:
        shown = [w for w in program.windows() if not w.data["popup"]]
        notices = [w for w in shown if w.title == "Information"]
        if notices:
            walk.check_window(notices[-1])
            text = " ".join(c["text"] for c in notices[-1].find(kind="QLabel") if c.get("text"))
            walk.shot(f"{document.button} Hinweis")
            program.click(notices[-1].control(kind="QPushButton", text="OK"))
            program.window("Information", gone=True)
            return text
        if any(w.title == document.form for w in shown):
            return None
        time.sleep(0.1)
    raise DesktopError(f"the form {document.form!r} did not open")


def print_document(walk, document, operation, sale_made, in_stock=(), name=None):
    """A document of the sales operation shown, opened by its button on the
    sales page and printed to a PDF (named after the form, or name) through
    the print dialog; one more row in its table, for the operation, and the
    PDF read back. in_stock names the stock articles received by then."""
    program = walk.program
    customer_number, positions = sale_made
    before = int(walk.company.value(f"SELECT COUNT(*) FROM {document.table}"))
    deliverable = [p for p in positions if p[0] in in_stock or not next(a[3] for a in ARTICLES if a[0] == p[0])]
    program.click(program.window(W.MAIN).control(kind="QPushButton", text=document.button))
    notice = document_notice(walk, document)
    if document.delivers and deliverable != positions:
        expect("notice of the delivery", notice, "Achtung. Es sind nicht alle bestellten Artikel lieferbar!")
    elif notice is not None:
        raise DesktopError(f"{document.form}: unexpected notice {notice!r}")
    if document.delivers or document.delivered:
        positions = deliverable
    walk.check_window(program.window(document.form))
    for column in DOCUMENT_COLUMNS:
        boxes = program.window(document.form).find(kind="QCheckBox", text=column)
        if boxes and not boxes[0]["checked"]:
            program.click(boxes[0])
    program.click(program.window(document.form).control(kind="QPushButton", text="Drucken"))
    pdf = walk.artefacts / f"{name or document.form or document.button}.pdf"
    print_to_file(walk, pdf)
    left = [w for w in program.windows() if w.title == document.form and not w.data["popup"]]
    if left:
        program.close_window(left[0])
        program.window(document.form, gone=True)
    rows = walk.company.rows(f"SELECT nr, vorgang FROM {document.table} ORDER BY nr")
    expect(f"rows in {document.table}", len(rows), before + 1)
    expect(f"operation of the new row in {document.table}", rows[-1][1], str(operation))
    check_pdf(pdf, document, rows[-1][0], customer_number, positions,
              sender=settings_value(walk, 1) == W.COMPANY)


PAYMENT_FORM = "Zahlungseingang"


def payment_receipt(walk, document):
    """The payment of the invoice just printed, received in full: the form
    opened from the sales page proposes what is open, closing it books the
    payment."""
    program = walk.program
    total = dict(SUM_LINE.findall(pdf_text(walk.artefacts / f"{document.form}.pdf")))["Gesamtbetrag"]
    customer = walk.company.value("SELECT kunde FROM vk WHERE nr = (SELECT MAX(nr) FROM vk)")
    window = walk.open_window(PAYMENT_FORM, lambda: program.click(
        program.window(W.MAIN).control(kind="QPushButton", text="Zahlungseingang")))
    if not window.find(kind="QLineEdit", text=re.compile(rf"^{re.escape(total)}\b")):
        raise DesktopError(f"the payment form does not propose the open {total}: "
                           f"{[c['text'] for c in window.find(kind='QLineEdit')]}")
    walk.shot("Zahlungseingang erfasst")
    program.close_window(window)
    program.window(PAYMENT_FORM, gone=True)
    rows = walk.company.rows("SELECT kunde, betrag FROM vkzst")
    expect("payments booked", [(r[0], euro(walk, r[1])) for r in rows], [(customer, german_number(total))])


def records(walk, database=None):
    """What the day must find again: its parties, articles, sales, their
    documents, payments and settings."""
    return {
        "parties": walk.company.rows("SELECT k.nr, k.art, k.name1, a.ort FROM kk k, kadr a WHERE a.nr = k.nr "
                                     "ORDER BY k.nr", database),
        "articles": walk.company.rows("SELECT artikelnummer, kurzbezeichnung, vkpreis FROM ast ORDER BY artikelnummer",
                                      database),
        "mandates": walk.company.rows("SELECT mandat, art, signdate FROM kmandate", database),
        "sales": walk.company.rows("SELECT v.nr, v.kunde, p.artikel, p.anzahl FROM vk v, vkpos p WHERE p.nr = v.nr "
                                   "ORDER BY v.nr, p.artikel", database),
        "documents": [walk.company.rows(f"SELECT nr, vorgang FROM {table} ORDER BY nr", database)
                      for table in ("vkang", "vkbest", "vklief", "vkrech")],
        "payments": walk.company.rows("SELECT nr, kunde, betrag FROM vkzst ORDER BY nr", database),
        "settings": walk.company.rows("SELECT art, wert FROM einstellungen WHERE art IN (1, 5, 12, 13, 14, 23, 171, 175) "
                                      "ORDER BY art", database),
        **goods.records(walk, database),
    }


def end_of_day(walk):
    kept = records(walk)
    walk.end_session()
    uploaded = walk.company.uploaded_file()
    if not uploaded.exists():
        raise DesktopError(f"the company was not sent back to the server: no {uploaded}")
    expect("records at the server", records(walk, uploaded), kept)
    walk.end_program()
    return kept


def second_start(walk, kept):
    walk.start()
    main = walk.start_company()
    expect("main window title", main.title, f"ZR45 ({W.COMPANY})")
    expect("records after the second start", records(walk), kept)
    folders.check_folders(walk, "nach dem zweiten Start")
    walk.end_session()
    walk.end_program()


def day(walk):
    walk.step("Erster Start: Betrieb einrichten", lambda: first_start(walk))
    walk.step("Einstellungen: Bank, Gläubiger-Id, USt-Id", lambda: bank_and_creditor(walk))
    walk.step("Einstellungen: Ordner für Exporte, Zahlungsverkehr und PDF", lambda: folders.set_folders(walk))
    walk.step("Einstellungen: Name und Anschrift des Betriebs", lambda: company_name_and_address(walk))
    walk.step("Zwei Kunden und ein Lieferant", lambda: parties(walk))
    walk.step("Kunde 1: Bankverbindung und SEPA-Mandat", lambda: mandate(walk))
    walk.step("Kunde 1: Mandat liegt vor", lambda: mandate_present(walk))
    walk.step("Erster Artikel", lambda: first_article(walk))
    walk.step("Weitere Artikel", lambda: further_articles(walk))
    operation = walk.step("Verkauf: Vorgang für Kunde 1 mit zwei Positionen", lambda: sale(walk, *SALE))
    for title, document in (("Angebot gedruckt (PDF)", OFFER),
                            ("Auftragsbestätigung gedruckt (PDF)", CONFIRMATION),
                            ("Lieferschein gedruckt (PDF)", DELIVERY_NOTE),
                            ("Rechnung gedruckt (PDF)", INVOICE)):
        walk.step(title, lambda: print_document(walk, document, operation, SALE))
    second = walk.step("Verkauf: Vorgang für Kunde 2", lambda: sale(walk, *SECOND_SALE))
    walk.step("Rechnung mit Lieferung gedruckt (PDF)",
              lambda: print_document(walk, INVOICE_WITH_DELIVERY, second, SECOND_SALE))
    sink = walk.step("Einstellungen: E-Mail-Konto", lambda: mail.mail_settings(walk))
    walk.step("Rechnung mit Lieferung: Escape schließt ohne Buchung",
              lambda: mail.escape_closes_as_cancel(walk, INVOICE_WITH_DELIVERY, sink))
    mailed = lambda pdf: check_pdf(pdf, INVOICE_WITH_DELIVERY, walk.company.value(
        f"SELECT MAX(nr) FROM vkrech WHERE vorgang={second}"), *SECOND_SALE)
    walk.step("Rechnung mit Lieferung per EMail (PDF)", lambda: mail.mail_document(
        walk, INVOICE_WITH_DELIVERY, CUSTOMERS[SECOND_SALE[0] - 1][7], mailed, sink))
    walk.step("Zahlungseingang für die Rechnung mit Lieferung", lambda: payment_receipt(walk, INVOICE_WITH_DELIVERY))
    walk.step("Kunde 1: Mahnung ab Fälligkeit", lambda: books.dunning_grace(walk))
    walk.step("Mahnung gedruckt (PDF)", lambda: books.dunning_letter(walk))
    debit = walk.step("Kunde 1: Rechnung per Lastschrift gedruckt (PDF)", lambda: books.debit_invoice(walk))
    walk.step("SEPA-Einreichung geöffnet", lambda: books.sepa_form(walk))
    walk.step("SEPA: die Lastschrift in der Liste", lambda: books.sepa_entry_shown(walk, debit), keep_going=True)
    walk.step("SEPA-Lastschriftdatei erzeugt (XML)", lambda: books.sepa_file(walk, debit))
    walk.step("Lieferant: Bankverbindung", lambda: goods.supplier_account(walk))
    purchase = walk.step("Einkauf: Vorgang für den Lieferanten", lambda: goods.purchase(walk))
    walk.step("Bestellung gedruckt (PDF)", lambda: goods.purchase_order(walk, purchase))
    walk.step("Wareneingang: Bestand steigt", lambda: goods.goods_receipt(walk, purchase))
    walk.step("Rechnungseingang: Forderung des Lieferanten", lambda: goods.incoming_invoice(walk, purchase))
    walk.step("Zahlungslauf: Überweisung an den Lieferanten", lambda: goods.payment_run(walk, purchase))
    walk.step("SEPA-Überweisungsdatei", lambda: goods.transfer_file(walk, purchase))
    walk.step("Lagervorgang: Schwund", lambda: goods.shrinkage(walk))
    walk.step("Inventur: gezählter Bestand", lambda: goods.stock_taking(walk))
    returned = walk.step("Verkauf an Kunde 2 mit Rechnung und Lieferung", lambda: goods.return_sale(walk))
    walk.step("Retoure des Kunden", lambda: goods.customer_return(walk, returned))
    walk.step("Einstellungen: Kontierung nach Kontenrahmen", lambda: books.accounts(walk))
    walk.step("Primanote und Buchungsdatei", lambda: books.booking_list(walk))
    walk.step("Prüf-CD GDPdU", lambda: books.tax_audit(walk))
    kept = walk.step("Ende des Tages: Betrieb zum Server", lambda: end_of_day(walk))
    walk.step("Zweiter Start: alles wieder da", lambda: second_start(walk, kept))
    saved = walk.step("Dritter Start: lokale Sicherung (ZIP)", lambda: books.backup(walk))
    walk.step("Rücksicherung: alles wieder da", lambda: books.restore(walk, *saved))


if __name__ == "__main__":
    W.main(day, __doc__)
