#!/usr/bin/python3
"""A new company's first hours on a desktop, by real keyboard and mouse input:
its first offer printed as its form opens, the VAT price adjustment and the
article form after it, the purge of old operations, and the workstation's
folders through a restart, a killed program and the salvage of its files."""

import datetime
import re

import books
import day as D
import folders
import walk as W
from desktop import DesktopError, Program

CUSTOMER = 1
# The article not kept in stock: an offer needs no stock.
ARTICLE = D.ARTICLES[2]
OFFER_POSITIONS = [(ARTICLE[0], "2")]
OFFER = D.Document("Angebot", D.OFFER.form, "vkang", "Angebot", totals=("net",))
PRICE_ADJUSTMENT = "Bruttopreisanpassung"
PURGE = "Vorgänge entfernen"
# The general VAT rate the adjustment is told is new, and the price it makes
# of the article's net price: the gross price stays.
NEW_RATE = "16"
ADJUSTED = round(D.german_number(ARTICLE[2]) * 1.19 / 1.16 + 1e-9, 2)
RENAMED = "Montagestunde Meister"
SALVAGE_NOTICE = "Es wurden Daten gefunden, die bei der letzten Sitzung nicht übernommen wurden."


def customer_and_article(walk):
    D.parties(walk, D.CUSTOMERS[:CUSTOMER])
    D.make_articles(walk, [ARTICLE], [ARTICLE])


def first_offer(walk):
    """The offer of a new operation printed as its form opens, nothing
    ticked by hand: an "Angebot" with its position and its net sum."""
    program = walk.program
    operation = D.sale(walk, CUSTOMER, OFFER_POSITIONS)
    program.click(program.window(W.MAIN).control(kind="QPushButton", text=OFFER.button))
    form = program.window(OFFER.form)
    walk.check_window(form)
    unticked = [c["text"] for c in form.find(kind="QCheckBox")
                if c["text"] in ("Position Nr.", "Artikelnummer", "Anzahl", "Bezeichnung", "Gesamtpreis",
                                 "Gesamtsumme angeben") and not c["checked"]]
    if unticked:
        raise DesktopError(f"the new company's offer opens with {unticked} unticked")
    walk.shot("Angebot wie geöffnet")
    program.click(form.control(kind="QPushButton", text="Drucken"))
    pdf = walk.artefacts / "Angebot.pdf"
    D.print_to_file(walk, pdf)
    program.window(OFFER.form, gone=True)
    number = walk.company.value(f"SELECT MAX(nr) FROM vkang WHERE vorgang={operation}")
    D.check_pdf(pdf, OFFER, number, CUSTOMER, OFFER_POSITIONS)
    text = D.pdf_text(pdf)
    if "Kostenvoranschlag" in text:
        raise DesktopError(f"the first offer prints as a cost estimate:\n{text}")
    line_total = D.money(D.german_number(ARTICLE[2]) * int(OFFER_POSITIONS[0][1]))
    if not re.search(rf"^\s*1\s+{ARTICLE[0]}\b.*{ARTICLE[1]}.*{line_total}", text, re.MULTILINE):
        raise DesktopError(f"no position line 1, {ARTICLE[0]}, {ARTICLE[1]}, {line_total} in the offer:\n{text}")
    return operation


def stored_price(walk):
    return D.euro(walk, walk.company.value(f"SELECT vkpreis FROM ast WHERE artikelnummer = '{ARTICLE[0]}'"))


def adjust_prices(walk):
    """Verkaufspreis anpassen: the general rate told to fall from 19 to 16 %,
    every article chosen."""
    program = walk.program
    window = walk.open_window(PRICE_ADJUSTMENT,
                              lambda: program.menu(W.MAIN, "Dienste", "Verkaufspreis anpassen..."))
    new_rate = window.find(kind="QLineEdit", label="neu zu Grunde zu legendender Steuersatz (%)",
                           group="Artikel zum normalen Umsatzsteuersatz")
    if not new_rate:
        raise DesktopError("the price adjustment shows no new general rate")
    program.fill(new_rate[0], NEW_RATE)
    program.click(program.window(PRICE_ADJUSTMENT).control(kind="QPushButton", text="Alle markieren"))
    walk.shot("Bruttopreisanpassung")
    program.click(program.window(PRICE_ADJUSTMENT).control(kind="QPushButton", text="OK"))
    program.window(PRICE_ADJUSTMENT, gone=True)


def price_adjustment(walk):
    """The net price rises so that the gross stays."""
    adjust_prices(walk)
    D.expect("net price after the adjustment", stored_price(walk), ADJUSTED)


def article_form_after_adjustment(walk):
    """The article form shows the adjusted price, and an edit there keeps
    it."""
    program = walk.program
    window = walk.open_window(D.ARTICLE_FORM, lambda: program.menu(W.MAIN, "Artikelverwaltung"))
    D.expect("article shown", window.control(kind="QLineEdit", label="Stammnummer")["text"], ARTICLE[0])
    D.expect("price shown in the article form", window.control(kind="QLineEdit", label="VK Preis netto")["text"],
             f"{D.money(ADJUSTED)} Euro")
    program.fill(window.control(kind="QLineEdit", label="Bezeichnung"), RENAMED)
    walk.shot("Artikelverwaltung nach der Preisanpassung")
    program.click(program.window(D.ARTICLE_FORM).control(kind="QPushButton", text="OK"))
    program.window(D.ARTICLE_FORM, gone=True)
    D.expect("article name", walk.company.value(
        f"SELECT kurzbezeichnung FROM ast WHERE artikelnummer = '{ARTICLE[0]}'"), RENAMED)
    D.expect("net price after an edit in the article form", stored_price(walk), ADJUSTED)


def purge(walk, operation):
    """Vorgänge entfernen on the new company: it starts from the day of its
    set-up, which moves back to the cut of "3 Monaten,"; today's operation
    stays."""
    program = walk.program
    today = datetime.date.today()
    D.expect("start of the data kept", D.settings_value(walk, 38), today.strftime("%d.%m.%Y"))
    window = walk.open_window(PURGE, lambda: program.menu(W.MAIN, "Dienste", PURGE))
    program.click(window.control(kind="QRadioButton", text="3 Monaten,"))
    walk.shot("Vorgänge entfernen")
    program.click(program.window(PURGE).control(kind="QPushButton", text="OK"))
    program.window(PURGE, gone=True)
    boxes = [w.title for w in program.windows() if w.data.get("class") == "QMessageBox"]
    if boxes:
        raise DesktopError(f"the purge showed message boxes {boxes}")
    D.expect("start of the data kept after the purge", D.settings_value(walk, 38),
             (today - datetime.timedelta(days=91)).strftime("%d.%m.%Y"))
    D.expect("today's operation after the purge", walk.company.value(f"SELECT nr FROM vk WHERE nr={operation}"),
             str(operation))


def first_session(walk):
    walk.step("Neuer Betrieb", lambda: (walk.start(), walk.set_up_company()))
    walk.step("Einstellungen: Ordner für Exporte, Zahlungsverkehr und PDF", lambda: folders.set_folders(walk))
    walk.step("Kunde und Artikel", lambda: customer_and_article(walk))
    operation = walk.step("Erstes Angebot, gedruckt wie geöffnet (PDF)", lambda: first_offer(walk))
    walk.step("Verkaufspreis anpassen: 19 % → 16 %", lambda: price_adjustment(walk))
    walk.step("Artikelverwaltung zeigt den neuen Preis", lambda: article_form_after_adjustment(walk))
    walk.step("Vorgänge entfernen im neuen Betrieb", lambda: purge(walk, operation))
    walk.step("Ende der ersten Sitzung", lambda: (walk.end_session(), walk.end_program()))


def killed_in_session(walk):
    """A second start, the folders still shown; then the program is killed
    in the session (SIGKILL), leaving the working files behind."""
    walk.start()
    walk.start_company()
    folders.check_folders(walk, "nach dem Neustart")
    walk.program.crash()
    left = walk.data / "Arbeit"
    if not (left / "zr45v2.vdr").exists() or not (left / "zr45v2u.vdr").exists():
        raise DesktopError(f"the killed session left {sorted(p.name for p in left.iterdir())}")


def salvaged(walk):
    """The next start salvages the files into a reserve company and says
    so; the workstation's file reaches the user's folder, and the salvaged
    company, viewed, shows the folders."""
    walk.starts += 1
    walk.program = Program(walk.desktop, walk.args.source, walk.args.build, walk.data, f"program_{walk.starts}")
    walk.programs.append(walk.program)
    walk.watch_messages(walk.program)
    walk.program.window("Information", seconds=90)
    notice = books.answer_notice(walk, "Information")
    if not notice.startswith(SALVAGE_NOTICE):
        raise DesktopError(f"the salvage said {notice!r}")
    D.expect("folders in the stand-in's workstation file", folders.stored(walk, folders.user_file(walk)),
             folders.wanted(walk))
    # The reserve company is chosen; its button follows the server's list.
    view = books.wait_for("no button to view the reserve company", lambda: walk.program.window(W.SELECTION).find(
        kind="QPushButton", text="Ansehen"))
    walk.check_window(walk.program.window(W.SELECTION))
    walk.program.click(view[0])
    main = walk.program.window(W.MAIN, seconds=120)
    walk.check_window(main)
    folders.check_folders(walk, "nach der Rettung")
    # A viewed company is left without saving; nothing goes to the server.
    walk.program.menu(W.MAIN, "Datei", "Abbrechen ohne zu speichern")
    walk.program.window(W.MAIN, gone=True, seconds=120)
    walk.program.window(W.SELECTION, seconds=60)
    walk.end_program()


def company(walk):
    first_session(walk)
    walk.step("Neustart, Programm in der Sitzung hart beendet (SIGKILL)", lambda: killed_in_session(walk))
    walk.step("Dritter Start: Rettung in einen Reservebetrieb, Ordner erhalten", lambda: salvaged(walk))


if __name__ == "__main__":
    W.main(company, __doc__)
