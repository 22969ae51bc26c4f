"""The slot table and the server status, kept in "state.json" of the data
folder; every change is written through before the reply goes out."""

import json
import os
import tempfile
import threading
from dataclasses import dataclass, asdict

STATE_FILE = "state.json"
VERSION = "1.0"
UNUSED_NAME = "unbenutzt"
HELD = (2, 3)  # "Wird bearbeitet", "Datenverarbeitung"
# Free, set up, held, being processed, released, locked: the slot statuses
# the client knows.
KNOWN_STATUSES = range(0, 6)
STATUS_CLOSE_CLIENTS = 9


@dataclass
class Slot:
    nr: int
    status: int = 0
    name: str = UNUSED_NAME
    pw: str = ""
    user: str = ""

    def held_by_other(self, user):
        return self.status in HELD and self.user != "" and self.user != user


class Refused(Exception):
    """A command that changes nothing; the text goes into the reply."""


class State:
    def __init__(self, data_dir):
        self.path = os.path.join(data_dir, STATE_FILE)
        self.lock = threading.RLock()
        self.server_status = 0
        self.slots = [Slot(1), Slot(2)]
        if os.path.exists(self.path):
            self.reload()
        else:
            self.save()

    def reload(self):
        with open(self.path, encoding="utf-8") as f:
            data = json.load(f)
        self.slots = [Slot(**s) for s in data["slots"]]

    def save(self):
        data = {"slots": [asdict(s) for s in self.slots]}
        fd, tmp = tempfile.mkstemp(prefix=".state-", dir=os.path.dirname(self.path))
        try:
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                json.dump(data, f, ensure_ascii=False, indent=1)
                f.flush()
                os.fsync(f.fileno())
            os.replace(tmp, self.path)
        except BaseException:
            if os.path.exists(tmp):
                os.remove(tmp)
            raise

    def slot(self, nr):
        if not 1 <= nr <= len(self.slots):
            raise Refused("Betrieb %d gibt es nicht" % nr)
        return self.slots[nr - 1]

    def reply(self, message=""):
        """The reply every state command gets: lines ended by a carriage
        return alone, as the client splits them."""
        lines = ["Status=%d" % self.server_status,
                 "Version=" + VERSION,
                 "Mandanten=%d" % len(self.slots)]
        lines += ["Mandant=%d;%d;%s;%s;%s" % (s.nr, s.status, s.name, s.pw, s.user)
                  for s in self.slots]
        if message:
            lines.append("Meldung=" + message)
        return "".join(line + "\r" for line in lines)
