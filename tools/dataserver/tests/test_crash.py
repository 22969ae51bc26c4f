"""The stand-in killed in the middle of a copy or move of a company, then
started again: the slot table and the folders must agree and every company
must be whole under the slot that names it.

The normal run kills a small company a few times; with ZR_CRASH_FULL set it runs the
long sweep (a company of a 100 MB database and 600 files, 30 kills per
command)."""

import hashlib
import json
import os
import random
import shutil
import tempfile
import sys
import threading
import time
import unittest
from dataclasses import astuple
from unittest import mock

from harness import HERE, ServerProcess, slots

sys.path.insert(0, os.path.dirname(HERE))
from zrdataserver.folderchange import COPY, MOVE, FolderChange  # noqa: E402
from zrdataserver.state import State  # noqa: E402
from zrdataserver.storage import Storage  # noqa: E402

FULL = "ZR_CRASH_FULL" in os.environ
KILLS = 30 if FULL else 3
DATABASE_MB = 100 if FULL else 8
FILES_PER_FOLDER = 300 if FULL else 30
USER = "PC07(anna)"


def digest(folder):
    """Every file below folder with the digest of its bytes."""
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def make_company(folder, tag):
    os.makedirs(os.path.join(folder, "Buchungen"))
    os.makedirs(os.path.join(folder, "KundenLieferanten"))
    block = (tag * (1 << 20)).encode()
    with open(os.path.join(folder, "zr45v2.vdr"), "wb") as f:
        for _ in range(DATABASE_MB):
            f.write(block)
    for i in range(FILES_PER_FOLDER):
        with open(os.path.join(folder, "Buchungen", "B%04d.txt" % i), "w") as f:
            f.write(tag * (i + 1))
        with open(os.path.join(folder, "KundenLieferanten", "K%04d.txt" % i), "w") as f:
            f.write(tag * (i + 2))


class KilledTransferTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # One set of company folders, copied into each run's data folder.
        cls.seed = tempfile.mkdtemp(prefix="dataserver-crash-seed-")
        make_company(os.path.join(cls.seed, "A"), "A")
        make_company(os.path.join(cls.seed, "B"), "B")
        cls.digest_a = digest(os.path.join(cls.seed, "A"))
        cls.digest_b = digest(os.path.join(cls.seed, "B"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.seed, ignore_errors=True)

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dataserver-crash-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.server = ServerProcess(os.path.join(self.tmp, "data"))
        self.addCleanup(self.server.stop)

    def fresh_run(self, with_target_company):
        """A data folder with company A in slot 1 (and B in slot 2) and one
        backup of A; the server started on it."""
        if self.server.proc is not None:
            self.server.stop()
        shutil.rmtree(self.server.data_dir, ignore_errors=True)
        companies = self.server.path("companies")
        shutil.copytree(os.path.join(self.seed, "A"), os.path.join(companies, "ZR00001"))
        if with_target_company:
            shutil.copytree(os.path.join(self.seed, "B"), os.path.join(companies, "ZR00002"))
        else:
            # A free slot's folder as the server sets it up: the two subfolders.
            for sub in ("Buchungen", "KundenLieferanten"):
                os.makedirs(os.path.join(companies, "ZR00002", sub))
        os.makedirs(self.server.path("backups", "00001"))
        with open(self.server.path("backups", "00001", "ZR00001_sicherung.zip"), "wb") as f:
            f.write(b"backup of A")
        self.server.start()
        self.server.post("/setmandant?user=@status=1@bez=FirmaA@pw=pa@nr=1")
        if with_target_company:
            self.server.post("/setmandant?user=@status=1@bez=FirmaB@pw=pb@nr=2")

    def run_and_kill(self, command, delay):
        """Sends the command and kills the server after delay seconds; the
        reply, if any, is not waited for."""
        sender = threading.Thread(
            target=self._send_quietly, args=("/%s?user=%s@quelle=1@ziel=2" % (command, USER),))
        sender.start()
        time.sleep(delay)
        self.server.kill()
        sender.join()

    def _send_quietly(self, target):
        try:
            self.server.post(target, timeout=120)
        except Exception:
            pass  # the server died under it

    def restart_and_read(self):
        self.server.start()
        table = slots(self.server.post("/global?user=" + USER))
        with open(self.server.path("state.json"), encoding="utf-8") as f:
            stored = {s["nr"]: (s["status"], s["name"], s["pw"], s["user"])
                      for s in json.load(f)["slots"]}
        self.assertEqual(stored, table)
        # Nothing of the interrupted change is left over.
        self.assertEqual(["ZR00001", "ZR00002", "ZR99999"], sorted(os.listdir(self.server.path("companies"))))
        self.assertNotIn("folder-change.json", os.listdir(self.server.data_dir))
        return table

    def whole_duration(self, command, with_target_company):
        self.fresh_run(with_target_company)
        start = time.monotonic()
        reply = self.server.post("/%s?user=%s@quelle=1@ziel=2" % (command, USER), timeout=120)
        self.assertNotIn("Meldung=", reply)
        duration = time.monotonic() - start
        self.server.stop()
        return duration

    def test_killed_move_leaves_the_company_whole_under_one_slot(self):
        duration = self.whole_duration("verschieben", False)
        self.check_move_state(self.restart_and_read(), moved=True)
        chance = random.Random(11)
        for run in range(KILLS):
            with self.subTest(run=run):
                self.fresh_run(False)
                self.run_and_kill("verschieben", chance.uniform(0, duration * 1.5))
                table = self.restart_and_read()
                self.check_move_state(table, moved=table[2][1] == "FirmaA")

    def check_move_state(self, table, moved):
        """moved: the change came through; otherwise it never happened."""
        whole, empty = (2, 1) if moved else (1, 2)
        self.assertEqual((1, "FirmaA", "pa"), table[whole][:3])
        self.assertEqual((0, "unbenutzt", ""), table[empty][:3])
        self.assertEqual(self.digest_a, digest(self.server.path("companies", "ZR%05d" % whole)))
        self.assertEqual({}, digest(self.server.path("companies", "ZR%05d" % empty)))
        self.assertEqual({"ZR00001_sicherung.zip": hashlib.sha256(b"backup of A").hexdigest()},
                         digest(self.server.path("backups", "%05d" % whole)))
        self.assertEqual({}, digest(self.server.path("backups", "%05d" % empty)))

    def test_killed_copy_leaves_the_target_wholly_old_or_wholly_new(self):
        duration = self.whole_duration("kopieren", True)
        self.check_copy_state(self.restart_and_read())
        chance = random.Random(12)
        for run in range(KILLS):
            with self.subTest(run=run):
                self.fresh_run(True)
                self.run_and_kill("kopieren", chance.uniform(0, duration * 1.5))
                self.check_copy_state(self.restart_and_read())

    def check_copy_state(self, table):
        self.assertEqual((1, "FirmaA", "pa"), table[1][:3])
        self.assertEqual(self.digest_a, digest(self.server.path("companies", "ZR00001")))
        copied = table[2][1] == "FirmaA"
        self.assertEqual((1, "FirmaA", "pa") if copied else (1, "FirmaB", "pb"), table[2][:3])
        self.assertEqual(self.digest_a if copied else self.digest_b,
                         digest(self.server.path("companies", "ZR00002")))


class _Killed(BaseException):
    """The process ended here: nothing after it runs, no handler either."""


class _Kill:
    """Ends the "process" at its n-th file-system change: that change and
    every later one raise, as nothing runs after a SIGKILL."""

    CHANGES = [(os, "rename"), (os, "replace"), (os, "remove"), (os, "makedirs"),
               (shutil, "rmtree"), (shutil, "copytree")]

    def __init__(self, at):
        self.left = at
        self.patches = [mock.patch.object(module, name, self._wrap(getattr(module, name)))
                        for module, name in self.CHANGES]

    def _wrap(self, real):
        def change(*args, **kwargs):
            if self.left <= 0:
                raise _Killed()
            self.left -= 1
            return real(*args, **kwargs)
        return change

    def __enter__(self):
        for patch in self.patches:
            patch.start()
        return self

    def __exit__(self, *exc):
        for patch in reversed(self.patches):
            patch.stop()
        return isinstance(exc[1], _Killed)


class EveryStepCutOffTest(unittest.TestCase):
    """A copy and a move cut off at each of their file-system changes in
    turn, then recovered as a start recovers: the same checks as the kills,
    with every point of the change reached once."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dataserver-steps-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def prepare(self, kind):
        data = os.path.join(self.tmp, "data")
        shutil.rmtree(data, ignore_errors=True)
        for slot, tag in ((1, "A"), (2, "B")):
            folder = os.path.join(data, "companies", "ZR%05d" % slot)
            os.makedirs(os.path.join(folder, "Buchungen"))
            os.makedirs(os.path.join(folder, "KundenLieferanten"))
            if kind == COPY or slot == 1:
                for name in ("zr45v2.vdr", "Buchungen/B1.txt", "KundenLieferanten/K1.kto"):
                    with open(os.path.join(folder, name), "w") as f:
                        f.write(tag * 100 + name)
        os.makedirs(os.path.join(data, "backups", "00001"))
        with open(os.path.join(data, "backups", "00001", "sicherung.zip"), "w") as f:
            f.write("backup")
        state = State(data)
        state.slots[0].status, state.slots[0].name = 1, "FirmaA"
        if kind == COPY:
            state.slots[1].status, state.slots[1].name = 1, "FirmaB"
        state.save()
        return data

    @staticmethod
    def change_slots(state, kind):
        # What the command sets in memory before the change runs.
        source, target = state.slots
        target.status, target.name, target.pw, target.user = 1, source.name, source.pw, "u"
        if kind == MOVE:
            source.status, source.name, source.pw, source.user = 0, "unbenutzt", "", ""

    def test_each_step_of_copy_and_move(self):
        for kind in (COPY, MOVE):
            before = {}
            for at in range(200):
                data = self.prepare(kind)
                if not before:
                    before = {n: digest(os.path.join(data, "companies", "ZR%05d" % n)) for n in (1, 2)}
                state = State(data)
                self.change_slots(state, kind)
                finished = False
                with _Kill(at):
                    FolderChange(state, Storage(data)).run(kind, 1, 2)
                    finished = True
                # The start after the crash.
                restarted = State(data)
                store = Storage(data)
                FolderChange(restarted, store).recover()
                store.prepare()
                with self.subTest(kind=kind, cut_at=at):
                    self.check(kind, data, restarted, before)
                if finished:
                    break
            self.assertTrue(finished, "the change never ran to its end")

    def check(self, kind, data, state, before):
        table = {s.nr: astuple(s)[1:3] for s in state.slots}
        companies = os.path.join(data, "companies")
        self.assertEqual(["ZR00001", "ZR00002", "ZR99999"], sorted(os.listdir(companies)))
        self.assertFalse(os.path.exists(os.path.join(data, "folder-change.json")))
        done = table[2] == (1, "FirmaA")
        now = {n: digest(os.path.join(companies, "ZR%05d" % n)) for n in (1, 2)}
        if kind == COPY:
            self.assertEqual((1, "FirmaA"), table[1])
            self.assertEqual(before[1], now[1])
            self.assertIn(table[2], [(1, "FirmaA"), (1, "FirmaB")])
            self.assertEqual(before[1] if done else before[2], now[2])
        else:
            self.assertEqual((0, "unbenutzt") if done else (1, "FirmaA"), table[1])
            self.assertEqual(before[1] if done else {}, now[2])
            self.assertEqual({} if done else before[1], now[1])
            backups = os.path.join(data, "backups", "%05d" % (2 if done else 1))
            self.assertEqual(["sicherung.zip"], os.listdir(backups))


if __name__ == "__main__":
    unittest.main()
