"""The workstation's folders of Systemeinstellungen (PDF files, payment files,
exports for the bookkeeping): typed in once, they must be shown and kept by
every later session, whatever happened in between (a restart, a killed
program and its salvage, a backup and its restore). They live in the
workstation's settings file "zr45v2u.vdr", which the stand-in keeps in the
user's folder."""

import walk as W
from desktop import DesktopError

SETTINGS = "Einstellungen"
PAGE = "Systemeinstellungen"
# Label of the folder's field -> (setting number, the folder's name under the data folder).
FOLDERS = {
    "Exporte für Buchhaltung": (43, "Buchhaltung"),
    "Zahlungsverkehrsdateien": (44, "Zahlungsverkehr"),
    "PDF-Dateien": (45, "PDF-Ablage"),
}


def wanted(walk):
    """Setting number -> the folder the walk types in."""
    return {number: str(walk.data / "Ordner" / name) for number, name in FOLDERS.values()}


def stored(walk, database):
    """Setting number -> the folder a workstation settings file holds."""
    rows = walk.company.rows("SELECT art, wert FROM eud WHERE art IN (43, 44, 45) ORDER BY art", database)
    return {int(number): folder for number, folder in rows}


def user_file(walk):
    """The workstation's settings file as the stand-in keeps it: the only one
    in its users' folder."""
    files = sorted((walk.data / "dataserver" / "users").glob("*/*/zr45v2u.vdr"))
    if len(files) != 1:
        raise DesktopError(f"the stand-in keeps {len(files)} workstation settings files: {files}")
    return files[0]


def _open_page(walk):
    program = walk.program
    walk.open_window(SETTINGS, lambda: program.menu(W.MAIN, "Einstellungen"))
    return program.select_tab(SETTINGS, PAGE)


def _close(walk):
    program = walk.program
    program.click(program.window(SETTINGS).control(kind="QPushButton", text="OK"))
    program.window(SETTINGS, gone=True)


def set_folders(walk):
    """The three folders typed into Systemeinstellungen; closing stores them
    in the working folder's workstation file."""
    program = walk.program
    window = _open_page(walk)
    folders = wanted(walk)
    for label, (number, _) in FOLDERS.items():
        program.fill(window.control(kind="QLineEdit", label=label), folders[number])
        window = program.window(SETTINGS)
    walk.shot("Systemeinstellungen Ordner")
    _close(walk)
    working = walk.data / "Arbeit" / "zr45v2u.vdr"
    if stored(walk, working) != folders:
        raise DesktopError(f"folders stored {stored(walk, working)}, typed {folders}")


def check_folders(walk, when):
    """Systemeinstellungen shows the folders typed in the first session, and
    closing it keeps them."""
    window = _open_page(walk)
    folders = wanted(walk)
    shown = {number: window.control(kind="QLineEdit", label=label)["text"] for label, (number, _) in FOLDERS.items()}
    walk.shot(f"Systemeinstellungen Ordner {when}")
    _close(walk)
    if shown != folders:
        raise DesktopError(f"{when}: Systemeinstellungen shows the folders {shown}, set were {folders}")
    working = walk.data / "Arbeit" / "zr45v2u.vdr"
    if stored(walk, working) != folders:
        raise DesktopError(f"{when}: after closing, the folders stored are {stored(walk, working)}")
