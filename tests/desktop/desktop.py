"""The program ZR45V2 on a virtual desktop, driven only through the X server.

A Desktop is an Xvfb display of a given size with the openbox window manager
and a German keyboard map. A Program is ZR45V2 started by scripts/run.sh as a
person starts it (the stand-in data server included) on that display, with
the read-only window probe switched on (ZR45_UI_PROBE, platform/ui/Probe.h).
Input goes through XTest with xdotool; windows are found by their titles and
controls through the probe, never by pixel positions. Results are read from
the company's database files with zr_desktop_query and from screenshots.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

# Lines of the program's stderr that fail a run wherever they appear.
FORBIDDEN_STDERR = (
    "Qt has caught an exception",
    "QPainter::begin(): Returned false",
    "edit: editing failed",
)

# Displays tried in turn; the first free one is used.
DISPLAYS = os.environ.get("ZR45_DESKTOP_DISPLAYS", "11-19")

# How long the program may take to answer the probe or to show a window.
ANSWER_SECONDS = 60
WINDOW_SECONDS = 30
# Longer than a double click: a combo box takes the release of a click after
# that as a choice.
POPUP_SETTLE_SECONDS = 0.5
# The pause xdotool makes between two typed keys, in milliseconds.
KEY_DELAY_MS = 12

UTF8 = {"LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"}


class DesktopError(AssertionError):
    """A step of the walk did not find what it expected."""


def _display_numbers():
    numbers = []
    for part in DISPLAYS.split(","):
        first, _, last = part.strip().partition("-")
        numbers.extend(range(int(first), int(last or first) + 1))
    return numbers


def _stop(process, seconds=10):
    """Ends a process this harness started, by its id."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Desktop:
    """Xvfb with openbox at width x height, until close()."""

    def __init__(self, width, height, artefacts):
        self.width, self.height = width, height
        self.artefacts = Path(artefacts)
        self.artefacts.mkdir(parents=True, exist_ok=True)
        self.server = self.manager = None
        self.display = None
        for number in _display_numbers():
            if Path(f"/tmp/.X{number}-lock").exists():
                continue
            server = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if self._wait_for_socket(number, server):
                self.server, self.display = server, f":{number}"
                break
            _stop(server)
        if self.server is None:
            raise DesktopError(f"no free X display among {DISPLAYS}")
        # A desktop session's own runtime folder: the program's instance lock
        # lies there, so each desktop runs its own program.
        self.runtime = Path(tempfile.mkdtemp(prefix="zr45-desktop-runtime-"))
        try:
            self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=str(self.runtime), **UTF8)
            self.env.pop("QT_QPA_PLATFORM", None)
            # German keys, so that umlauts and ß are typed as keys of the map.
            self.run(["setxkbmap", "-layout", "de", "-option", ""])
            self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._wait_for_manager()
        except BaseException:
            self.close()
            raise

    @staticmethod
    def _wait_for_socket(number, server):
        socket = Path(f"/tmp/.X11-unix/X{number}")
        for _ in range(100):
            if server.poll() is not None:
                return False
            if socket.exists():
                return True
            time.sleep(0.05)
        return False

    def _wait_for_manager(self):
        for _ in range(200):
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                 capture_output=True, text=True).stdout
            if "window id" in out:
                return
            time.sleep(0.05)
        raise DesktopError("openbox did not come up")

    def run(self, args, check=True):
        return subprocess.run(args, env=self.env, check=check, capture_output=True, text=True).stdout

    def screenshot(self, name):
        """The whole screen as <artefacts>/<name>.png."""
        path = self.artefacts / f"{name}.png"
        self.run(["import", "-silent", "-window", "root", str(path)])
        return path

    def close(self):
        _stop(self.manager)
        _stop(self.server)
        shutil.rmtree(self.runtime, ignore_errors=True)

    # Input through XTest.

    def pointer(self):
        at = dict(line.split("=", 1) for line in self.run(["xdotool", "getmouselocation", "--shell"]).split())
        return int(at["X"]), int(at["Y"])

    def click_at(self, x, y, button=1, double=False):
        # A synchronous move to where the pointer already is waits about 15 s
        # for a motion that never comes: a second click on the same button.
        move = [] if self.pointer() == (x, y) else ["mousemove", "--sync", str(x), str(y)]
        args = ["xdotool", *move, "click"]
        if double:
            args += ["--repeat", "2", "--delay", "80"]
        self.run(args + [str(button)])

    def type(self, text, delay=KEY_DELAY_MS):
        self.run(["xdotool", "type", "--clearmodifiers", "--delay", str(delay), text])

    def click_and_type(self, x, y, text):
        """A click and the text typed at once, in one run of xdotool: the keys
        reach the program right behind the click, with no delay between."""
        move = [] if self.pointer() == (x, y) else ["mousemove", "--sync", str(x), str(y)]
        self.run(["xdotool", *move, "click", "1", "type", "--clearmodifiers", "--delay", "0", text])

    def key(self, *keys, delay=KEY_DELAY_MS):
        self.run(["xdotool", "key", "--clearmodifiers", "--delay", str(delay), *keys])


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def inside(rect, outer):
    x, y, w, h = rect
    ox, oy, ow, oh = outer
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


class Window:
    """One window of the probe's answer."""

    def __init__(self, data):
        self.data = data
        self.title = data["title"]
        self.frame = data["frame"]
        self.client = data["client"]
        self.screen = data["screen"]
        self.controls = data["controls"]
        self.faults = data.get("faults", [])

    def find(self, kind=None, text=None, label=None, name=None, enabled=None, group=None, rect=None):
        """The shown controls matching every given criterion, in the window's
        order. text and label match the shown text without mnemonic markers,
        exactly or, given as a compiled pattern, by search."""
        found = []
        for c in self.controls:
            if kind and c["kind"] != kind and c["class"] != kind:
                continue
            if name is not None and c["name"] != name:
                continue
            if text is not None and not _matches(text, c.get("text", "")):
                continue
            if label is not None and not _matches(label, c.get("label", "")):
                continue
            if enabled is not None and c["enabled"] != enabled:
                continue
            if group is not None and not _matches(group, c.get("group", "")):
                continue
            if rect is not None and c["rect"] != rect:
                continue
            found.append(c)
        return found

    def control(self, **criteria):
        found = self.find(**criteria)
        if not found:
            raise DesktopError(f"window \"{self.title}\": no control {criteria}")
        return found[0]


def _plain(text):
    return text.replace("&&", "\x01").replace("&", "").replace("\x01", "&")


def _matches(wanted, text):
    text = _plain(text)
    if isinstance(wanted, re.Pattern):
        return wanted.search(text) is not None
    return text == wanted


class Program:
    """ZR45V2 started by scripts/run.sh on the desktop's display."""

    def __init__(self, desktop, source, build, data, name):
        self.desktop = desktop
        self.source, self.build, self.data = Path(source), Path(build), Path(data)
        self.name = name
        self.probe = Path(tempfile.mkdtemp(prefix="zr45-probe-"))
        self.stderr_path = desktop.artefacts / f"{name}.stderr.txt"
        self.requests = 0
        self.crashed = False
        env = dict(desktop.env, ZR45_RUN_NO_BUILD="1", ZR45_UI_PROBE=str(self.probe),
                   ZR45_PROGRAM=str(self.build / "app/zr45v2/ZR45V2"))
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(
                ["bash", str(self.source / "scripts/run.sh"), f"--data={self.data}"], env=env,
                stdout=err, stderr=subprocess.STDOUT, start_new_session=True)

    # The probe.

    def state(self, seconds=ANSWER_SECONDS):
        """The probe's answer: every shown window and the focus."""
        self.requests += 1
        ident = f"{os.getpid()}-{self.requests}"
        part = self.probe / "request.part"
        part.write_text(ident)
        part.rename(self.probe / "request")
        answer = self.probe / "answer.json"
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self._check_running()
            try:
                state = json.loads(answer.read_text())
                if state.get("id") == ident:
                    return state
            except (OSError, ValueError):
                pass
            time.sleep(0.02)
        raise DesktopError(f"the program did not answer the probe within {seconds} s")

    def windows(self):
        return [Window(w) for w in self.state()["windows"]]

    def window(self, title, seconds=WINDOW_SECONDS, gone=False):
        """Waits for the shown window whose title is title (a string, or a
        compiled pattern searched in it), or with gone for none to be left."""
        deadline = time.monotonic() + seconds
        while True:
            found = [w for w in self.windows() if not w.data["popup"] and _matches(title, w.title)]
            if gone and not found:
                return None
            if found and not gone:
                return found[-1]
            if time.monotonic() > deadline:
                titles = [w.title for w in self.windows()]
                raise DesktopError(f"window {title!r} {'still there' if gone else 'not shown'}; shown: {titles}")
            time.sleep(0.1)

    def popup(self, seconds=WINDOW_SECONDS):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = [w for w in self.windows() if w.data["popup"]]
            if found:
                return found[-1]
            time.sleep(0.05)
        raise DesktopError("no pop-up menu shown")

    def popup_gone(self, seconds=WINDOW_SECONDS):
        deadline = time.monotonic() + seconds
        while any(w.data["popup"] for w in self.windows()):
            if time.monotonic() > deadline:
                raise DesktopError("a pop-up stays open")
            time.sleep(0.05)

    def focus(self):
        return self.state().get("focus")

    # Input, each followed by a probe answer: the program has run what the
    # input started when its message loop answers again.

    def click(self, control, double=False):
        """A click in the middle of the control; on a check box or radio
        button on its indicator, where its wide rectangle may hold no text."""
        x, y, w, h = control["rect"]
        if control["kind"] in ("QCheckBox", "QRadioButton"):
            self.desktop.click_at(x + min(w, h) // 2, y + h // 2, double=double)
        else:
            self.desktop.click_at(*centre(control["rect"]), double=double)
        self.state()

    def click_rect(self, rect, button=1, double=False):
        self.desktop.click_at(*centre(rect), button=button, double=double)
        self.state()

    def click_and_type(self, control, text):
        self.desktop.click_and_type(*centre(control["rect"]), text)
        self.state()

    def type(self, text, delay=KEY_DELAY_MS):
        """Types text ("\t" is Tab); delay 0 sends the keys as fast as the
        server takes them, all queued before the program reads the first."""
        self.desktop.type(text, delay)
        self.state()

    def key(self, *keys):
        self.desktop.key(*keys)
        self.state()

    def fill(self, control, text):
        """Replaces a line edit's text as a person does: a click into it, the
        old text deleted key by key on both sides of the cursor (some forms
        take Ctrl+A, Home and End for themselves), the new text typed."""
        self.click(control)
        # The click itself may have put text there (a new position's placeholder).
        focus = self.focus() or {}
        old = len(focus.get("text", ""))
        if old:
            self.desktop.key(*(["BackSpace"] * old + ["Delete"] * old))
        self.type(text)

    def menu(self, window_title, *path):
        """Opens a menu entry by its shown texts from the window's menu bar."""
        window = self.window(window_title)
        bar = window.control(kind="QMenuBar")
        item = next((i for i in bar["items"] if _plain(i["text"]) == path[0]), None)
        if item is None:
            raise DesktopError(f"menu {path[0]!r} not in {[i['text'] for i in bar['items']]}")
        self.click_rect(item["rect"])
        for text in path[1:]:
            entry, items = self._menu_entry(text)
            if entry is None:
                raise DesktopError(f"menu entry {text!r} not in {[_plain(i['text']) for i in items]}")
            if not entry["enabled"]:
                raise DesktopError(f"menu entry {text!r} is disabled")
            self.click_rect(entry["rect"])

    def _menu_entry(self, text, seconds=WINDOW_SECONDS):
        """The entry of a shown menu, with the entries of the menu shown
        last; a submenu opens a moment after the click on its entry, beside
        its parent, so the menus are looked at again until one holds it."""
        deadline = time.monotonic() + seconds
        while True:
            items = self.popup(seconds).control(kind="QMenu")["items"]
            shown = [i for w in self.windows() if w.data["popup"] for m in w.find(kind="QMenu") for i in m["items"]]
            entry = next((i for i in shown if _plain(i["text"]) == text), None)
            if entry is not None or time.monotonic() > deadline:
                return entry, items
            time.sleep(0.05)

    def choose(self, window_title, combo, text):
        """Picks an entry of a combo box from its drop-down list by a click;
        answers its index."""
        self.click(combo)
        popup = self.popup()
        cells = [c for v in popup.find(kind="QAbstractItemView") for c in v.get("cells", [])]
        cell = next((c for c in cells if c["text"] == text), None)
        if cell is None:
            self.key("Escape")
            raise DesktopError(f"combo box has no entry {text!r}: {[c['text'] for c in cells]}")
        # A combo box ignores a release that comes within a double click's
        # time of its opening, as the end of the click that opened it.
        time.sleep(POPUP_SETTLE_SECONDS)
        self.click_rect(cell["rect"])
        self.popup_gone()
        chosen = self.window(window_title).find(rect=combo["rect"], kind="QComboBox")
        if not chosen or chosen[0]["text"] != text:
            raise DesktopError(f"combo box shows {chosen and chosen[0]['text']!r} after choosing {text!r}")
        return chosen[0]["index"]

    def select_tab(self, window_title, text):
        """Shows the page of a tab widget by clicking its tab; a tab scrolled
        out of the strip is brought in with the strip's arrow buttons first."""
        for _ in range(30):
            window = self.window(window_title)
            bars = [b for b in window.find(kind="QTabBar") if any(_plain(t["text"]) == text for t in b["tabs"])]
            if not bars:
                raise DesktopError(f"window \"{window.title}\": no tab {text!r}")
            bar = bars[0]
            tab = next(t for t in bar["tabs"] if _plain(t["text"]) == text)
            if tab["current"]:
                return self.window(window_title)
            x, _, w, _ = tab["rect"]
            bx, _, bw, _ = bar["rect"]
            arrows = [a for a in window.find(kind="QToolButton") if inside(a["rect"], bar["rect"])]
            arrows.sort(key=lambda a: a["rect"][0])
            if x < bx and arrows:
                self.click(arrows[0])
            elif x + w > bx + bw - sum(a["rect"][2] for a in arrows) and arrows:
                self.click(arrows[-1])
            else:
                self.click_rect(tab["rect"])
        raise DesktopError(f"tab {text!r} could not be shown")

    def close_window(self, window):
        """Closes a window as its frame's close does: the window manager's
        Alt+F4 on the window found by its title (without one, the active window)."""
        if window.title:
            # Qt shows a window before the window manager has mapped it: on a
            # loaded machine the X server may not list it yet.
            deadline = time.monotonic() + WINDOW_SECONDS
            while True:
                ids = self.desktop.run(["xdotool", "search", "--onlyvisible", "--name",
                                        f"^{re.escape(window.title)}$"], check=False).split()
                if ids or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
        else:
            # A window without a title is found as the active one it must be.
            if not window.data["active"]:
                raise DesktopError("a window without a title is not the active one")
            ids = self.desktop.run(["xdotool", "getactivewindow"]).split()
        if not ids:
            raise DesktopError(f"the X server shows no window \"{window.title}\"")
        self.desktop.run(["xdotool", "windowactivate", "--sync", ids[-1]])
        self.desktop.key("alt+F4")

    # The end.

    def _check_running(self):
        if self.process.poll() is not None:
            raise DesktopError(f"the program ended with {self.process.returncode}; see {self.stderr_path}")

    def wait_exit(self, seconds=60):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise DesktopError(f"the program did not end within {seconds} s") from None

    def crash(self):
        """Kills the program itself by its process id with SIGKILL, as a
        crash ends it in the middle of its work (run.sh then ends and stops
        the stand-in); its exit code is then no fault of the run."""
        group = os.getpgid(self.process.pid)
        found = subprocess.run(["pgrep", "-g", str(group), "-x", "ZR45V2"], capture_output=True, text=True)
        ids = [int(pid) for pid in found.stdout.split()]
        if len(ids) != 1:
            raise DesktopError(f"ZR45V2 runs as {ids}")
        self.crashed = True
        os.kill(ids[0], signal.SIGKILL)
        self.wait_exit(60)

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        shutil.rmtree(self.probe, ignore_errors=True)

    def stderr_faults(self):
        """The lines of stderr that fail the run, and a crash or a non-zero exit."""
        text = self.stderr_path.read_text(errors="replace")
        faults = [line for line in text.splitlines() if any(f in line for f in FORBIDDEN_STDERR)]
        code = self.process.poll()
        if code is not None and code != 0 and not self.crashed:
            faults.append(f"the program ended with exit code {code}")
        return faults


class Company:
    """The company's database files, read with zr_desktop_query."""

    def __init__(self, build, data):
        self.tool = Path(build) / "tests/desktop/zr_desktop_query"
        self.data = Path(data)

    def working_file(self):
        """The database of the open company in the working folder."""
        return self.data / "Arbeit" / "zr45v2.vdr"

    def uploaded_file(self, slot=1):
        return self.data / "dataserver" / "companies" / f"ZR{slot:05d}" / "zr45v2.vdr"

    def rows(self, sql, database=None):
        database = database or self.working_file()
        out = subprocess.run([str(self.tool), str(database), sql], capture_output=True, text=True)
        if out.returncode != 0:
            raise DesktopError(f"query {sql!r} on {database}: {out.stderr.strip()}")
        lines = out.stdout.splitlines()
        return [line.split("\t") for line in lines[:lines.index("--")]]

    def value(self, sql, database=None):
        rows = self.rows(sql, database)
        return rows[0][0] if rows else None
