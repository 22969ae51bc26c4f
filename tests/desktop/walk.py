"""What the desktop walks share: the steps with their screenshots and known
faults, the checks every window the walk opens must pass, the start of the
program and of its company."""

import argparse
import re
import shutil
import sys
import tempfile
import time
import traceback
from pathlib import Path

import known_faults
from desktop import Company, Desktop, DesktopError, Program, inside

COMPANY = "Müller & Söhne Beschläge GmbH"
PASSWORD = "Tagwerk7ß"
SLOT = 1

SELECTION = "ZR45 Auswahl des Betriebs"
MAIN = re.compile(r"^ZR45 \(")

# Words of the English texts that reached people in message boxes (the
# engine's errors, the fields' conversion errors, Qt's standard buttons); none
# of them is a German word.
ENGLISH_WORDS = ("the", "is", "not", "cannot", "can't", "valid", "invalid", "value", "field", "error", "failed",
                 "violated", "null", "please", "file", "found", "must", "unable", "yes", "cancel", "abort", "retry",
                 "ignore")
ENGLISH = re.compile(r"(?<![\w'])(" + "|".join(re.escape(w) for w in ENGLISH_WORDS) + r")(?![\w'])", re.IGNORECASE)


def message_text(window):
    """What a message box shows: its texts and the captions of its buttons."""
    return [c["text"] for c in window.find(kind="QLabel") + window.find(kind="QPushButton") if c.get("text")]


def arguments(description):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--source", required=True, help="the repository")
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--artefacts", required=True, help="where screenshots and files go")
    parser.add_argument("--size", default="1600x1000", help="the screen, WIDTHxHEIGHT")
    return parser.parse_args()


class Walk:
    """A desktop, a fresh data folder and the program on them, step by step."""

    def __init__(self, args):
        self.args = args
        self.faults = known_faults.active()
        self.artefacts = Path(args.artefacts)
        shutil.rmtree(self.artefacts, ignore_errors=True)
        self.artefacts.mkdir(parents=True)
        width, height = (int(n) for n in args.size.split("x"))
        self.desktop = Desktop(width, height, self.artefacts)
        self.data = Path(tempfile.mkdtemp(prefix="zr45-desktop-"))
        self.company = Company(args.build, self.data)
        self.program = None
        self.programs = []
        self.starts = 0
        self.shots = 0
        self.checked = set()
        self.messages = set()
        self.skipped = []
        self.failed = []
        self.started = time.monotonic()

    # Steps.

    def step(self, title, action, fault=None, keep_going=False):
        """Runs one step, then saves the screen; a step guarded by known
        faults (a key or several) is skipped with their reasons printed while
        one of them is in the list. A failing step ends the
        walk, unless later steps do not build on it (keep_going): then the
        failure is reported and the walk goes on."""
        met = [f for f in ((fault,) if isinstance(fault, str) else fault or ()) if f in self.faults]
        if met:
            reasons = "; ".join(f"[{f}] {known_faults.KNOWN_FAULTS[f]}" for f in met)
            self.skipped.append((title, ", ".join(met)))
            print(f"SKIPPED  {title}: known fault {reasons}", flush=True)
            return None
        print(f"STEP     {title}", flush=True)
        try:
            result = action()
        except DesktopError as failure:
            if not keep_going:
                raise
            self.failed.append(title)
            print(f"FAILED   {title}: {failure}", flush=True)
            self.shot(f"{title} failure")
            return None
        self.shot(title)
        return result

    def shot(self, title):
        self.shots += 1
        name = f"{self.shots:02d}_" + re.sub(r"[^A-Za-z0-9äöüÄÖÜß]+", "_", title).strip("_")
        self.desktop.screenshot(name)

    # The checks of every window.

    def check_window(self, window):
        """The window opens inside the screen and the layout check finds
        nothing on it; each window once per program run."""
        key = (self.starts, window.title)
        if key in self.checked:
            return
        self.checked.add(key)
        faults = []
        if not inside(window.frame, window.screen):
            faults.append(f"window \"{window.title}\" {window.frame} is not inside the screen {window.screen}")
        faults += [f"layout: {fault}" for fault in window.faults]
        if faults:
            raise DesktopError("\n".join(faults))

    def check_messages(self, windows):
        """Every message box shown speaks German: its texts hold none of the
        English words; each box once."""
        for window in windows:
            if window.data.get("class") != "QMessageBox":
                continue
            texts = message_text(window)
            key = (window.title, tuple(texts))
            if key in self.messages:
                continue
            self.messages.add(key)
            english = sorted({m.group(1).lower() for t in [window.title] + texts for m in ENGLISH.finditer(t)})
            if english:
                raise DesktopError(f"message box \"{window.title}\" speaks English ({', '.join(english)}): {texts}")

    def open_window(self, title, opener):
        """Opens a window by opener, waits for it and checks it."""
        opener()
        window = self.program.window(title)
        self.check_window(window)
        return window

    # The program.

    def start(self):
        self.starts += 1
        self.program = Program(self.desktop, self.args.source, self.args.build, self.data, f"program_{self.starts}")
        self.programs.append(self.program)
        self.watch_messages(self.program)
        selection = self.program.window(SELECTION, seconds=90)
        # The server's slots are listed once the window offers to set one up or start it.
        deadline = time.monotonic() + 60
        while not selection.find(kind="QPushButton", text=re.compile("^(Einrichten|Starten)$")):
            if time.monotonic() > deadline:
                raise DesktopError("the selection window never listed the server's slots")
            time.sleep(0.2)
            selection = self.program.window(SELECTION)
        self.check_window(selection)
        return selection

    def watch_messages(self, program):
        """Every look at the shown windows checks the message boxes among
        them, so that a box a step meets and answers is read as well."""
        look = program.windows

        def windows():
            shown = look()
            self.check_messages(shown)
            return shown

        program.windows = windows

    def choose_slot(self, action):
        """Slot 1 chosen by its number, as the selection window offers; answers
        the button that sets it up or starts it, which must read action."""
        selection = self.program.window(SELECTION)
        self.program.fill(selection.control(kind="QLineEdit", label="Auswahl durch Nummerneingabe"), str(SLOT))
        selection = self.program.window(SELECTION)
        return selection.control(kind="QPushButton", text=action)

    def set_up_company(self):
        """Slot 1 set up as a new company; answers the main window."""
        button = self.choose_slot("Einrichten")
        dialog = self.open_window("Neuer Betrieb", lambda: self.program.click(button))
        edits = sorted(dialog.find(kind="QLineEdit"), key=lambda c: c.get("tab", 99))
        if len(edits) < 2:
            raise DesktopError("the new-company dialog shows no name and password fields")
        name_edit, password_edit = edits[-2], edits[-1]
        self.program.fill(name_edit, COMPANY)
        self.program.fill(password_edit, PASSWORD)
        dialog = self.program.window("Neuer Betrieb")
        typed = dialog.find(kind="QLineEdit")
        shown = [c["text"] for c in typed]
        if COMPANY not in shown:
            raise DesktopError(f"typed {COMPANY!r}, the dialog shows {shown}")
        self.program.click(dialog.control(kind="QPushButton", text="OK"))
        main = self.program.window(MAIN, seconds=120)
        self.check_window(main)
        return main

    def start_company(self):
        """The company of slot 1 started with its password; answers the main window."""
        self.program.click(self.choose_slot("Starten"))
        dialog = self.program.window("Kennwort")
        self.check_window(dialog)
        self.program.fill(dialog.control(kind="QLineEdit"), PASSWORD)
        self.program.key("Return")
        main = self.program.window(MAIN, seconds=120)
        self.check_window(main)
        return main

    def end_session(self):
        """Datei > Beenden in the main window: the company goes back to the server."""
        self.program.menu(MAIN, "Datei", "Beenden")
        self.program.window(MAIN, gone=True, seconds=120)
        return self.program.window(SELECTION, seconds=60)

    def end_program(self):
        """The selection window closed: the program ends with exit code 0."""
        selection = self.program.window(SELECTION)
        self.program.close_window(selection)
        code = self.program.wait_exit(60)
        if code != 0:
            raise DesktopError(f"the program ended with exit code {code}")

    # The run.

    def run(self, walk):
        """Runs walk(self); answers the exit code of the test."""
        failed = False
        try:
            walk(self)
        except Exception:  # every failure of a step is reported the same way
            failed = True
            traceback.print_exc()
            try:
                self.shot("failure")
            except Exception:
                pass
        finally:
            # Every start's stderr: a fault of the first run shows in its own file.
            for program in self.programs:
                faults = program.stderr_faults()
                program.kill()
                if faults:
                    failed = True
                    print(f"The stderr of {program.name} shows faults:", *faults, sep="\n  ", flush=True)
            self.desktop.close()
        if self.failed:
            failed = True
            print("Failed steps:", *self.failed, sep="\n  ", flush=True)
        seconds = time.monotonic() - self.started
        print(f"{self.desktop.width}x{self.desktop.height}: {self.shots} screenshots in {self.artefacts}, "
              f"{len(self.skipped)} steps skipped for known faults, {seconds:.0f} s", flush=True)
        for title, fault in self.skipped:
            print(f"  skipped: {title} [{fault}]")
        if not failed:
            shutil.rmtree(self.data, ignore_errors=True)
        else:
            print(f"The data folder is kept: {self.data}")
        return 1 if failed else 0


def main(walk, description):
    args = arguments(description)
    sys.exit(Walk(args).run(walk))


if __name__ == "__main__":
    print("run day.py or windows.py", file=sys.stderr)
    sys.exit(2)
