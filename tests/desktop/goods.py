"""The goods side of the desktop day: a purchase from the supplier from its
order to the transfer that pays it, a stock voucher, a stock-taking and a
customer return. Each step checks what it left in the company's files."""

import re
import subprocess
import time
from pathlib import Path

import day as D
import walk as W
from desktop import DesktopError

SALES_PAGE = "Ausgang (Abwicklung)"
PURCHASE_PAGE = "Eingang (Abwicklung)"
RETURNS_PAGE = "Retouren"
STOCK_PAGE = "Lagervorgänge"

SUPPLIER = 3
SUPPLIER_BANK = ("DE02120300000000202051", "BYLADEM1001")
# The purchase: (article, quantity, net unit price as typed).
PURCHASE = [("1000", "500", "0,12"), ("1001", "20", "2,10")]
# A stock voucher of shrinkage: (article, quantity).
SHRINKAGE = ("1000", "4")
# The stock-taking counts fewer door fittings than the books hold.
COUNTED = ("1001", "17")
# The sale the customer returns goods of, and what goes back.
RETURN_SALE = (2, [("1000", "10")])
RETURNED = ("1000", "3")
RETURN_REASON = "Überzählig"

PURCHASE_ORDER = "Bestellung"
GOODS_RECEIPT = "Lieferungseingang"
WAITING_ORDERS = re.compile("^Offene Lieferungen")
INCOMING_INVOICE = "Rechnungseingang / Gutschrifterteilung"
SUPPLIER_INVOICE_NUMBER = "RE-2026-4711"
PAYMENT_RUN = "Zahlungen"
SEPA = "SEPA Zahlungsverkehr"
MAKE_FILE = re.compile(r"^Datei\s+erzeugen$")
STORED_SUBMISSION = re.compile(r"^SEPA\s+stornieren$")
SHRINKAGE_FORM = "Schwund"
STOCK_TAKING = "Inventur"

TRANSFER_SCHEMA = "pain.001.003.03.xsd"


def stock(walk, number):
    """The quantities of an article's only variant: in stock and delivered to customers."""
    rows = walk.company.rows(f"SELECT bestand, vkgeliefert FROM aei WHERE artikelnummer LIKE '{number}*%'")
    if len(rows) != 1:
        raise DesktopError(f"article {number}: {len(rows)} stock records")
    return tuple(D.german_number(v or "0") for v in rows[0])


def stocks(walk, numbers):
    return {number: stock(walk, number)[0] for number in numbers}


def purchase_totals():
    """Net, VAT and gross of the purchase, each as printed."""
    net = round(sum(int(q) * D.german_number(p) for _, q, p in PURCHASE), 2)
    vat = round(net * 0.19 + 1e-9, 2)
    return net, vat, round(net + vat, 2)


def count(walk, table, where=""):
    return int(walk.company.value(f"SELECT COUNT(*) FROM {table} {where}"))


def main_page(walk, page):
    return walk.program.select_tab(W.MAIN, page)


def main_button(walk, text):
    walk.program.click(walk.program.window(W.MAIN).control(kind="QPushButton", text=text))


def show_party(walk, number):
    """Kunden und Lieferanten turned to the party of that number with "<" and ">"."""
    program = walk.program
    for _ in range(20):
        shown = int(program.window(D.PARTIES).control(kind="QLineEdit", label="Nummer")["text"] or 0)
        if shown == number:
            return
        program.click(program.window(D.PARTIES).control(kind="QPushButton", text="<" if shown > number else ">"))
    raise DesktopError(f"party {number} not reached with < and >")


def supplier_account(walk):
    """The supplier's bank account, which the transfer goes to."""
    program = walk.program
    walk.open_window(D.PARTIES, lambda: program.menu(W.MAIN, "Kunden/ Lieferanten"))
    show_party(walk, SUPPLIER)
    D.bank_account(walk, program.select_tab(D.PARTIES, "Banken/ Konditionen/ FiBu"), *SUPPLIER_BANK)
    walk.shot("Bankverbindung des Lieferanten")
    program.click(program.window(D.PARTIES).control(kind="QPushButton", text="Fertig"))
    program.window(D.PARTIES, gone=True)
    D.expect("account of the supplier", walk.company.rows(f"SELECT iban, bic FROM kbk WHERE ktonr={SUPPLIER}"),
             [list(SUPPLIER_BANK)])


def purchase_edit(window, title, line):
    """The line edit of the purchase grid under the header section titled
    title, on the position that starts at height line or below it (a
    position spans two lines, one under each header)."""
    for header in window.find(kind="QHeaderView"):
        for section in header.get("sections", []):
            if section["title"] != title:
                continue
            left, top, width, height = section["rect"]
            below = [c for c in window.find(kind="QLineEdit")
                     if abs(c["rect"][0] - left) <= 3 and abs(c["rect"][2] - width) <= 3
                     and c["rect"][1] >= max(top + height, line - 3)]
            if below:
                return min(below, key=lambda c: c["rect"][1])
    raise DesktopError(f"the purchase grid shows no field under {title!r}")


def purchase(walk):
    """A purchase operation for the supplier on the purchase page, its
    positions typed into the grid after "+"; answers its number."""
    program = walk.program
    main_page(walk, PURCHASE_PAGE)
    main_button(walk, "Neu")
    program.fill(program.window(W.MAIN).control(kind="QLineEdit", label="Lieferantennummer"), str(SUPPLIER))
    program.key("Return")
    supplier = D.CUSTOMERS[SUPPLIER - 1][2]
    if not program.window(W.MAIN).find(kind="QLineEdit", text=supplier):
        raise DesktopError(f"supplier {SUPPLIER} ({supplier}) not shown on the purchase page")
    for number, quantity, price in PURCHASE:
        main_button(walk, "+")
        # The new position holds the focus in its article number.
        line = program.focus()["rect"][1]
        edit = purchase_edit(program.window(W.MAIN), "Artikelnr.", line)
        line = edit["rect"][1]
        program.fill(edit, number)
        program.key("Tab")
        program.fill(purchase_edit(program.window(W.MAIN), "Anzahl", line), quantity)
        program.key("Tab")
        program.fill(purchase_edit(program.window(W.MAIN), "Einzelpreis(netto)", line), price)
        program.key("Tab")
        description = next(a[1] for a in D.ARTICLES if a[0] == number)
        D.expect(f"purchase of {number}: description", purchase_edit(program.window(W.MAIN), "Bezeichnung", line)["text"],
                 description)
    # Leaving the grid stores the position.
    program.click(program.window(W.MAIN).control(kind="QLineEdit", label="Besteller"))
    operation = walk.company.value("SELECT MAX(nr) FROM ek")
    D.expect("supplier of the purchase", walk.company.value(f"SELECT lieferant FROM ek WHERE nr={operation}"),
             str(SUPPLIER))
    rows = walk.company.rows(f"SELECT artikel, anzahl, epreis FROM ekpos WHERE nr={operation} ORDER BY artikel")
    D.expect("positions of the purchase", [(r[0].split("*")[0], r[1], D.euro(walk, r[2])) for r in rows],
             [(n, q, D.german_number(p)) for n, q, p in PURCHASE])
    net, _, gross = purchase_totals()
    shown = {c.get("label"): c["text"] for c in program.window(W.MAIN).find(kind="QLineEdit")}
    D.expect("net and gross of the purchase", (shown.get("Gesamt netto"), shown.get("Gesamt brutto")),
             (f"{D.money(net)} Euro", f"{D.money(gross)} Euro"))
    return int(operation)


def purchase_order(walk, operation):
    """The purchase order printed to a PDF through the print dialog: its
    number, the supplier, the positions and a total adding them up."""
    program = walk.program
    before = count(walk, "ekbest")
    walk.open_window(PURCHASE_ORDER, lambda: main_button(walk, "Bestellung"))
    for column in D.DOCUMENT_COLUMNS:
        boxes = program.window(PURCHASE_ORDER).find(kind="QCheckBox", text=column)
        if boxes and not boxes[0]["checked"]:
            program.click(boxes[0])
    program.click(program.window(PURCHASE_ORDER).control(kind="QPushButton", text="Drucken"))
    pdf = walk.artefacts / "Bestellung.pdf"
    D.print_to_file(walk, pdf)
    left = [w for w in program.windows() if w.title == PURCHASE_ORDER and not w.data["popup"]]
    if left:
        program.close_window(left[0])
        program.window(PURCHASE_ORDER, gone=True)
    rows = walk.company.rows("SELECT nr, vorgang FROM ekbest ORDER BY nr")
    D.expect("purchase orders", len(rows), before + 1)
    D.expect("operation of the purchase order", rows[-1][1], str(operation))
    text = D.pdf_text(pdf)
    _, _, name, street, postcode, town, _, _ = D.CUSTOMERS[SUPPLIER - 1]
    net, vat, gross = purchase_totals()
    wanted = [re.escape(w) for w in (name, street, f"{postcode} {town}")]
    for number, quantity, price in PURCHASE:
        description = next(a[1] for a in D.ARTICLES if a[0] == number)
        line = int(quantity) * D.german_number(price)
        wanted.append(rf"{quantity}\s+{re.escape(description)}\s+{price} Euro\s+{D.money(line)} Euro")
    wanted += [rf"Summe\b.*\s{D.money(net)} Euro", rf"Umsatzsteuer\b.*\s{D.money(vat)} Euro",
               rf"Gesamtbetrag\s+{D.money(gross)} Euro", rf"Bestellung\s+{rows[-1][0]}-{operation}\b"]
    missing = [w for w in wanted if not re.search(w, text)]
    if missing:
        raise DesktopError(f"{pdf.name} lacks {missing}:\n{text}")


def close_waiting_orders(walk):
    """The list of customer orders waiting for the goods just received, which
    the goods receipt shows when there are any, closed again."""
    program = walk.program
    waiting = [w for w in program.windows() if WAITING_ORDERS.search(w.title)]
    if waiting:
        walk.check_window(waiting[-1])
        walk.shot("Offene Lieferungen")
        program.click(waiting[-1].control(kind="QPushButton", text="Schließen"))
        program.window(WAITING_ORDERS, gone=True)


def receive_goods(walk, operation, received):
    """The shown purchase operation's goods received as the form proposes
    them, stored with "Speichern <--": stock rises by received, a list of
    (article, quantity); answers the quantities delivered to customers
    before and after."""
    program = walk.program
    numbers = [n for n, _ in received]
    before = {n: stock(walk, n) for n in numbers}
    receipts = count(walk, "eklief", f"WHERE vorgang={operation}")
    walk.open_window(GOODS_RECEIPT, lambda: main_button(walk, GOODS_RECEIPT))
    program.click(program.window(GOODS_RECEIPT).control(kind="QPushButton", text="Speichern <--"))
    deadline = time.monotonic() + D.NOTICE_SECONDS
    while count(walk, "eklief", f"WHERE vorgang={operation}") == receipts:
        if time.monotonic() > deadline:
            raise DesktopError(f"no goods receipt stored for operation {operation}")
        time.sleep(0.1)
    close_waiting_orders(walk)
    program.window(GOODS_RECEIPT, gone=True)
    after = {n: stock(walk, n) for n in numbers}
    D.expect("stock after the goods receipt", {n: after[n][0] for n in numbers},
             {n: before[n][0] + int(q) for n, q in received})
    return before, after


def goods_receipt(walk, operation):
    receive_goods(walk, operation, [(n, q) for n, q, _ in PURCHASE])


def incoming_invoice(walk, operation):
    """The supplier's invoice entered with its number as the form proposes
    it and stored: the claim of the purchase's total to the supplier."""
    program = walk.program
    balance = walk.company.value(f"SELECT saldo FROM kk WHERE nr={SUPPLIER}") or "0"
    window = walk.open_window(INCOMING_INVOICE, lambda: main_button(walk, "Rechnungseingang"))
    _, _, gross = purchase_totals()
    D.expect("total the form proposes", window.control(kind="QLineEdit", label="Gesamt")["text"], f"{D.money(gross)} Euro")
    program.fill(window.control(kind="QLineEdit", label="Rechnung Nr."), SUPPLIER_INVOICE_NUMBER)
    program.key("Tab")
    walk.shot("Rechnungseingang erfasst")
    program.click(program.window(INCOMING_INVOICE).control(kind="QPushButton", text="Speichern"))
    program.window(INCOMING_INVOICE, gone=True)
    rows = walk.company.rows(f"SELECT nr, forderung FROM ekrech WHERE vorgang={operation}")
    if len(rows) != 1:
        raise DesktopError(f"incoming invoices of operation {operation}: {rows}")
    D.expect("claim of the incoming invoice", D.euro(walk, rows[0][1]), gross)
    moved = D.euro(walk, walk.company.value(f"SELECT saldo FROM kk WHERE nr={SUPPLIER}")) - D.euro(walk, balance)
    D.expect("supplier's balance moved by the claim", round(moved, 2), -gross)


def payment_run(walk, operation):
    """The purchase payment run: the supplier's invoice, due today, paid by
    transfer from the firm's bank."""
    program = walk.program
    main_page(walk, PURCHASE_PAGE)
    window = walk.open_window(PAYMENT_RUN, lambda: main_button(walk, "Zahlung"))
    grid = window.control(kind="QAbstractItemView")
    columns = {c["title"]: c["column"] for c in grid["columns"]}
    invoice = walk.company.value(f"SELECT nr FROM ekrech WHERE vorgang={operation}")
    rows = [c["row"] for c in grid["cells"] if c["column"] == columns["Rechnung"] and c["text"] == invoice]
    if not rows:
        raise DesktopError(f"the payment run does not list invoice {invoice}: {[c['text'] for c in grid['cells']]}")
    # The kind of payment is a combo box in the row's last column.
    cell = next(c for c in grid["cells"] if c["row"] == rows[0] and c["column"] == columns["Art"])
    combo = next(c for c in window.find(kind="QComboBox") if abs(c["rect"][1] - cell["rect"][1]) <= 6)
    transfer = next((i for i in combo["items"] if i.startswith("Ü ")), None)
    if transfer is None:
        raise DesktopError(f"the payment run offers no transfer: {combo['items']}")
    program.choose(PAYMENT_RUN, combo, transfer)
    walk.shot("Zahlungen gewählt")
    program.click(program.window(PAYMENT_RUN).control(kind="QPushButton", text="OK"))
    program.window(PAYMENT_RUN, gone=True)
    rows = walk.company.rows(f"SELECT e.lieferant, e.zahlung, r.forderung, r.bezahlt FROM ekz e, ekrech r "
                             f"WHERE r.vorgang={operation} AND e.lieferant={SUPPLIER}")
    if len(rows) != 1:
        raise DesktopError(f"payments to the supplier: {rows}")
    _, paid, claim, settled = (D.euro(walk, v) for v in rows[0])
    D.expect("payment and what the invoice claims", (paid, settled), (claim, claim))


def transfer_file(walk, operation):
    """The SEPA window writes the transfer of the payment run to a file
    valid under the credit-transfer schema, for the incoming invoice's total."""
    program = walk.program
    walk.open_window(SEPA, lambda: program.menu(W.MAIN, "Dienste", "Zahlungsverkehr (SEPA)"))
    window = program.window(SEPA)
    if window.find(kind="QPushButton", text=STORED_SUBMISSION):
        # An earlier submission is shown: a new one collects what is due now.
        program.click(window.control(kind="QPushButton", text="Neue SEPA-Einreichung"))
        window = program.window(SEPA)
    kind = window.control(kind="QRadioButton", text="Überweisungen")
    if not kind["checked"]:
        program.click(kind)
        window = program.window(SEPA)
    grid = window.control(kind="QAbstractItemView")
    supplier = D.CUSTOMERS[SUPPLIER - 1][2]
    if not any(c["text"].strip() == supplier for c in grid["cells"]):
        raise DesktopError(f"the submission does not list {supplier}: {[c['text'] for c in grid['cells']]}")
    xml = walk.artefacts / "SEPA_Ueberweisungen.xml"
    program.fill(window.control(kind="QLineEdit", label="Dateiname (mit vollständigem Pfad)"), str(xml))
    program.key("Tab")
    walk.shot("SEPA Überweisungen")
    program.click(program.window(SEPA).control(kind="QPushButton", text=MAKE_FILE))
    done = program.window("ZR45")
    D.expect("message of the SEPA window", [c["text"] for c in done.find(kind="QLabel") if c["text"]],
             ["Datei wurde korrekt erzeugt!"])
    program.click(done.control(kind="QPushButton", text="OK"))
    program.window("ZR45", gone=True)
    program.close_window(program.window(SEPA))
    program.window(SEPA, gone=True)
    schema = Path(walk.args.source) / "app/payments/tests/schemas" / TRANSFER_SCHEMA
    checked = subprocess.run(["xmllint", "--noout", "--nonet", "--schema", str(schema), str(xml)],
                             capture_output=True, text=True)
    if checked.returncode != 0:
        raise DesktopError(f"{xml.name} is not valid under {TRANSFER_SCHEMA}:\n{checked.stderr}")
    claim = D.euro(walk, walk.company.value(f"SELECT forderung FROM ekrech WHERE vorgang={operation}"))
    content = xml.read_text()
    D.expect("amounts in the transfer file", re.findall(r'<InstdAmt Ccy="EUR">([\d.]+)</InstdAmt>', content),
             [f"{claim:.2f}"])
    D.expect("creditor in the transfer file", SUPPLIER_BANK[0] in content, True)
    D.expect("payment marked as submitted", walk.company.value(f"SELECT exported FROM ekz WHERE lieferant={SUPPLIER}")
             != "", True)


def shrinkage(walk):
    """A shrinkage voucher on the stock page: the article and quantity
    typed, stored with OK; the stock falls by it."""
    program = walk.program
    number, quantity = SHRINKAGE
    before = stock(walk, number)[0]
    vouchers = count(walk, "l_s")
    main_page(walk, STOCK_PAGE)
    walk.open_window(SHRINKAGE_FORM, lambda: main_button(walk, "Schwund"))
    program.fill(program.window(SHRINKAGE_FORM).control(kind="QLineEdit", label="Artikel"), number)
    program.key("Return")
    program.fill(program.window(SHRINKAGE_FORM).control(kind="QLineEdit", label="Anzahl"), quantity)
    program.key("Return")
    description = next(a[1] for a in D.ARTICLES if a[0] == number)
    D.expect("article of the voucher",
             program.window(SHRINKAGE_FORM).control(kind="QLineEdit", label="Bezeichnung")["text"], description)
    walk.shot("Schwund erfasst")
    program.click(program.window(SHRINKAGE_FORM).control(kind="QPushButton", text="OK"))
    program.window(SHRINKAGE_FORM, gone=True)
    D.expect("shrinkage vouchers", count(walk, "l_s"), vouchers + 1)
    D.expect(f"stock of {number} after the shrinkage", stock(walk, number)[0], before - int(quantity))


def stock_taking(walk):
    """A stock-taking from the menu: the counted article found by its number
    in the scanner's field, its count typed, the inventory stored; the stock
    becomes what was counted, the others' stay."""
    program = walk.program
    number, counted = COUNTED
    others = [a[0] for a in D.ARTICLES if a[3] and a[0] != number]
    before = stocks(walk, others)
    runs = count(walk, "dinv_st")
    walk.open_window(STOCK_TAKING, lambda: program.menu(W.MAIN, "Dienste", "Inventur..."))
    program.fill(program.window(STOCK_TAKING).control(kind="QLineEdit", label="Barcodeeingabe"), number)
    program.key("Return")
    # The count's cell of the article has the focus; Tab takes it back to
    # the scanner's field for the next article.
    program.type(counted)
    program.key("Tab")
    scanner = program.window(STOCK_TAKING).control(kind="QLineEdit", label="Barcodeeingabe")
    D.expect("focus after the count", (program.focus() or {}).get("rect"), scanner["rect"])
    grid = program.window(STOCK_TAKING).control(kind="QAbstractItemView")
    columns = {c["title"]: c["column"] for c in grid["columns"]}
    rows = {c["text"].split("*")[0]: c["row"] for c in grid["cells"] if c["column"] == columns["Artikel"]}
    shown = {(c["row"], c["column"]): c["text"] for c in grid["cells"]}
    D.expect(f"count of {number}", shown[rows[number], columns["Istbestand"]], counted)
    # The incoming invoice gave the purchased articles their value.
    D.expect("values per unit", {n: shown[rows[n], columns["Wert / Einheit"]] for n, _, _ in PURCHASE},
             {n: f"{price} Euro" for n, _, price in PURCHASE})
    walk.shot("Inventur gezählt")
    program.click(program.window(STOCK_TAKING).control(kind="QPushButton", text="Inventar speichern"))
    window = program.window(STOCK_TAKING)
    walk.shot("Inventar gespeichert")
    program.click(window.control(kind="QPushButton", text="Schliessen"))
    program.window(STOCK_TAKING, gone=True)
    D.expect("stock-takings", count(walk, "dinv_st"), runs + 1)
    D.expect(f"counted {number}", walk.company.rows(
        f"SELECT bestand FROM dinv WHERE nr=(SELECT MAX(nr) FROM dinv_st) AND artikel LIKE '{number}*%'"), [[counted]])
    D.expect(f"stock of {number} after the stock-taking", stock(walk, number)[0], int(counted))
    D.expect("stock of the articles not counted anew", stocks(walk, others), before)


def return_sale(walk):
    """The sale the customer will return goods of: the stock articles now
    received, invoiced with their delivery; answers the operation's number
    as the sales page shows it."""
    program = walk.program
    main_page(walk, SALES_PAGE)
    operation = D.sale(walk, *RETURN_SALE)
    D.print_document(walk, D.INVOICE_WITH_DELIVERY, operation, RETURN_SALE,
                     in_stock=[n for n, _ in RETURN_SALE[1]], name="Rechnung und Lieferung vor der Retoure")
    shown = program.window(W.MAIN).control(kind="QLineEdit", label="Ausgang Nr.")["text"]
    return operation, shown


def customer_return(walk, sale_made):
    """Part of the delivered goods taken back on the returns page: the
    operation by its shown number, the quantity and reason typed, "Retoure
    annehmen"; a purchase operation from the customer in the customer's name
    follows, whose goods receipt brings the goods back into stock and off
    what the customer was delivered."""
    program = walk.program
    operation, shown = sale_made
    number, quantity = RETURNED
    returns = count(walk, "vkret")
    main_page(walk, RETURNS_PAGE)
    program.fill(program.window(W.MAIN).control(kind="QLineEdit", label="Vorgang"), shown)
    customer = RETURN_SALE[0]
    D.expect("customer of the returned operation",
             program.window(W.MAIN).control(kind="QLineEdit", label="Kunde")["text"], str(customer))
    program.fill(program.window(W.MAIN).control(kind="QLineEdit", label="Grund"), RETURN_REASON)
    program.fill(D.position_edit(program.window(W.MAIN), "Anzahl"), quantity)
    program.key("Tab")
    D.expect("article returned", D.position_edit(program.window(W.MAIN), "Artikel")["text"].split("*")[0], number)
    walk.shot("Retoure erfasst")
    main_button(walk, "Retoure annehmen")
    window = program.window(W.MAIN)
    current = [t["text"] for b in window.find(kind="QTabBar") for t in b["tabs"] if t["current"]]
    D.expect("page after the return", current, [PURCHASE_PAGE])
    rows = walk.company.rows("SELECT nr, vorgang, kunde, grund, vgneu FROM vkret ORDER BY nr")
    D.expect("customer returns", len(rows), returns + 1)
    ret, origin, party, reason, made = rows[-1]
    D.expect("the return", (origin, party, reason), (str(operation), str(customer), RETURN_REASON))
    head = walk.company.rows(f"SELECT e.retoure, e.lieferant, e.lname1, e.lname2, e.lstrasse FROM ek e WHERE e.nr={made}")
    sale_head = walk.company.rows(f"SELECT kname1, kname2, kstrasse FROM vk WHERE nr={operation}")
    D.expect("the purchase operation of the return", head, [[ret, str(customer)] + sale_head[0]])
    positions = walk.company.rows(f"SELECT artikel, anzahl FROM ekpos WHERE nr={made}")
    D.expect("positions of the return", [(a.split("*")[0], q) for a, q in positions], [(number, quantity)])
    before, after = receive_goods(walk, made, [RETURNED])
    D.expect(f"quantity of {number} delivered to customers after the return", after[number][1],
             before[number][1] - int(quantity))


def records(walk, database=None):
    """What the goods side of the day must find again."""
    def rows(sql):
        return walk.company.rows(sql, database)

    return {
        "purchases": rows("SELECT e.nr, e.lieferant, e.retoure, p.artikel, p.anzahl, p.epreis FROM ek e, ekpos p "
                          "WHERE p.nr = e.nr ORDER BY e.nr, p.artikel"),
        "purchase documents": [rows(f"SELECT nr, vorgang FROM {table} ORDER BY nr")
                               for table in ("ekbest", "eklief", "ekrech")],
        "claims": rows("SELECT nr, forderung, bezahlt FROM ekrech ORDER BY nr"),
        "purchase payments": rows("SELECT lieferant, zahlung, exported FROM ekz ORDER BY lieferant"),
        "returns": rows("SELECT nr, vorgang, kunde, vgneu FROM vkret ORDER BY nr"),
        "stock": rows("SELECT artikelnummer, bestand FROM aei ORDER BY artikelnummer"),
        "stock vouchers": rows("SELECT COUNT(*) FROM l_s"),
        "stock-takings": rows("SELECT nr, artikel, bestand FROM dinv ORDER BY nr, artikel"),
    }

