#!/usr/bin/python3
"""Stock vouchers and a customer's credit note on a desktop, by real keyboard
and mouse input: a production voucher of two lines typed in, printed on its
first "Drucken" with the value the form shows as its printed total; a sale
and a customer's return whose goods come back by a goods receipt, after which
"Gutschrift erteilen" has nothing to credit and says so, and "Rechnungseingang"
as "Gutschrift" credits it, printed on the company's standard letterhead; a
second return with
its reason typed first, credited at once, its credit note printed with its
position and total and claimed from the customer; a shrinkage voucher printed
on its first "Drucken"; a stock-to-production voucher of three lines typed
at full speed with "+" and a click back on its first row, printed with all
three; a purchase received and partly returned to its supplier, whose credit
note ("Rechnung" after the return note) is printed once, booked once, under
one number."""

import re
import time

import day as D
import goods as G
import walk as W
from desktop import DesktopError

# The articles of the walk: the day's two stock articles and a third one,
# whose number sorts between them.
ARTICLES = D.ARTICLES[:2] + [("10005", "Dübel 8 mm Nylon", "0,05", True)]
PRODUCTION_FORM = "Produktion -> Lager"
# The production voucher, typed in this order: (article, quantity, unit cost).
# The second line sorts before the first and stays where it was typed.
PRODUCED = [("1001", "20", "2,10"), ("1000", "200", "0,20")]
SHRINKAGE = ("1000", "2", "1,10")
CONSUMPTION_FORM = "Innerbetrieblicher Verbrauch"
TO_PRODUCTION_FORM = "Lager -> Produktion"
# Its lines in the order typed: the third sorts between the first two.
TO_PRODUCTION = [("1000", "5"), ("1001", None), ("10005", None)]
# What goes back to the supplier of the purchase, and the return's credit note.
SUPPLIER_RETURN = ("1000", "20")
RETURN_CREDIT_NOTE = "Rechnung"
RETURN_CREDIT_TITLE = re.compile(r"\bGutschrift\b.*?(\d+)/(\d+)")
CREDIT_NOTE = "Gutschrift"
INCOMING_INVOICE = "Rechnungseingang / Gutschrifterteilung"
CREDIT_NOTE_COLUMNS = ("Position Nr.", "Artikelnummer", "Anzahl", "Einheit", "Bezeichnung")
# The second return: what goes back, and its reason, typed before the operation.
SECOND_RETURN = ("1000", "2")
SECOND_REASON = "Falsch bestellt"
NOTHING_TO_CREDIT = re.compile(r"^Es gibt nichts gutzuschreiben: .*Es wurde nichts gedruckt und nichts gebucht\.$")
VOUCHER_TOTAL = re.compile(r"^\s*Gesamt\s+(\d[\d.]*,\d\d) Euro\s*$", re.MULTILINE)
MONEY = re.compile(r"^(\d[\d.]*,\d\d) Euro$")


def articles(walk):
    """The two stock articles made in the article form."""
    program = walk.program
    walk.open_window(D.ARTICLE_FORM, lambda: program.menu(W.MAIN, "Artikelverwaltung"))
    for made in ARTICLES:
        D.article(walk, *made)
    program.click(program.window(D.ARTICLE_FORM).control(kind="QPushButton", text="OK"))
    program.window(D.ARTICLE_FORM, gone=True)
    D.articles_check(walk, ARTICLES)


def shown_value(walk, title):
    """What the voucher form shows as "Wert", in euro."""
    values = [c["text"] for c in walk.program.window(title).find(kind="QLabel") if MONEY.match(c.get("text", ""))]
    if len(values) != 1:
        raise DesktopError(f"the form {title!r} shows no single value: {values}")
    return D.german_number(MONEY.match(values[0]).group(1))


def type_field(walk, text):
    """The field with the focus typed over, then left with Tab; answers what
    it shows once left."""
    program = walk.program
    focus = program.focus() or {}
    if focus.get("kind") != "QLineEdit":
        raise DesktopError(f"no field has the focus to type {text!r} into: {focus}")
    program.type(text)
    program.key("Tab")
    return focus["rect"]


def type_voucher_line(walk, title, article, quantity, cost):
    """One line typed as a person types it: the article, Tab, the quantity,
    Tab to the unit cost past the two fields it cannot change, the cost,
    Tab. Answers the line's height on the screen."""
    program = walk.program
    at = type_field(walk, article)
    description = program.window(title).control(kind="QLineEdit", label="Bezeichnung")
    expected = next(a[1] for a in ARTICLES if a[0] == article)
    D.expect(f"description of {article}", description["text"], expected)
    D.expect(f"the line of {article} stays where it was typed", description["rect"][1], at[1])
    type_field(walk, quantity)
    program.key("Tab", "Tab")
    type_field(walk, cost)
    shown = program.window(title)
    D.expect(f"quantity of {article}", shown.control(kind="QLineEdit", label="Anzahl")["text"], quantity)
    return at[1]


def print_voucher(walk, title, pdf):
    """"Drucken" once: the print dialog prints the voucher to a PDF, and the
    form is back at its lines. Answers the printed total in euro."""
    program = walk.program
    program.click(program.window(title).control(kind="QPushButton", text="Drucken"))
    D.print_to_file(walk, pdf)
    window = program.window(title)
    if not window.find(kind="QLineEdit", label="Artikel"):
        raise DesktopError(f"the form {title!r} stays in its preview after printing")
    walk.shot(f"{title} gedruckt")
    totals = VOUCHER_TOTAL.findall(D.pdf_text(pdf))
    if len(totals) != 1:
        raise DesktopError(f"{pdf.name}: no single total: {totals}")
    return D.german_number(totals[0])


def production(walk):
    """Production into stock: two lines typed, the second below the first
    although its article sorts first; "Wert" counts each line once it is
    left; the first "Drucken" prints the voucher with that value as its
    total; OK stores it and the stock rises."""
    program = walk.program
    before = G.stocks(walk, [a for a, _, _ in PRODUCED])
    vouchers = G.count(walk, "p_l")
    G.main_page(walk, G.STOCK_PAGE)
    walk.open_window(PRODUCTION_FORM, lambda: G.main_button(walk, "Produktion"))
    program.click(program.window(PRODUCTION_FORM).control(kind="QLineEdit", label="Artikel"))
    value, first = 0.0, None
    for line, (article, quantity, cost) in enumerate(PRODUCED):
        if line > 0:
            # Down in the last line begins the next one in its article field.
            program.click(program.window(PRODUCTION_FORM).control(kind="QLineEdit", label="Stückkosten"))
            program.key("Down")
        at = type_voucher_line(walk, PRODUCTION_FORM, article, quantity, cost)
        value = round(value + int(quantity) * D.german_number(cost), 2)
        D.expect(f"value after line {line + 1}", shown_value(walk, PRODUCTION_FORM), value)
        if line > 0 and at <= first:
            raise DesktopError(f"the second line moved above the first ({at} <= {first})")
        first = at
    walk.shot("Produktion erfasst")
    printed = print_voucher(walk, PRODUCTION_FORM, walk.artefacts / "Produktion.pdf")
    D.expect("printed total and the value shown", (printed, shown_value(walk, PRODUCTION_FORM)), (value, value))
    program.click(program.window(PRODUCTION_FORM).control(kind="QPushButton", text="OK"))
    program.window(PRODUCTION_FORM, gone=True)
    D.expect("production vouchers", G.count(walk, "p_l"), vouchers + 1)
    D.expect("stock after the production", G.stocks(walk, [a for a, _, _ in PRODUCED]),
             {a: before[a] + int(q) for a, q, _ in PRODUCED})


def message_box(walk):
    """The message box shown: its text."""
    program = walk.program
    deadline = time.monotonic() + D.NOTICE_SECONDS
    while time.monotonic() < deadline:
        boxes = [w for w in program.windows() if w.data.get("class") == "QMessageBox"]
        if boxes:
            walk.check_window(boxes[-1])
            return boxes[-1]
        time.sleep(0.1)
    raise DesktopError("no message box shown")


def open_credit_note(walk):
    """"Gutschrift erteilen" on the purchase page, every column ticked."""
    program = walk.program
    walk.open_window(CREDIT_NOTE, lambda: G.main_button(walk, "Gutschrift erteilen"))
    for column in CREDIT_NOTE_COLUMNS:
        box = program.window(CREDIT_NOTE).control(kind="QCheckBox", text=column)
        if not box["checked"]:
            program.click(box)
    return program.window(CREDIT_NOTE)


def nothing_to_credit(walk):
    """The return whose goods came back by a goods receipt: its credit note
    would book that receipt again and has nothing to credit. "Drucken" says
    so and prints and books nothing."""
    program = walk.program
    operation = walk.company.value("SELECT MAX(nr) FROM ek")
    claims = G.count(walk, "ekrech")
    open_credit_note(walk)
    program.click(program.window(CREDIT_NOTE).control(kind="QPushButton", text="Drucken"))
    box = message_box(walk)
    text = " ".join(c["text"] for c in box.find(kind="QLabel") if c.get("text"))
    if not NOTHING_TO_CREDIT.match(text):
        raise DesktopError(f"the credit note says {text!r}")
    walk.shot("Gutschrift: nichts gutzuschreiben")
    program.click(box.control(kind="QPushButton", text="OK"))
    program.close_window(program.window(CREDIT_NOTE))
    program.window(CREDIT_NOTE, gone=True)
    D.expect("credit notes of the return", G.count(walk, "ekrech", f"WHERE vorgang={operation}"), 0)
    D.expect("purchase invoices", G.count(walk, "ekrech"), claims)


def credited_by_incoming_invoice(walk):
    """The same return credited through "Rechnungseingang" in the mode
    "Gutschrift": the standard letterhead is down as the form opens and stays
    down once the mode is chosen, and the printed credit note carries the
    company's letterhead."""
    program = walk.program
    # The standard letterhead prints the company's name as Einstellungen
    # holds it.
    D.open_settings(walk)
    D.history_row(walk, 0, "Namensänderung", {"Name (1)": W.COMPANY})
    program.click(program.window(D.SETTINGS).control(kind="QPushButton", text="OK"))
    program.window(D.SETTINGS, gone=True)
    window = walk.open_window(INCOMING_INVOICE, lambda: G.main_button(walk, "Rechnungseingang"))
    program.click(window.control(kind="QToolButton", text="Gutschrift"))
    down = sorted(b["text"] for b in program.window(INCOMING_INVOICE).find(kind="QToolButton") if b.get("checked"))
    D.expect("buttons down on the credit note", down, ["3", "Gutschrift"])
    walk.shot("Rechnungseingang: Gutschrift")
    program.click(program.window(INCOMING_INVOICE).control(kind="QPushButton", text="Drucken"))
    pdf = walk.artefacts / "Gutschrift aus Rechnungseingang.pdf"
    D.print_to_file(walk, pdf)
    program.window(INCOMING_INVOICE, gone=True)
    text = D.pdf_text(pdf)
    if W.COMPANY not in text:
        raise DesktopError(f"{pdf.name} carries no letterhead of {W.COMPANY}:\n{text}")


def second_return(walk, sale_made):
    """More of the sale taken back, its reason typed before the operation is
    chosen: the return keeps it. Answers the purchase operation made."""
    program = walk.program
    _, shown = sale_made
    number, quantity = SECOND_RETURN
    G.main_page(walk, G.RETURNS_PAGE)
    program.fill(program.window(W.MAIN).control(kind="QLineEdit", label="Grund"), SECOND_REASON)
    program.fill(program.window(W.MAIN).control(kind="QLineEdit", label="Vorgang"), shown)
    D.expect("reason after choosing the operation",
             program.window(W.MAIN).control(kind="QLineEdit", label="Grund")["text"], SECOND_REASON)
    program.fill(D.position_edit(program.window(W.MAIN), "Anzahl"), quantity)
    program.key("Tab")
    G.main_button(walk, "Retoure annehmen")
    ret, reason, made = walk.company.rows("SELECT nr, grund, vgneu FROM vkret ORDER BY nr")[-1]
    D.expect(f"reason of return {ret}", reason, SECOND_REASON)
    return made


def credit_note(walk, operation):
    """The return credited at once: its credit note is printed with the
    returned position and the sums to its total, that total is claimed from
    the customer's account, and the goods are back in stock."""
    program = walk.program
    number, quantity = SECOND_RETURN
    customer = G.RETURN_SALE[0]
    in_stock = G.stock(walk, number)[0]
    balance = D.euro(walk, walk.company.value(f"SELECT saldo FROM kk WHERE nr={customer}") or "0")
    open_credit_note(walk)
    walk.shot("Gutschrift")
    program.click(program.window(CREDIT_NOTE).control(kind="QPushButton", text="Drucken"))
    pdf = walk.artefacts / "Gutschrift.pdf"
    D.print_to_file(walk, pdf)
    program.window(CREDIT_NOTE, gone=True)
    text = D.pdf_text(pdf)
    price = next(a[2] for a in D.ARTICLES if a[0] == number)
    net = round(int(quantity) * D.german_number(price), 2)
    description = next(a[1] for a in D.ARTICLES if a[0] == number)
    faults = D.check_sums(text, net)
    if description not in text or not re.search(rf"\b{quantity}\b.*{re.escape(description)}", text):
        faults.append(f"the position {quantity} × {description}")
    if faults:
        raise DesktopError(f"{pdf.name} lacks {faults}:\n{text}")
    rows = walk.company.rows(f"SELECT forderung FROM ekrech WHERE vorgang={operation}")
    if len(rows) != 1:
        raise DesktopError(f"credit notes of the return: {rows}")
    total = D.german_number(D.SUM_LINE.findall(text)[-1][1])
    D.expect("claim of the credit note and its printed total", D.euro(walk, rows[0][0]), total)
    moved = D.euro(walk, walk.company.value(f"SELECT saldo FROM kk WHERE nr={customer}")) - balance
    D.expect("customer's balance moved by the credit note", round(moved, 2), -total)
    D.expect(f"stock of {number} after the credit note", G.stock(walk, number)[0], in_stock + int(quantity))


def shrinkage(walk):
    """A shrinkage voucher printed on its first "Drucken": the value shown is
    the printed total."""
    program = walk.program
    number, quantity, cost = SHRINKAGE
    before = G.stock(walk, number)[0]
    G.main_page(walk, G.STOCK_PAGE)
    walk.open_window(G.SHRINKAGE_FORM, lambda: G.main_button(walk, "Schwund"))
    program.click(program.window(G.SHRINKAGE_FORM).control(kind="QLineEdit", label="Artikel"))
    type_voucher_line(walk, G.SHRINKAGE_FORM, number, quantity, cost)
    value = round(int(quantity) * D.german_number(cost), 2)
    D.expect("value of the shrinkage", shown_value(walk, G.SHRINKAGE_FORM), value)
    printed = print_voucher(walk, G.SHRINKAGE_FORM, walk.artefacts / "Schwund.pdf")
    D.expect("printed total and the value shown", (printed, shown_value(walk, G.SHRINKAGE_FORM)), (value, value))
    program.click(program.window(G.SHRINKAGE_FORM).control(kind="QPushButton", text="OK"))
    program.window(G.SHRINKAGE_FORM, gone=True)
    D.expect(f"stock of {number} after the shrinkage", G.stock(walk, number)[0], before - int(quantity))


def fast(walk, *keys, text=None):
    """Keys pressed, or text typed, at full speed: no delay between keys."""
    desktop = walk.program.desktop
    if text is not None:
        desktop.type(text, 0)
    if keys:
        desktop.key(*keys, delay=0)
    walk.program.state()


def line_field(window, head):
    """The line field of the voucher's live row under the column head."""
    left, top, width, _ = window.control(kind="QLabel", text=head)["rect"]
    below = [c for c in window.find(kind="QLineEdit")
             if abs(c["rect"][0] - left) <= 3 and abs(c["rect"][2] - width) <= 3 and c["rect"][1] > top]
    if not below:
        raise DesktopError(f"window \"{window.title}\": no line field under {head!r}")
    return min(below, key=lambda c: c["rect"][1])


def voucher_lines(walk):
    """The voucher's stored position rows of the last stock-to-production
    voucher, as (article master, quantity)."""
    voucher = walk.company.value("SELECT MAX(nr) FROM l_p")
    rows = walk.company.rows(f"SELECT artikel, anzahl FROM l_ppos WHERE nr={voucher} ORDER BY artikel")
    return [(a.split("*")[0], q) for a, q in rows]


def to_production(walk):
    """Stock to production, typed at full speed: the first line's article
    and quantity, then "+" and the next article twice; each line begins
    below the one before. A click back on the first row keeps the line
    being typed; the first "Drucken" prints all three lines, and OK stores
    them and takes them out of stock."""
    program = walk.program
    title = TO_PRODUCTION_FORM
    numbers = [n for n, _ in TO_PRODUCTION]
    before = G.stocks(walk, numbers)
    G.main_page(walk, G.STOCK_PAGE)
    buttons = program.window(W.MAIN).find(kind="QPushButton", text="Produktion")
    # The second "Produktion" takes goods out of stock.
    walk.open_window(title, lambda: program.click(buttons[-1]))
    program.click(program.window(title).control(kind="QLineEdit", label="Artikel"))
    rows = []
    for line, (article, quantity) in enumerate(TO_PRODUCTION):
        if line > 0:
            program.click(program.window(title).control(kind="QPushButton", text="+"))
        focus = program.focus() or {}
        field = line_field(program.window(title), "Artikel")
        if focus.get("rect") != field["rect"] or field["text"]:
            raise DesktopError(f"line {line + 1} does not begin in an empty article field: {focus}")
        if rows and focus["rect"][1] <= rows[-1][1]:
            raise DesktopError(f"line {line + 1} begins above line {line} ({focus['rect'][1]} <= {rows[-1][1]})")
        rows.append(focus["rect"])
        fast(walk, text=article)
        if quantity:
            fast(walk, "Tab", text=None)
            fast(walk, text=quantity)
    walk.shot("Lager -> Produktion: drei Zeilen getippt")
    # The third line is still being typed: a click on the first row's quantity.
    x, _, w, _ = line_field(program.window(title), "Anzahl")["rect"]
    program.click_rect((x, rows[0][1], w, rows[0][3]))
    shown = program.window(title)
    D.expect("the row clicked", (line_field(shown, "Artikel")["text"].split("*")[0], line_field(shown, "Anzahl")["text"]),
             (TO_PRODUCTION[0][0], TO_PRODUCTION[0][1]))
    walk.shot("Lager -> Produktion: erste Zeile angeklickt")
    pdf = walk.artefacts / "Lager_Produktion.pdf"
    program.click(program.window(title).control(kind="QPushButton", text="Drucken"))
    D.print_to_file(walk, pdf)
    text = D.pdf_text(pdf)
    missing = []
    for number, quantity in TO_PRODUCTION:
        description = next(a[1] for a in ARTICLES if a[0] == number)
        if not re.search(rf"\b{quantity or 1}\b.*{re.escape(description)}", text):
            missing.append(f"{quantity or 1} × {description}")
    if missing:
        raise DesktopError(f"{pdf.name} lacks {missing}:\n{text}")
    program.click(program.window(title).control(kind="QPushButton", text="OK"))
    program.window(title, gone=True)
    D.expect("stored lines of the voucher", voucher_lines(walk),
             sorted((n, q or "1") for n, q in TO_PRODUCTION))
    D.expect("stock after the voucher", G.stocks(walk, numbers),
             {n: before[n] - int(q or 1) for n, q in TO_PRODUCTION})


def supplier_return(walk):
    """A purchase from the supplier, received, and part of it sent back on
    the returns page ("Einkauf", "Retoure veranlassen"): a sales operation
    to the supplier follows. Answers its number."""
    program = walk.program
    operation = G.purchase(walk)
    G.goods_receipt(walk, operation)
    number, quantity = SUPPLIER_RETURN
    G.main_page(walk, G.RETURNS_PAGE)
    program.click(program.window(W.MAIN).control(kind="QPushButton", text="Einkauf"))
    program.fill(program.window(W.MAIN).control(kind="QLineEdit", label="Bestellung"), str(operation))
    program.fill(D.position_edit(program.window(W.MAIN), "Anzahl"), quantity)
    program.key("Tab")
    sales = G.count(walk, "vk")
    G.main_button(walk, "Retoure veranlassen")
    D.expect("sales operations after the return", G.count(walk, "vk"), sales + 1)
    made = walk.company.value("SELECT MAX(nr) FROM vk")
    D.expect("the return's party", walk.company.value(f"SELECT kunde FROM vk WHERE nr={made}"), str(G.SUPPLIER))
    return int(made)


def return_credit_note(walk, made):
    """The return's note ("Lieferung/Lieferschein") and then its credit note
    to the supplier ("Rechnung", "Drucken"): no message, one PDF with the
    credit note's number, one invoice row under that number, claimed once,
    and the goods out of stock."""
    program = walk.program
    number, quantity = SUPPLIER_RETURN
    in_stock = G.stock(walk, number)[0]
    balance = D.euro(walk, walk.company.value(f"SELECT saldo FROM kk WHERE nr={G.SUPPLIER}") or "0")
    G.main_page(walk, G.SALES_PAGE)
    walk.open_window("Lieferung", lambda: G.main_button(walk, "Lieferung/Lieferschein"))
    program.click(program.window("Lieferung").control(kind="QPushButton", text="Drucken"))
    D.print_to_file(walk, walk.artefacts / "Ruecksendeschein.pdf")
    program.window("Lieferung", gone=True)
    walk.open_window(RETURN_CREDIT_NOTE, lambda: G.main_button(walk, "Rechnung"))
    for column in D.DOCUMENT_COLUMNS:
        boxes = program.window(RETURN_CREDIT_NOTE).find(kind="QCheckBox", text=column)
        if boxes and not boxes[0]["checked"]:
            program.click(boxes[0])
    walk.shot("Gutschrift an den Lieferanten")
    program.click(program.window(RETURN_CREDIT_NOTE).control(kind="QPushButton", text="Drucken"))
    pdf = walk.artefacts / "Gutschrift_Lieferant.pdf"
    D.print_to_file(walk, pdf)
    time.sleep(1)
    boxes = [w for w in program.windows() if w.data.get("class") == "QMessageBox"]
    if boxes:
        walk.check_window(boxes[-1])
        texts = " ".join(c["text"] for c in boxes[-1].find(kind="QLabel") if c.get("text"))
        walk.shot("Gutschrift an den Lieferanten: Meldung")
        raise DesktopError(f"the credit note's print says {texts!r}")
    program.window(RETURN_CREDIT_NOTE, gone=True)
    rows = walk.company.rows(f"SELECT nr, forderung FROM vkrech WHERE vorgang={made}")
    if len(rows) != 1:
        raise DesktopError(f"credit notes of the return: {rows}")
    text = D.pdf_text(pdf)
    # A new company numbers its documents without offsets.
    titles = {int(n) for n, _ in RETURN_CREDIT_TITLE.findall(text)}
    if titles != {int(rows[0][0])}:
        raise DesktopError(f"{pdf.name}: the credit note's numbers {titles}, stored {rows}:\n{text}")
    total = D.german_number(D.SUM_LINE.findall(text)[-1][1])
    D.expect("claim of the credit note and its printed total", D.euro(walk, rows[0][1]), total)
    moved = D.euro(walk, walk.company.value(f"SELECT saldo FROM kk WHERE nr={G.SUPPLIER}")) - balance
    D.expect("supplier's balance moved once by the credit note", round(moved, 2), total)
    D.expect(f"stock of {number} after the return", G.stock(walk, number)[0], in_stock - int(quantity))


def consumption_escape(walk):
    """The consumption voucher, whose header row also holds the account:
    Escape closes it, and a voucher left without lines is not kept."""
    program = walk.program
    G.main_page(walk, G.STOCK_PAGE)
    walk.open_window(CONSUMPTION_FORM, lambda: G.main_button(walk, "Verbrauch"))
    D.expect("date of the voucher", program.window(CONSUMPTION_FORM).control(kind="QLineEdit", label="Datum")["text"],
             time.strftime("%d.%m.%Y"))
    walk.shot("Verbrauch geöffnet")
    program.key("Escape")
    program.window(CONSUMPTION_FORM, gone=True)
    D.expect("consumption vouchers", G.count(walk, "l_v"), 0)


def stock_walk(walk):
    walk.step("Erster Start: Betrieb einrichten", lambda: D.first_start(walk))
    walk.step("Zwei Kunden und ein Lieferant", lambda: D.parties(walk))
    walk.step("Drei Lagerartikel", lambda: articles(walk))
    walk.step("Produktion -> Lager: zwei Zeilen, beim ersten Drucken gedruckt", lambda: production(walk))
    sale = walk.step("Verkauf an Kunde 2 mit Rechnung und Lieferung", lambda: G.return_sale(walk))
    walk.step("Retoure des Kunden mit Lieferungseingang", lambda: G.customer_return(walk, sale))
    walk.step("Gutschrift nach dem Lieferungseingang: nichts gutzuschreiben", lambda: nothing_to_credit(walk))
    walk.step("Rechnungseingang als Gutschrift: mit Briefkopf gedruckt (PDF)",
              lambda: credited_by_incoming_invoice(walk))
    made = walk.step("Zweite Retoure, der Grund zuerst", lambda: second_return(walk, sale))
    walk.step("Gutschrift der zweiten Retoure gedruckt (PDF)", lambda: credit_note(walk, made))
    walk.step("Schwund beim ersten Drucken gedruckt", lambda: shrinkage(walk))
    walk.step("Verbrauch: Escape schließt", lambda: consumption_escape(walk))
    walk.step("Lager -> Produktion: drei Zeilen mit \"+\", alle gedruckt", lambda: to_production(walk))
    back = walk.step("Einkauf, Lieferungseingang und Retoure an den Lieferanten", lambda: supplier_return(walk))
    walk.step("Gutschrift der Retoure: einmal gedruckt, einmal gebucht, eine Nummer",
              lambda: return_credit_note(walk, back))
    walk.step("Ende: Betrieb zum Server", walk.end_session)
    walk.step("Programm beendet", walk.end_program)


if __name__ == "__main__":
    W.main(stock_walk, __doc__)
