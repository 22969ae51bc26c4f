"""Copy and move of a company so that a crash at any moment leaves the slot
table and the company folders agreeing.

The intended change (kind, source, target and the slot table it ends in) is
written to a journal before any folder is touched. The target's new folder
is built under a hidden name; once it is whole the journal says so, and from
then on the change is carried to its end: the new folder takes the target's
name by rename, the slot table is written, a moved company's old folder is
emptied and its backups follow it. A start finds the journal and finishes
such a change, or rolls back one whose new folder was not yet whole."""

import json
import os
import shutil
from dataclasses import asdict

from .state import Slot
from .storage import SUBFOLDERS, UPLOAD_PREFIX, Storage, company_folder_name

JOURNAL_FILE = "folder-change.json"
COPY, MOVE = "kopieren", "verschieben"
# Phases of the journal: the new folder is being built (a crash rolls
# back), or it is whole and the change is carried out (a crash finishes it).
BUILDING, SWITCHING = "bauen", "umschalten"


def _write_json(path, data):
    tmp = path + ".neu"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


class FolderChange:
    def __init__(self, state, store):
        self.state = state
        self.store = store
        self.journal = os.path.join(store.data_dir, JOURNAL_FILE)

    # --- hidden folders beside the company folders

    def _new(self, slot):
        return os.path.join(self.store.root("companies"), UPLOAD_PREFIX + "neu-" + company_folder_name(slot))

    def _old(self, slot):
        return os.path.join(self.store.root("companies"), UPLOAD_PREFIX + "alt-" + company_folder_name(slot))

    # --- the change as a command runs it

    def run(self, kind, source, target):
        """Carries out a copy or move whose slot table the caller has already
        set in memory; an error before the switch leaves everything as it was."""
        if os.path.lexists(self.store.company(target)) and not os.path.isdir(self.store.company(target)):
            raise NotADirectoryError("no company folder: " + self.store.company(target))
        entry = {"art": kind, "quelle": source, "ziel": target,
                 "mandanten": [asdict(s) for s in self.state.slots], "phase": BUILDING}
        _write_json(self.journal, entry)
        try:
            self._build(kind, source, target)
        except BaseException:
            self._roll_back(entry)
            raise
        entry["phase"] = SWITCHING
        _write_json(self.journal, entry)
        self._finish(entry)

    def recover(self):
        """At start, before any client: the change a crash interrupted is
        finished or rolled back."""
        if not os.path.exists(self.journal):
            return
        with open(self.journal, encoding="utf-8") as f:
            entry = json.load(f)
        if entry["phase"] == SWITCHING:
            self._finish(entry)
        else:
            self._roll_back(entry)

    def _build(self, kind, source, target):
        new = self._new(target)
        shutil.rmtree(new, ignore_errors=True)
        source_folder = self.store.company(source)
        if kind == MOVE and os.path.isdir(source_folder):
            # The source's files are the new folder: a rename, no copy.
            os.rename(source_folder, new)
        elif os.path.isdir(source_folder):
            shutil.copytree(source_folder, new)
        for sub in SUBFOLDERS:
            os.makedirs(os.path.join(new, sub), exist_ok=True)

    def _roll_back(self, entry):
        new = self._new(entry["ziel"])
        source_folder = self.store.company(entry["quelle"])
        if entry["art"] == MOVE and os.path.isdir(new) and not os.path.exists(source_folder):
            os.rename(new, source_folder)
        shutil.rmtree(new, ignore_errors=True)
        os.remove(self.journal)
        self.state.reload()

    # Every step below may run again after a crash inside it.
    def _finish(self, entry):
        source, target = entry["quelle"], entry["ziel"]
        self._replace_folder(target)
        self.state.slots = [Slot(**s) for s in entry["mandanten"]]
        self.state.save()
        if entry["art"] == MOVE:
            self._empty_folder(source)
            self._move_backups(source, target)
        shutil.rmtree(self._old(target), ignore_errors=True)
        os.remove(self.journal)

    def _replace_folder(self, target):
        new, old, folder = self._new(target), self._old(target), self.store.company(target)
        if not os.path.isdir(new):
            return  # already in place
        if os.path.lexists(folder):
            shutil.rmtree(old, ignore_errors=True)
            os.rename(folder, old)
        os.rename(new, folder)

    def _empty_folder(self, slot):
        folder, old = self.store.company(slot), self._old(slot)
        if os.path.lexists(folder):
            shutil.rmtree(old, ignore_errors=True)
            os.rename(folder, old)
        self.store.ensure_company(slot)
        shutil.rmtree(old, ignore_errors=True)

    def _move_backups(self, source, target):
        source_backups = self.store.backups(source)
        if os.path.isdir(source_backups):
            os.makedirs(self.store.backups(target), exist_ok=True)
            Storage.merge(source_backups, self.store.backups(target), move=True)
            shutil.rmtree(source_backups)
