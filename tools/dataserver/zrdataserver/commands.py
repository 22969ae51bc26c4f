"""The HTTPS commands: request target in, reply text out."""

import logging
import re
import urllib.parse

from . import storage
from .folderchange import COPY, MOVE
from .state import HELD, KNOWN_STATUSES, STATUS_CLOSE_CLIENTS, UNUSED_NAME, VERSION, Refused, Slot

log = logging.getLogger("dataserver")

_CHANGESTATUS = re.compile(r"^/changestatus([^M/]*)M([^M/]*)$")
# Characters that would break the reply's line format.
_REPLY_BREAKERS = re.compile(r"[;\r\n]")
# Slot numbers have five digits, statuses one: a longer number is no slot
# and no status, and is not converted at all.
_NUMBER = re.compile(r"^[0-9]{1,6}$")


def decode(text):
    """Percent-escapes become bytes; the bytes are UTF-8 or, failing that,
    Windows-1252 as a workstation's ANSI code page sends them."""
    raw = urllib.parse.unquote_to_bytes(text)
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp1252", errors="replace")


def parse_target(target, keys):
    """Splits "path?user=U@k1=v1@k2=v2" into the decoded path and a dict.
    A piece that begins with none of the known keys belongs to the value
    before it: a name may hold an "@" the client did not encode."""
    path, _, query = target.partition("?")
    params = {}
    last = None
    if query:
        for piece in query.split("@"):
            key, eq, value = piece.partition("=")
            if eq and (key == "user" or key in keys):
                params[key] = decode(value)
                last = key
            elif last is not None:
                params[last] += "@" + decode(piece)
    return decode(path), params


def _number(text, key):
    if not _NUMBER.match(text):
        raise Refused("Wert fuer %s fehlt oder ist keine Zahl" % key)
    return int(text)


def _int(params, key):
    return _number(params.get(key, ""), key)


def _status(value):
    if value not in KNOWN_STATUSES:
        raise Refused("Status %d gibt es nicht" % value)
    return value


class Commands:
    def __init__(self, state, store, changes, ftp_ports):
        self.state = state
        self.store = store
        self.changes = changes
        self.ftp_ports = ftp_ports  # filled in once the FTP servers listen
        self.table = {
            "/serverstatus": ((), self.serverstatus),
            "/ports": ((), self.ports),
            "/global": ((), self.global_),
            "/setmandant": (("status", "bez", "pw", "nr"), self.setmandant),
            "/neuereintrag": ((), self.neuereintrag),
            "/letztenloeschen": ((), self.letztenloeschen),
            "/kopieren": (("quelle", "ziel"), self.kopieren),
            "/verschieben": (("quelle", "ziel"), self.verschieben),
            "/klbkopieren": (("quelle", "ziel"), self.klbkopieren),
            "/dateienloeschen": (("quelle",), self.dateienloeschen),
            "/autobackup": (("nr", "newstatus"), self.autobackup),
            "/ktozip": (("nr",), self.ktozip),
            "/anforderung:cdbackup": (("nr",), self.cdbackup),
            "/anforderung:konfiguration": ((), self.konfiguration),
            "/anforderung:beenden": ((), self.beenden),
        }

    def run(self, target):
        """Returns the reply text, or None for an unknown command."""
        path = target.partition("?")[0]
        match = _CHANGESTATUS.match(path)
        if match:
            keys, handler = (), self.changestatus
        elif path in self.table:
            keys, handler = self.table[path]
        else:
            return None
        _, params = parse_target(target, keys)
        with self.state.lock:
            try:
                if _REPLY_BREAKERS.search(self._user(params)):
                    # It would be stored and shown in every client's list.
                    raise Refused("Die Benutzerkennung darf kein Semikolon und keinen Zeilenumbruch enthalten")
                if match:
                    return handler(params, _status(_number(match.group(1), "Status")),
                                   _number(match.group(2), "Betrieb"))
                return handler(params)
            except Refused as why:
                log.info("refused %s: %s", path, why)
                return self.state.reply(str(why))
            except OSError as err:
                # The slot table goes back to what is stored, so the reply
                # shows no change that did not happen.
                log.warning("%s failed: %s", path, err)
                self.state.reload()
                return self.state.reply("Dateifehler auf dem Server")

    # --- commands without state

    def serverstatus(self, params):
        return "Status=%d\rVersion=%s\r" % (self.state.server_status, VERSION)

    def ports(self, params):
        # No line end: the client reads the last port up to the end.
        return " ".join("Ftp%d=%d" % (i + 1, p) for i, p in enumerate(self.ftp_ports))

    def global_(self, params):
        return self.state.reply()

    # --- slot commands

    def _user(self, params):
        return params.get("user", "")

    def _set_status(self, slot, status, user):
        if status in HELD and slot.held_by_other(user):
            raise Refused("Betrieb %d wird von einem anderen Arbeitsplatz bearbeitet" % slot.nr)
        slot.status = status
        slot.user = user

    def _changed(self):
        self.state.save()
        return self.state.reply()

    def changestatus(self, params, status, nr):
        self._set_status(self.state.slot(nr), status, self._user(params))
        return self._changed()

    def setmandant(self, params):
        slot = self.state.slot(_int(params, "nr"))
        status = _status(_int(params, "status"))
        name, pw = params.get("bez", ""), params.get("pw", "")
        if _REPLY_BREAKERS.search(name) or _REPLY_BREAKERS.search(pw):
            raise Refused("Name und Passwort duerfen kein Semikolon und keinen Zeilenumbruch enthalten")
        self._set_status(slot, status, self._user(params))
        slot.name, slot.pw = name, pw
        return self._changed()

    def neuereintrag(self, params):
        slot = Slot(len(self.state.slots) + 1)
        self.store.ensure_company(slot.nr)
        self.state.slots.append(slot)
        return self._changed()

    def letztenloeschen(self, params):
        if len(self.state.slots) <= 1:
            raise Refused("Der letzte Betrieb bleibt erhalten")
        last = self.state.slots[-1]
        if last.status in HELD:
            raise Refused("Betrieb %d wird bearbeitet" % last.nr)
        self.store.remove_company(last.nr)
        self.state.slots.pop()
        return self._changed()

    def _source_target(self, params, need_target_slot=True):
        source = self.state.slot(_int(params, "quelle"))
        target_nr = _int(params, "ziel")
        if target_nr == source.nr:
            raise Refused("Quelle und Ziel sind gleich")
        if need_target_slot:
            target = self.state.slot(target_nr)
            if target.status in HELD:
                raise Refused("Betrieb %d wird bearbeitet" % target.nr)
            return source, target
        if not 1 <= target_nr < storage.TEMPLATE_SLOT:
            raise Refused("Ziel %d ist keine Betriebsnummer" % target_nr)
        return source, target_nr

    def kopieren(self, params):
        source, target = self._source_target(params)
        self._take_over(source, target, self._user(params))
        self.changes.run(COPY, source.nr, target.nr)
        return self.state.reply()

    def verschieben(self, params):
        source, target = self._source_target(params)
        if source.held_by_other(self._user(params)):
            raise Refused("Betrieb %d wird von einem anderen Arbeitsplatz bearbeitet" % source.nr)
        self._take_over(source, target, self._user(params))
        source.status, source.name, source.pw, source.user = 0, UNUSED_NAME, "", ""
        self.changes.run(MOVE, source.nr, target.nr)
        return self.state.reply()

    @staticmethod
    def _take_over(source, target, user):
        target.status, target.name, target.pw, target.user = 1, source.name, source.pw, user

    def klbkopieren(self, params):
        source, target_nr = self._source_target(params, need_target_slot=False)
        self.store.copy_side_folders(source.nr, target_nr)
        return self.state.reply()

    def dateienloeschen(self, params):
        slot = self.state.slot(_int(params, "quelle"))
        if slot.held_by_other(self._user(params)):
            raise Refused("Betrieb %d wird von einem anderen Arbeitsplatz bearbeitet" % slot.nr)
        self.store.clear_company(slot.nr)
        return self.state.reply()

    def autobackup(self, params):
        slot = self.state.slot(_int(params, "nr"))
        status = _status(_int(params, "newstatus"))
        name = self.store.make_backup(slot.nr, slot.name)
        log.info("backup of slot %d: %s", slot.nr, name or "no database")
        self._set_status(slot, status, self._user(params))
        return self._changed()

    def ktozip(self, params):
        slot = self.state.slot(_int(params, "nr"))
        self.store.unpack_account_archive(slot.nr)
        return self.state.reply()

    def cdbackup(self, params):
        slot = self.state.slot(_int(params, "nr"))
        name = self.store.make_disc_image(slot.nr)
        log.info("disc image of slot %d: %s", slot.nr, name or "no backups")
        return self.state.reply()

    def konfiguration(self, params):
        # The stand-in has nothing to configure.
        return self.state.reply()

    def beenden(self, params):
        # Held in memory only: the next start serves clients again.
        self.state.server_status = STATUS_CLOSE_CLIENTS
        return self.state.reply()
