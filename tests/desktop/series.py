#!/usr/bin/python3
"""Series orders and the list of open sales operations of ZR45V2 on a
desktop, by real keyboard and mouse input: two customers found by their key
in series mode get their address labels printed; "offene Ausgänge" opened
over the main window, a row chosen by mouse and key, "Aufsuchen" showing it
in the main window, "Schließen"; the session ended with "offene Eingänge"
open."""

import re

import day as D
import walk as W
from desktop import DesktopError, centre, inside

# The customers of the series: day's first two, each with a key of its own
# that the series key "verein" finds.
KEYS = ("Verein Nord", "Verein Süd")
SERIES_KEY = "verein"
ARTICLE = D.ARTICLES[0]
OPEN_SALES = "Offene Ausgänge"
OPEN_PURCHASES = "Offene Eingänge"
LABELS = "Adressetikett"
# The shares of the list's columns out of 35.
SHARES = (3, 5, 3, 13, 3, 3, 5)


def article(walk):
    D.make_articles(walk, [ARTICLE], [ARTICLE])


def customers(walk):
    """Two customers with their names and keys ("Schlüsselfeld")."""
    program = walk.program
    walk.open_window(D.PARTIES, lambda: program.menu(W.MAIN, "Kunden/ Lieferanten"))
    for (_, _, name, *_), key in zip(D.CUSTOMERS, KEYS):
        program.click(program.window(D.PARTIES).control(kind="QPushButton", text="Neu"))
        window = program.window(D.PARTIES)
        program.choose(D.PARTIES, window.control(kind="QComboBox", label="Art"), "Kunde")
        window = program.window(D.PARTIES)
        program.fill(window.find(kind="QLineEdit", label=re.compile("^(Firma|Name)$"), group="")[0], name)
        program.fill(program.window(D.PARTIES).control(kind="QLineEdit", label="Schlüsselfeld"), key)
    program.click(program.window(D.PARTIES).control(kind="QPushButton", text="Fertig"))
    program.window(D.PARTIES, gone=True)
    D.expect("customers and keys", walk.company.rows("SELECT nr, name1, frei1 FROM kk ORDER BY nr"),
             [[str(n), c[2], k] for n, (c, k) in enumerate(zip(D.CUSTOMERS, KEYS), 1)])


def ordered_sale(walk, customer):
    """A sale of the article to the customer, its order noted: an open
    operation; answers its number."""
    program = walk.program
    operation = D.sale(walk, customer, [(ARTICLE[0], "5")])
    program.click(program.window(W.MAIN).control(kind="QPushButton", text="Bestellung vermerken"))
    ordered = walk.company.value(f"SELECT COUNT(*) FROM vkart WHERE vk = {operation}")
    D.expect(f"order of operation {operation} noted", ordered, "1")
    return operation


def grid(window):
    return window.control(kind="QTableView")


def row_of(window, operation):
    """The row of the list that shows the operation (the number in column 0)."""
    cells = [c for c in grid(window)["cells"] if c["column"] == 0 and c["text"] == str(operation)]
    if not cells:
        raise DesktopError(f"the list shows no operation {operation}: {grid(window)['cells']}")
    return cells[0]


def open_sales_list(walk, operations, shipping):
    """"offene Ausgänge..." over the main window: the Part's column shares,
    a row chosen by a click and the one above by a key, "Aufsuchen" showing
    it in the main window, whose shipping method kept what it was;
    "Schließen"."""
    program = walk.program
    main = program.window(W.MAIN)
    window = walk.open_window(OPEN_SALES, lambda: program.menu(W.MAIN, "Auswertungen", "offene Ausgänge..."))
    view = grid(window)
    columns = [c["rect"][2] for c in view["columns"]]
    width = sum(columns)
    if len(columns) != len(SHARES) or width < 500:
        raise DesktopError(f"the list's columns are {columns} wide")
    for got, share in zip(columns, SHARES):
        if abs(got - width * share / 35) > 3:
            raise DesktopError(f"the list's columns are {columns} wide, not shared {SHARES} of 35")
    first, last = operations
    # The click goes where the list lies over the main window: the list
    # takes it, as it lies above.
    cell = row_of(window, last)
    if not inside((*centre(cell["rect"]), 1, 1), main.frame):
        raise DesktopError(f"the row {cell['rect']} does not lie over the main window {main.frame}")
    program.click_rect(cell["rect"])
    window = program.window(OPEN_SALES)
    D.expect("row chosen by the click", grid(window)["current"][0], row_of(window, last)["row"])
    if not window.data["active"]:
        raise DesktopError("the list is not the active window after a click into it")
    program.key("Up")
    window = program.window(OPEN_SALES)
    D.expect("row chosen by the key", grid(window)["current"][0], row_of(window, first)["row"])
    walk.shot("offene Ausgänge: Zeile gewählt")
    program.click(window.control(kind="QPushButton", text="Aufsuchen"))
    shown = program.window(W.MAIN).control(kind="QLineEdit", label="Ausgang Nr.")["text"]
    D.expect("operation shown in the main window", shown, str(first))
    D.expect("shipping methods", walk.company.rows("SELECT nr, versandart FROM vk ORDER BY nr"), shipping)
    walk.shot("Aufsuchen: Vorgang im Hauptfenster")
    program.click(program.window(OPEN_SALES).control(kind="QPushButton", text="Schließen"))
    program.window(OPEN_SALES, gone=True)


def series_labels(walk, pdf):
    """Series mode: the key finds both customers, "Adressetikett" opens the
    label form with both selected, printed to a PDF that names them."""
    program = walk.program
    program.click(program.window(W.MAIN).control(kind="QPushButton", text="Serie"))
    program.type(SERIES_KEY)
    program.click(program.window(W.MAIN).control(kind="QPushButton", text="Start"))
    main = program.window(W.MAIN)
    found = [c["text"] for v in main.find(kind="QAbstractItemView") for c in v.get("cells", [])
             if c["text"].split("  ")[0] in ("1", "2")]
    if len(found) != 2:
        raise DesktopError(f"the series list shows {found}")
    walk.shot("Serie: Kunden gefunden")
    window = walk.open_window(LABELS, lambda: program.click(
        program.window(W.MAIN).control(kind="QPushButton", text="Adressetikett")))
    listed = [c["text"] for v in window.find(kind="QAbstractItemView") for c in v.get("cells", [])]
    D.expect("customers on the label form", listed, ["1", "2"])
    button = window.control(kind="QPushButton", text="Drucken")
    if not button["enabled"]:
        raise DesktopError("\"Drucken\" of the label form is greyed")
    walk.shot("Adressetiketten der Serie")
    program.click(button)
    D.print_to_file(walk, pdf)
    program.window(LABELS, gone=True)
    # A name may be wrapped on its narrow label.
    words = D.pdf_text(pdf).split()
    for _, _, name, *_ in D.CUSTOMERS[:2]:
        if any(word not in words for word in name.split()):
            raise DesktopError(f"the labels do not name {name}: {words}")
    program.click(program.window(W.MAIN).control(kind="QPushButton", text="Einzel"))
    program.window(W.MAIN).control(kind="QPushButton", text="Dupl.")


def end_with_list_open(walk):
    """"offene Eingänge..." left open while the session ends: no message."""
    program = walk.program
    walk.open_window(OPEN_PURCHASES, lambda: program.menu(W.MAIN, "Auswertungen", "offene Eingänge..."))
    walk.shot("offene Eingänge vor dem Sitzungsende")
    program.menu(W.MAIN, "Datei", "Beenden")
    program.window(W.MAIN, gone=True, seconds=120)
    program.window(W.SELECTION, seconds=60)
    left = [w.title for w in program.windows() if w.title != W.SELECTION and not w.data["popup"]]
    if left:
        raise DesktopError(f"after the session's end still shown: {left}")
    walk.end_program()


def series(walk):
    walk.step("Start: Betrieb einrichten", lambda: (walk.start(), walk.set_up_company()))
    walk.step("Artikel", lambda: article(walk))
    walk.step("Zwei Kunden mit Schlüssel", lambda: customers(walk))
    operations = [walk.step(f"Vorgang für Kunde {n}, Bestellung vermerkt", lambda n=n: ordered_sale(walk, n))
                  for n in (1, 2)]
    shipping = walk.company.rows("SELECT nr, versandart FROM vk ORDER BY nr")
    walk.step("offene Ausgänge: wählen, Aufsuchen, Schließen", lambda: open_sales_list(walk, operations, shipping))
    walk.step("Serie: Adressetiketten der gefundenen Kunden",
              lambda: series_labels(walk, walk.artefacts / "Adressetiketten.pdf"))
    walk.step("Sitzungsende mit offenen Eingängen", lambda: end_with_list_open(walk))


if __name__ == "__main__":
    W.main(series, __doc__)
