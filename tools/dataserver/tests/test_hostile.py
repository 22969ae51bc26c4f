"""Requests and archives from a client that does not play by the rules."""

import io
import os
import random
import sys
import tempfile
import shutil
import unittest
import zipfile

from harness import HERE, ServerTestCase, slots

sys.path.insert(0, os.path.dirname(HERE))
from zrdataserver.state import Refused  # noqa: E402
from zrdataserver.storage import Storage  # noqa: E402

A = "PC07(anna)"
B = "PC08(bernd)"


def zip_bytes(entries, method=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as archive:
        for name, data in entries:
            archive.writestr(name, data)
    return buffer.getvalue()


def folder_content(folder):
    """Every file below folder, hidden ones too, with its bytes."""
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


class ReplyInjectionTest(ServerTestCase, unittest.TestCase):
    def prepare_data(self):
        self.state_file = self.server.path("state.json")

    def state_bytes(self):
        with open(self.state_file, "rb") as f:
            return f.read()

    def test_a_user_value_that_would_break_the_reply_is_refused_and_changes_nothing(self):
        self.server.post("/setmandant?user=@status=1@bez=Muster@pw=x@nr=1")
        self.server.post("/changestatus2M2?user=" + A)
        before_reply = self.server.post("/global?user=" + B)
        before_state = self.state_bytes()
        hostile = [
            "/changestatus2M1?user=PC07(anna)%0DMandant=7;1;Gefaelscht;geheim;%0DMandanten=9",
            "/changestatus3M1?user=PC07;anna",
            "/changestatus1M2?user=PC07(anna)%0AMandant=2;1;X;;",
            "/autobackup?user=a;b@nr=1@newstatus=1",
            "/setmandant?user=x%0D@status=1@bez=Neu@pw=@nr=1",
            "/kopieren?user=a;b@quelle=1@ziel=2",
            "/neuereintrag?user=%0D",
        ]
        for target in hostile:
            with self.subTest(target=target):
                reply = self.server.post(target)
                self.assertIn("\rMeldung=", reply)
                self.assertEqual(before_state, self.state_bytes())
                self.assertEqual(before_reply, self.server.post("/global?user=" + B))
                self.assertEqual(2, len(slots(reply)))
        self.server.stop()
        self.server.start()
        self.assertEqual(before_reply, self.server.post("/global?user=" + B))

    def test_numbers_outside_the_known_ones_are_refused_and_the_server_answers(self):
        before_state = self.state_bytes()
        cases = [
            "/changestatus999999999999999999999999999999M1?user=" + A,
            "/changestatus6M1?user=" + A,
            "/changestatus9M1?user=" + A,
            "/changestatus1M" + "7" * 5000 + "?user=" + A,
            "/changestatus%s M1?user=" % ("1" * 5000) + A,
            "/changestatus-1M1?user=" + A,
            "/changestatusM1?user=" + A,
            "/setmandant?user=@status=7@bez=X@pw=@nr=1",
            "/setmandant?user=@status=1@bez=X@pw=@nr=" + "1" * 5000,
            "/autobackup?user=%s@nr=1@newstatus=12" % A,
            "/kopieren?user=%s@quelle=%s@ziel=2" % (A, "2" * 5000),
            "/klbkopieren?user=%s@quelle=1@ziel=%s" % (A, "3" * 4400),
            "/ktozip?user=%s@nr=+1" % A,
        ]
        for target in cases:
            with self.subTest(target=target[:60]):
                reply = self.server.post(target)
                self.assertIn("\rMeldung=", reply)
                self.assertEqual([(0, "unbenutzt", "", "")] * 2, list(slots(reply).values()))
                self.assertEqual(before_state, self.state_bytes())
                self.assertTrue(self.server.post("/serverstatus").startswith("Status=0\r"))
        # The known statuses still pass.
        for status in range(6):
            reply = self.server.post("/changestatus%dM1?user=%s" % (status, A))
            self.assertNotIn("Meldung=", reply)
            self.assertEqual(status, slots(reply)[1][0])


class AccountArchiveTest(ServerTestCase, unittest.TestCase):
    def prepare_data(self):
        self.folder = self.server.path("companies", "ZR00001", "KundenLieferanten")
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "k1.kto"), "wb") as f:
            f.write(b"konto eins")

    def put_archive(self, data):
        with open(os.path.join(self.folder, "kto.zip"), "wb") as f:
            f.write(data)

    def test_damaged_archives_get_a_message_and_leave_the_folder_as_it_was(self):
        whole = zip_bytes([("k2.kto", b"zwei" * 1000), ("k3.kto", b"drei" * 1000), ("k4.kto", b"vier" * 1000)])
        # The third member's compressed bytes are overwritten: its local
        # header stays readable, its data do not inflate or fail the check sum.
        with zipfile.ZipFile(io.BytesIO(whole)) as archive:
            third = archive.getinfo("k4.kto")
            start = third.header_offset + 30 + len(third.filename)
        third_corrupt = whole[:start] + bytes(b ^ 0x5A for b in whole[start:start + 12]) + whole[start + 12:]
        cases = {
            "empty": b"",
            "truncated": whole[:len(whole) // 2],
            "random": random.Random(7).randbytes(4096),
            "third member corrupt": third_corrupt,
        }
        for what, data in cases.items():
            with self.subTest(what=what):
                self.put_archive(data)
                before = folder_content(self.folder)
                reply = self.server.post("/ktozip?user=%s@nr=1" % A)
                self.assertIn("\rMeldung=Das Kontenarchiv ist beschaedigt oder unvollstaendig\r", reply)
                self.assertIn("Mandanten=2\r", reply)
                self.assertEqual(before, folder_content(self.folder))
        self.put_archive(whole)
        self.assertNotIn("Meldung=", self.server.post("/ktozip?user=%s@nr=1" % A))
        self.assertEqual(["k1.kto", "k2.kto", "k3.kto", "k4.kto"], sorted(os.listdir(self.folder)))

    def test_two_entries_of_one_name_are_refused(self):
        with self.assertWarns(UserWarning):  # zipfile warns of the duplicate it is asked to write
            data = zip_bytes([("k2.kto", b"erste"), ("k2.kto", b"zweite")])
        self.put_archive(data)
        before = folder_content(self.folder)
        self.assertIn("\rMeldung=", self.server.post("/ktozip?user=%s@nr=1" % A))
        self.assertEqual(before, folder_content(self.folder))
        # An entry with a path is skipped, so it makes no second k2.kto.
        self.put_archive(zip_bytes([("k2.kto", b"erste"), ("unter/k2.kto", b"zweite")]))
        self.assertNotIn("Meldung=", self.server.post("/ktozip?user=%s@nr=1" % A))
        with open(os.path.join(self.folder, "k2.kto"), "rb") as f:
            self.assertEqual(b"erste", f.read())

    def test_an_archive_declaring_more_than_the_default_limit_writes_nothing(self):
        # A stored entry whose header claims 20 GiB: refused before a byte
        # is written, whatever the data behind it.
        data = bytearray(zip_bytes([("gross.kto", b"x" * 64)], zipfile.ZIP_STORED))
        with zipfile.ZipFile(io.BytesIO(bytes(data))) as archive:
            info = archive.getinfo("gross.kto")
        central = bytes(data).rindex(b"PK\x01\x02")
        # Uncompressed size in the central record, then in the local header.
        data[central + 24:central + 28] = (0xFFFFFFFF).to_bytes(4, "little")
        data[info.header_offset + 22:info.header_offset + 26] = (0xFFFFFFFF).to_bytes(4, "little")
        self.put_archive(_with_zip64_size(bytes(data), 20 << 30))
        before = folder_content(self.folder)
        reply = self.server.post("/ktozip?user=%s@nr=1" % A)
        self.assertIn("\rMeldung=Das Kontenarchiv ist zu gross zum Entpacken\r", reply)
        self.assertEqual(before, folder_content(self.folder))


def _with_zip64_size(data, size):
    """Gives the one central record a zip64 extra field with size, so that
    the reader takes size as the entry's length."""
    central = data.rindex(b"PK\x01\x02")
    name_len = int.from_bytes(data[central + 28:central + 30], "little")
    extra_len = int.from_bytes(data[central + 30:central + 32], "little")
    extra = (1).to_bytes(2, "little") + (8).to_bytes(2, "little") + size.to_bytes(8, "little")
    end = data.rindex(b"PK\x05\x06")
    head = bytearray(data[central:central + 46])
    head[30:32] = (extra_len + len(extra)).to_bytes(2, "little")
    record = bytes(head) + data[central + 46:central + 46 + name_len + extra_len] + extra
    rest = data[central + 46 + name_len + extra_len:end]
    eocd = bytearray(data[end:])
    eocd[12:16] = (len(record) + len(rest)).to_bytes(4, "little")
    return data[:central] + record + rest + bytes(eocd)


class UnpackLimitTest(unittest.TestCase):
    """The limits a caller passes, on the storage itself: small limits and
    archives that expand far past them from a few kilobytes."""

    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="dataserver-limits-")
        self.addCleanup(shutil.rmtree, self.data, ignore_errors=True)
        self.folder = os.path.join(self.data, "companies", "ZR00001", "KundenLieferanten")
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "k1.kto"), "wb") as f:
            f.write(b"alt")

    def unpack(self, data, total, entry):
        with open(os.path.join(self.folder, "kto.zip"), "wb") as f:
            f.write(data)
        return Storage(self.data, unpack_total=total, unpack_entry=entry).unpack_account_archive(1)

    def test_limits_passed_by_the_caller_are_honoured(self):
        mib = 1 << 20
        cases = [
            # (entries, total limit, entry limit, refused)
            ([("a.kto", bytes(4 * mib))], 8 * mib, 2 * mib, True),
            ([("a.kto", bytes(3 * mib)), ("b.kto", bytes(3 * mib))], 5 * mib, 4 * mib, True),
            ([("a.kto", bytes(64 * mib))], 1 * mib, 1 * mib, True),
            ([("a.kto", bytes(3 * mib)), ("b.kto", bytes(3 * mib))], 6 * mib, 3 * mib, False),
        ]
        for entries, total, entry, refused in cases:
            with self.subTest(sizes=[len(d) for _, d in entries], total=total, entry=entry):
                data = zip_bytes(entries)
                self.assertLess(len(data), 256 << 10)
                if refused:
                    with self.assertRaises(Refused):
                        self.unpack(data, total, entry)
                    self.assertEqual({"k1.kto": b"alt", "kto.zip": data}, folder_content(self.folder))
                    os.remove(os.path.join(self.folder, "kto.zip"))
                else:
                    self.assertEqual(["a.kto", "b.kto"], sorted(self.unpack(data, total, entry)))
                    self.assertEqual(["a.kto", "b.kto", "k1.kto"], sorted(os.listdir(self.folder)))

    def test_the_default_limits_follow_the_archive_size(self):
        # 64 MiB of zeros pack to some 64 KiB: a thousand times the archive,
        # far under the absolute limit, refused by the ratio.
        data = zip_bytes([("bombe.kto", bytes(64 << 20))])
        with open(os.path.join(self.folder, "kto.zip"), "wb") as f:
            f.write(data)
        with self.assertRaises(Refused):
            Storage(self.data).unpack_account_archive(1)
        self.assertEqual({"k1.kto": b"alt", "kto.zip": data}, folder_content(self.folder))
        storage = Storage(self.data)
        self.assertEqual((16 << 20, 16 << 20), storage.unpack_limits(1000))
        self.assertEqual((100 << 20, 100 << 20), storage.unpack_limits(1 << 20))
        self.assertEqual((1 << 30, 256 << 20), storage.unpack_limits(1 << 30))

    def test_an_entry_that_expands_past_its_declared_size_is_refused(self):
        # 64 MiB of zeros whose headers claim 1 KiB: under the limit by what
        # it says, far past it by what it holds.
        data = bytearray(zip_bytes([("luege.kto", bytes(64 << 20))]))
        central = bytes(data).rindex(b"PK\x01\x02")
        data[central + 24:central + 28] = (1024).to_bytes(4, "little")
        data[22:26] = (1024).to_bytes(4, "little")  # the local header at offset 0
        with self.assertRaises(Refused):
            self.unpack(bytes(data), 1 << 20, 1 << 20)
        self.assertEqual({"k1.kto": b"alt", "kto.zip": bytes(data)}, folder_content(self.folder))


if __name__ == "__main__":
    unittest.main()
