#!/usr/bin/python3
"""The windows of the business day on a small screen (1366x768 in the suite):
each opens inside the screen, frame included, with no layout fault (the
selection window, the new-company and password dialogs and the main window as
the program starts, the forms from the main window's menu, the dated editors
of Einstellungen, the document forms of the sales page on an operation, whose
output buttons show without scrolling, the payment receipt and "Offene
Ausgänge"), and opening and closing it five times leaves its size and
position as they were."""

import books as B
import day as D
import goods as G
import walk as W
from desktop import DesktopError, inside

OPENINGS = 5


def menu(*path):
    """The opener of a window by its entry of the main window's menu."""
    return lambda walk: walk.program.menu(W.MAIN, *path)


def button(text, page=None):
    """The opener of a window by a button of the main window's current page,
    or of the page named."""
    def opener(walk):
        if page is not None:
            G.main_page(walk, page)
        G.main_button(walk, text)
    return opener


def booking_list(walk):
    """"Buchen...": the list opens after the notice of the documents it
    cannot book, where there are such."""
    walk.program.menu(W.MAIN, "Dienste", "Buchen...")
    walk.program.window(B.BOOKING_LIST)
    if B.notices(walk, "Information"):
        B.answer_notice(walk, "Information")


# The windows the day opens from the main window: title, opener (an entry of
# the menu bar by its text, or menu(...) or button(...)), and the known fault
# that keeps a window from fitting a small screen today, if any.
WINDOWS = [
    ("Einstellungen", "Einstellungen", None),
    ("Kunden und Lieferanten", "Kunden/ Lieferanten", None),
    ("Artikelverwaltung", "Artikelverwaltung", None),
    (B.TAX_AUDIT, menu("Dienste", "Prüf-CD GDPdU"), None),
    ("Bestellungen", menu("Dienste", "Bestellen..."), None),
    ("Inventur", menu("Dienste", "Inventur..."), None),
]


def history_editor(page, name):
    """The opener of a dated editor of Einstellungen (open) by its "Ändern"
    button on the page named."""
    def opener(walk):
        window = walk.program.select_tab(D.SETTINGS, page)
        walk.program.click(window.control(kind="QPushButton", name=name))
    return opener


# The dated editors of Einstellungen: title, opener, known fault.
HISTORY_WINDOWS = [
    (title, history_editor(page, f"Button{n}"), None)
    for n, (title, page) in enumerate([
        ("Namensänderung", "Betrieb (Stammdaten)"),
        ("Adressänderung", "Betrieb (Stammdaten)"),
        ("Absenderzeilenänderung", "Betrieb (Stammdaten)"),
        ("Änderung der Handelsregisterdaten", "Betrieb (Stammdaten)"),
        ("Steuernummernänderung", "Betrieb (Stammdaten)"),
        ("Steuerstatusänderung", "Betrieb (Stammdaten)"),
        ("Änderung der Briefkopfgrafik", "Betrieb (Briefkopf etc.)"),
        ("Änderung der Grafik für Stempel und Unterschrift", "Betrieb (Briefkopf etc.)"),
        ("Änderung der Fußzeile", "Betrieb (Briefkopf etc.)"),
    ], start=1)
]

# The operation the document forms open on: the customer dunned from the day
# an invoice falls due and an article not kept in stock, so that no form
# opens with the notice of what cannot be delivered.
SALE = (1, [(D.ARTICLES[2][0], "1")])

# The forms the sales page opens on that operation, in the day's order (the
# offer's form has no title: its steps are named after its button).
SALES_WINDOWS = [
    (D.OFFER.form, button(D.OFFER.button), None),
    (D.CONFIRMATION.form, button(D.CONFIRMATION.button), None),
    (D.DELIVERY_NOTE.form, button(D.DELIVERY_NOTE.button), None),
    (D.INVOICE.form, button(D.INVOICE.button), None),
    (D.INVOICE_WITH_DELIVERY.form, button(D.INVOICE_WITH_DELIVERY.button), None),
    (D.PAYMENT_FORM, button("Zahlungseingang"), None),
    ("Offene Ausgänge", menu("Auswertungen", "offene Ausgänge..."), None),
]

# The forms with a preview, whose output buttons show beside it without
# scrolling the column of options.
PREVIEWS = {D.OFFER.form, D.CONFIRMATION.form, D.DELIVERY_NOTE.form, D.INVOICE.form, D.INVOICE_WITH_DELIVERY.form}
OUTPUT_BUTTONS = ("Drucken", "EMail (PDF)")

# The windows that list the operation's invoice once it is printed.
INVOICE_WINDOWS = [
    (B.DUNNING_FORM, menu("Dienste", "Mahnen..."), None),
]

# The windows of the purchase operation, the stock page and the books, once
# the accounts and a purchase are there.
PURCHASE_WINDOWS = [
    (G.PURCHASE_ORDER, button("Bestellung", G.PURCHASE_PAGE), None),
    (G.INCOMING_INVOICE, button("Rechnungseingang", G.PURCHASE_PAGE), None),
    (G.PAYMENT_RUN, button("Zahlung", G.PURCHASE_PAGE), None),
    (G.SHRINKAGE_FORM, button("Schwund", G.STOCK_PAGE), None),
    (B.BOOKING_LIST, booking_list, None),
]


def open_window(walk, title, entry):
    if callable(entry):
        entry(walk)
    else:
        walk.program.menu(W.MAIN, entry)
    return walk.program.window(title)


def close_window(walk, window):
    walk.program.close_window(window)
    walk.program.window(window.title, gone=True)


def closing(walk, title, check):
    """Runs check on the window once it is open; the window is closed after
    it whatever check found, so that the next step starts from the main window."""
    try:
        check()
    finally:
        left = [w for w in walk.program.windows() if w.title == title and not w.data["popup"]]
        if left:
            close_window(walk, left[0])


def buttons_in_sight(window):
    for text in OUTPUT_BUTTONS:
        rect = window.control(kind="QPushButton", text=text)["rect"]
        if not inside(rect, window.client):
            raise DesktopError(f"\"{window.title.strip() or D.OFFER.button}\": \"{text}\" {rect} lies outside the "
                               f"window's client area {window.client}: it is reached only by scrolling")


def fits(walk, title, entry):
    def check():
        window = open_window(walk, title, entry)
        walk.shot(title.strip() or D.OFFER.button)
        walk.check_window(window)
        if title in PREVIEWS:
            buttons_in_sight(window)
    closing(walk, title, check)


def keeps_its_place(walk, title, entry):
    def check():
        window = open_window(walk, title, entry)
        first = window.frame
        for opening in range(2, OPENINGS + 1):
            close_window(walk, window)
            window = open_window(walk, title, entry)
            if window.frame != first:
                raise DesktopError(f"\"{title}\" opened the first time at {first}, the {opening}. time at "
                                   f"{window.frame}")
    closing(walk, title, check)


def main_window_keeps_its_place(walk):
    first = walk.program.window(W.MAIN).frame
    for opening in range(2, OPENINGS + 1):
        walk.end_session()
        frame = walk.start_company().frame
        if frame != first:
            raise DesktopError(f"the main window opened the first time at {first}, the {opening}. time at {frame}")


def operation(walk):
    """The parties and the article the operation needs, and the operation."""
    D.parties(walk)
    program = walk.program
    program.menu(W.MAIN, "Artikelverwaltung")
    program.window(D.ARTICLE_FORM)
    D.article(walk, *D.ARTICLES[2])
    program.click(program.window(D.ARTICLE_FORM).control(kind="QPushButton", text="OK"))
    program.window(D.ARTICLE_FORM, gone=True)
    D.sale(walk, *SALE)


def close_settings(walk):
    program = walk.program
    program.click(program.window(D.SETTINGS).control(kind="QPushButton", text="OK"))
    program.window(D.SETTINGS, gone=True)


def sale(walk):
    """The operation, and its customer dunned from the day an invoice falls
    due."""
    operation(walk)
    B.dunning_grace(walk)


def purchase(walk):
    """The accounts the books need, the articles kept in stock and a
    purchase operation for the supplier."""
    B.accounts(walk)
    program = walk.program
    program.menu(W.MAIN, "Artikelverwaltung")
    program.window(D.ARTICLE_FORM)
    for made in D.ARTICLES[:2]:
        D.article(walk, *made)
    program.click(program.window(D.ARTICLE_FORM).control(kind="QPushButton", text="OK"))
    program.window(D.ARTICLE_FORM, gone=True)
    G.purchase(walk)


def invoice(walk):
    """The operation's invoice with delivery printed, as the day prints it."""
    operation = walk.company.value("SELECT MAX(nr) FROM vk")
    D.print_document(walk, D.INVOICE_WITH_DELIVERY, operation, SALE)


def check_windows(walk, windows):
    for title, entry, fault in windows:
        name = title.strip() or D.OFFER.button
        walk.step(f"{name}: im Bildschirm, ohne Layoutfehler", lambda t=title, e=entry: fits(walk, t, e), fault=fault,
                  keep_going=True)
    for title, entry, _ in windows:
        name = title.strip() or D.OFFER.button
        walk.step(f"{name}: {OPENINGS}-mal geöffnet, Größe und Lage bleiben",
                  lambda t=title, e=entry: keeps_its_place(walk, t, e), keep_going=True)


def windows(walk):
    def first_start():
        walk.start()
        walk.set_up_company()

    walk.step("Erster Start: Betrieb einrichten", first_start)
    check_windows(walk, WINDOWS)
    walk.step("Einstellungen geöffnet für die Änderungsfenster", lambda: D.open_settings(walk))
    check_windows(walk, HISTORY_WINDOWS)
    walk.step("Einstellungen geschlossen", lambda: close_settings(walk))
    walk.step("Verkauf: Vorgang für die Belegformulare", lambda: sale(walk))
    check_windows(walk, SALES_WINDOWS)
    walk.step("Rechnung mit Lieferung gedruckt (PDF)", lambda: invoice(walk))
    check_windows(walk, INVOICE_WINDOWS)
    walk.step("Einkauf: Kontierung und Vorgang für den Lieferanten", lambda: purchase(walk))
    check_windows(walk, PURCHASE_WINDOWS)
    walk.step("Sitzung beendet, Start mit Kennwort", lambda: (walk.end_session(), walk.start_company()))
    walk.step(f"Hauptfenster: {OPENINGS}-mal geöffnet, Größe und Lage bleiben",
              lambda: main_window_keeps_its_place(walk), keep_going=True)
    walk.step("Ende", lambda: (walk.end_session(), walk.end_program()))


if __name__ == "__main__":
    W.main(windows, __doc__)
