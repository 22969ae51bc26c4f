#!/usr/bin/python3
"""What a person types and clicks in the main window, by real keyboard and
mouse: a double click on "Neu" starts one operation on either page; "1000"
typed at full speed right behind the click into a new position's article
number (which shows the empty article "0*0000*0000") finds the article on
either page; Tab in the position grid brings the totals up to date; "2"
typed at full speed right after Tab into the quantity of the second and the
third position gives 2; letters in "Versandkosten" are refused with one
German message and the amount stays; the number pop-up "Taschenrechner" on
the shipping costs of the sales and the purchase page starts from the amount
in whole cents; Escape in the main window after a document form was left
with Escape, twice more, leaves the session open; after the VAT price
adjustment a position shows the line total its offer prints."""

import re
import time

import company as C
import day as D
import goods as G
import mail as M
import walk as W
from desktop import DesktopError

SALES_PAGE = "Ausgang (Abwicklung)"
PURCHASE_PAGE = "Eingang (Abwicklung)"
# The new company's first shipping method "Post" costs 4,90 DM by default:
# in euro, to the cent.
DEFAULT_SHIPPING = "2,51"
ERROR_TITLE = "Fehler"
CALCULATOR = "Rechner"


def count(walk, table):
    return int(walk.company.value(f"SELECT COUNT(*) FROM {table}"))


def main_window(walk):
    return walk.program.window(W.MAIN)


def amount(text):
    """The number of a shown amount such as "1,05 Euro"."""
    return D.german_number(text.split()[0])


def new_by_double_click(walk, page, table):
    """A double click on the page's "Neu" starts one operation."""
    program = walk.program
    G.main_page(walk, page)
    before = count(walk, table)
    buttons = main_window(walk).find(kind="QPushButton", text="Neu")
    if len(buttons) != 1:
        raise DesktopError(f"{page}: {len(buttons)} buttons \"Neu\" shown")
    program.click(buttons[0], double=True)
    D.expect(f"{page}: operations after a double click on \"Neu\"", count(walk, table), before + 1)
    return int(walk.company.value(f"SELECT MAX(nr) FROM {table}"))


def article_typed(walk, page, table, operation):
    """A click into the empty grid's "Artikelnr." starts a position that
    shows the empty article; "1000" and Tab typed right behind the click,
    with no delay between the keys, find the article."""
    program = walk.program
    edit = D.position_edit(main_window(walk), "Artikelnr.")
    program.click_and_type(edit, D.ARTICLES[0][0] + "\t")
    line = edit["rect"][1]
    shown = D.position_edit(main_window(walk), "Bezeichnung", line)["text"]
    walk.shot(f"{page}: 1000 getippt")
    D.expect(f"{page}: description of the typed article", shown, D.ARTICLES[0][1])
    D.expect(f"{page}: article of the stored position",
             walk.company.rows(f"SELECT artikel FROM {table} WHERE nr={operation}"),
             [[D.ARTICLES[0][0] + "*0000*0000"]])
    return line


def quantities_typed_after_tab(walk, operation):
    """"+" starts a second and a third position; an article of its own (one
    the operation holds would take the quantity), Tab, "2" and Tab typed at
    full speed give each a quantity of 2, not the preset 1 with a 2 after
    it."""
    program = walk.program
    for article in D.ARTICLES[1:]:
        program.click(main_window(walk).control(kind="QPushButton", text="+"))
        program.type(article[0] + "\t2\t", delay=0)
    walk.shot("Anzahl 2 nach Tab in der dritten Position")
    # Leaving the grid stores the position.
    program.click(main_window(walk).control(kind="QLineEdit", label="Bestellnummer"))
    D.expect("quantities of the positions",
             [r[0] for r in walk.company.rows(f"SELECT anzahl FROM vkpos WHERE nr={operation} ORDER BY index")],
             ["3", "2", "2"])


def press_print(walk, form):
    """"Drucken" of a document form, reached as a person does on a screen
    lower than the form's column of options: Tab from the last field shown,
    which scrolls the column, then Space."""
    program = walk.program
    fields = [c for c in form.find(kind="QLineEdit") if c["rect"][1] + c["rect"][3] < program.desktop.height]
    program.click(max(fields, key=lambda c: c["rect"][1]))
    for _ in range(30):
        focus = program.focus() or {}
        if focus.get("kind") == "QPushButton" and focus.get("text") == "Drucken":
            program.key("space")
            return
        program.key("Tab")
    raise DesktopError("Tab in the document form never reached \"Drucken\"")


def adjusted_position_as_printed(walk):
    """After the VAT price adjustment (19 % told to fall to 16 %, the net
    price of "1000" stored unrounded) a new position of 10 shows the line
    total its offer prints: the shown unit price times 10."""
    program = walk.program
    C.adjust_prices(walk)
    G.main_page(walk, SALES_PAGE)
    program.click(main_window(walk).control(kind="QPushButton", text="Neu"))
    program.click_and_type(D.position_edit(main_window(walk), "Artikelnr."), D.ARTICLES[0][0] + "\t10\t")
    program.click(main_window(walk).control(kind="QLineEdit", label="Bestellnummer"))
    unit = amount(D.position_edit(main_window(walk), "Einzelpreis(netto)")["text"])
    total = amount(D.position_edit(main_window(walk), "Gesamtpreis(netto)")["text"])
    walk.shot("Position nach der Preisanpassung")
    D.expect("shown line total: 10 × the shown unit price", total, round(10 * unit, 2))
    program.click(main_window(walk).control(kind="QPushButton", text=D.OFFER.button))
    form = program.window(D.OFFER.form)
    walk.check_window(form)
    press_print(walk, form)
    pdf = walk.artefacts / "Angebot nach Preisanpassung.pdf"
    D.print_to_file(walk, pdf)
    program.window(D.OFFER.form, gone=True)
    text = D.pdf_text(pdf)
    if not re.search(rf"{re.escape(D.ARTICLES[0][1])}.*\s{re.escape(D.money(total))}\b", text):
        raise DesktopError(f"the offer does not print the line total {D.money(total)} the screen shows:\n{text}")


def totals_follow_tab(walk, line):
    """A quantity typed and left with Tab: "Gesamt netto" follows at once,
    while the grid keeps the focus."""
    program = walk.program
    before = amount(main_window(walk).control(kind="QLineEdit", label="Gesamt netto")["text"])
    program.fill(D.position_edit(main_window(walk), "Anzahl", line), "3")
    program.key("Tab")
    focus = program.focus() or {}
    if focus.get("rect", [0, 0])[1] < line - 3:
        raise DesktopError(f"Tab left the position grid: the focus is on {focus}")
    after = amount(main_window(walk).control(kind="QLineEdit", label="Gesamt netto")["text"])
    price = D.german_number(D.ARTICLES[0][2])
    D.expect("Gesamt netto after Tab", round(after - before, 2), round(2 * price, 2))


def letters_in_shipping_cost(walk, operation):
    """"xyz" in "Versandkosten": one German message, the stored amount stays
    and shows again in the field."""
    program = walk.program
    stored = walk.company.value(f"SELECT versandkosten FROM vk WHERE nr={operation}")
    program.fill(main_window(walk).control(kind="QLineEdit", label="Versandkosten"), "xyz")
    program.key("Tab")
    box = program.window(ERROR_TITLE)
    walk.check_window(box)
    boxes = [w for w in program.windows() if w.title == ERROR_TITLE]
    D.expect("message boxes for one mistake", len(boxes), 1)
    D.expect("the message", W.message_text(box)[0],
             "„xyz“ ist keine gültige Zahl. Bitte geben Sie im Feld „Versandkosten“ eine Zahl wie 12,50 ein.")
    walk.shot("xyz in Versandkosten")
    program.click(box.control(kind="QPushButton", text="OK"))
    program.window(ERROR_TITLE, gone=True)
    field = main_window(walk).control(kind="QLineEdit", label="Versandkosten")
    focus = program.focus() or {}
    D.expect("the focus after the message", focus.get("rect"), field["rect"])
    D.expect("the field after the message", focus.get("text"), DEFAULT_SHIPPING)
    D.expect("stored shipping cost", walk.company.value(f"SELECT versandkosten FROM vk WHERE nr={operation}"),
             stored)
    D.expect("shown shipping cost", D.euro(walk, stored), D.german_number(DEFAULT_SHIPPING))


def calculator_on_shipping_cost(walk, page):
    """Right click on the page's "Versandkosten": the number pop-up offers
    "Taschenrechner", which opens the calculator on the amount in whole
    cents; Escape closes it."""
    program = walk.program
    G.main_page(walk, page)
    field = main_window(walk).control(kind="QLineEdit", label="Versandkosten")
    program.click_rect(field["rect"], button=3)
    items = [i["text"] for i in program.popup().control(kind="QMenu")["items"]]
    D.expect(f"{page}: pop-up of Versandkosten", items, ["Taschenrechner"])
    entry = program.popup().control(kind="QMenu")["items"][0]
    calculator = walk.open_window(CALCULATOR, lambda: program.click_rect(entry["rect"]))
    shown = [c["text"] for c in calculator.find(kind="QLineEdit")]
    start = amount(field["text"]) if field["text"] else 0
    wanted = f"{start:.2f}".replace(".", ",")
    if wanted not in shown:
        raise DesktopError(f"{page}: the calculator shows {shown}, not the shipping cost {wanted}")
    walk.shot(f"{page} Taschenrechner")
    program.key("Escape")
    program.window(CALCULATOR, gone=True)


def escape_in_main_window(walk):
    """The order confirmation's form opened and left with Escape, then
    Escape twice in the main window: the session stays open."""
    program = walk.program
    M.open_document(walk, D.CONFIRMATION)
    M._activate(walk, D.CONFIRMATION.form)
    program.key("Escape")
    program.window(D.CONFIRMATION.form, gone=True)
    title = main_window(walk).title
    M._activate(walk, title)
    for _ in range(2):
        program.key("Escape")
        # A session that ends takes its window at once; give it the time.
        time.sleep(0.5)
    if not any(w.title == title for w in program.windows()):
        raise DesktopError("Escape in the main window ended the session")


def run(walk):
    walk.step("Betrieb einrichten", lambda: D.first_start(walk))
    walk.step("Artikel 1000 bis 1002", lambda: D.make_articles(walk, D.ARTICLES, D.ARTICLES))
    operation = walk.step("Doppelklick auf Neu: ein Vorgang",
                          lambda: new_by_double_click(walk, SALES_PAGE, "vk"))
    line = walk.step("1000 schnell in die Artikelnr. der neuen Position getippt",
                     lambda: article_typed(walk, SALES_PAGE, "vkpos", operation))
    walk.step("Tab in den Positionen: Summen folgen", lambda: totals_follow_tab(walk, line))
    walk.step("2 schnell nach Tab in die Anzahl der zweiten und dritten Position",
              lambda: quantities_typed_after_tab(walk, operation))
    walk.step("xyz in Versandkosten abgelehnt", lambda: letters_in_shipping_cost(walk, operation))
    walk.step("Taschenrechner auf Versandkosten (Ausgang)", lambda: calculator_on_shipping_cost(walk, SALES_PAGE))
    walk.step("Escape nach Bestätigung und zweimal im Hauptfenster", lambda: escape_in_main_window(walk))
    purchase = walk.step("Doppelklick auf Neu im Eingang: ein Vorgang",
                         lambda: new_by_double_click(walk, PURCHASE_PAGE, "ek"))
    walk.step("1000 schnell in die Artikelnr. der neuen Einkaufsposition getippt",
              lambda: article_typed(walk, PURCHASE_PAGE, "ekpos", purchase))
    walk.step("Taschenrechner auf Versandkosten (Eingang)", lambda: calculator_on_shipping_cost(walk, PURCHASE_PAGE))
    walk.step("Nach der Preisanpassung zeigt die Position, was das Angebot druckt",
              lambda: adjusted_position_as_printed(walk))
    walk.step("Sitzung beenden", walk.end_session)
    walk.step("Programm beenden", walk.end_program)


if __name__ == "__main__":
    W.main(run, __doc__)
