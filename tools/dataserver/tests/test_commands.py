import io
import os
import re
import unittest
import zipfile

from harness import ServerTestCase, slots

A = "PC07(anna)"
B = "PC08(bernd)"


class ReplyFormatTest(ServerTestCase, unittest.TestCase):
    def test_ports_reply_names_the_four_ftp_ports_without_line_end(self):
        reply = self.server.post("/ports")
        self.assertEqual("Ftp1=%d Ftp2=%d Ftp3=%d Ftp4=%d" % tuple(self.server.info["ftp"]), reply)

    def test_global_reply_lines_end_in_carriage_return_alone(self):
        reply = self.server.post("/global?user=" + A)
        self.assertNotIn("\n", reply)
        self.assertTrue(reply.endswith("\r"))
        lines = reply.split("\r")[:-1]
        self.assertEqual(["Status=0", "Version=1.0", "Mandanten=2",
                          "Mandant=1;0;unbenutzt;;", "Mandant=2;0;unbenutzt;;"], lines)

    def test_serverstatus_answers_and_unknown_command_is_not_found(self):
        self.assertTrue(self.server.post("/serverstatus").startswith("Status=0\r"))
        self.assertEqual("", self.server.post("/gibtsnicht?user=" + A, expect=404))


class SlotCommandTest(ServerTestCase, unittest.TestCase):
    def test_changestatus_shows_in_global_and_survives_restart(self):
        self.server.post("/changestatus3M2?user=" + A)
        self.server.post("/setmandant?user=@status=1@bez=M%FCller GmbH@pw=geheim@nr=1")
        self.server.post("/neuereintrag?user=" + A)
        before = slots(self.server.post("/global?user=" + B))
        self.assertEqual((3, "unbenutzt", "", A), before[2])
        self.assertEqual((1, "Müller GmbH", "geheim", ""), before[1])
        self.assertEqual((0, "unbenutzt", "", ""), before[3])

        self.assertEqual(0, self.server.stop())  # a clean stop
        self.assertFalse(os.path.exists(self.server.ready_file))
        self.server.start()
        self.assertEqual(before, slots(self.server.post("/global?user=" + B)))

    def test_slot_held_by_one_user_is_not_handed_to_another(self):
        cases = [
            # (holder's status, other user's request, status afterwards, holder kept)
            (2, 3, 2, True),
            (3, 2, 3, True),
            (2, 1, 1, False),  # the reset of a slot left by a crashed client
            (3, 5, 5, False),
        ]
        for held, wanted, after, kept in cases:
            with self.subTest(held=held, wanted=wanted):
                self.server.post("/changestatus%dM1?user=%s" % (held, A))
                reply = self.server.post("/changestatus%dM1?user=%s" % (wanted, B))
                self.assertEqual(after, slots(reply)[1][0])
                self.assertEqual(A if kept else B, slots(reply)[1][3])
                self.assertEqual(kept, "Meldung=" in reply)
                self.server.post("/changestatus1M1?user=" + A)

    def test_same_user_moves_through_the_session_statuses(self):
        for status in (3, 2, 3, 1):
            reply = self.server.post("/changestatus%dM1?user=%s" % (status, A))
            self.assertEqual(status, slots(reply)[1][0])

    def test_parameters_are_decoded_and_bad_ones_change_nothing(self):
        cases = [
            ("bez=M%FCller", "Müller"),        # Windows-1252 byte
            ("bez=M%C3%BCller", "Müller"),     # UTF-8 bytes
            ("bez=Meier @ Co", "Meier @ Co"),  # an unencoded "@" stays in the name
            ("bez=50%25", "50%"),
        ]
        for piece, name in cases:
            with self.subTest(piece=piece):
                reply = self.server.post("/setmandant?user=@status=1@%s@pw=@nr=2" % piece)
                self.assertEqual(name, slots(reply)[2][1])
        for target in ["/setmandant?user=@status=1@bez=a;b@pw=@nr=2",
                       "/setmandant?user=@status=1@bez=x@pw=p%0Dq@nr=2",
                       "/setmandant?user=@status=1@bez=x@pw=@nr=7",
                       "/setmandant?user=@status=eins@bez=x@pw=@nr=2",
                       "/changestatus1M9?user=" + A]:
            with self.subTest(target=target):
                reply = self.server.post(target)
                self.assertIn("Meldung=", reply)
                self.assertEqual((1, "50%", "", ""), slots(reply)[2])
                self.assertNotIn(9, slots(reply))

    def test_neuereintrag_and_letztenloeschen(self):
        reply = self.server.post("/neuereintrag?user=" + A)
        self.assertIn("Mandanten=3\r", reply)
        self.assertTrue(os.path.isdir(self.server.path("companies", "ZR00003", "Buchungen")))
        self.server.post("/changestatus2M3?user=" + A)
        reply = self.server.post("/letztenloeschen?user=" + B)
        self.assertIn("Mandanten=3\r", reply)  # a held slot is not deleted
        self.server.post("/changestatus1M3?user=" + A)
        reply = self.server.post("/letztenloeschen?user=" + A)
        self.assertIn("Mandanten=2\r", reply)
        self.assertFalse(os.path.exists(self.server.path("companies", "ZR00003")))

    def test_beenden_tells_clients_to_close_until_restart(self):
        self.assertIn("Status=9\r", self.server.post("/anforderung:beenden?user=" + A))
        self.server.stop()
        self.server.start()
        self.assertIn("Status=0\r", self.server.post("/global?user=" + A))


class FolderCommandTest(ServerTestCase, unittest.TestCase):
    def prepare_data(self):
        company = os.path.join(self.server.data_dir, "companies", "ZR00001")
        os.makedirs(os.path.join(company, "KundenLieferanten"))
        os.makedirs(os.path.join(company, "Buchungen"))
        self.write(company, "zr45v2.vdr", b"database one")
        self.write(company, "KundenLieferanten/k1.kto", b"konto")
        self.write(company, "Buchungen/ZR1.PN", b"buchung")
        os.makedirs(company[:-1] + "2")
        self.write(company[:-1] + "2", "old.txt", b"left from before")

    @staticmethod
    def write(folder, name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    def read(self, *parts):
        with open(self.server.path(*parts), "rb") as f:
            return f.read()

    def test_kopieren_copies_files_and_name(self):
        self.server.post("/setmandant?user=@status=1@bez=Muster@pw=x@nr=1")
        reply = self.server.post("/kopieren?user=%s@quelle=1@ziel=2" % A)
        self.assertEqual((1, "Muster", "x", A), slots(reply)[2])
        self.assertEqual((1, "Muster", "x", ""), slots(reply)[1])
        self.assertEqual(b"database one", self.read("companies", "ZR00002", "zr45v2.vdr"))
        self.assertEqual(b"database one", self.read("companies", "ZR00001", "zr45v2.vdr"))
        self.assertEqual(b"buchung", self.read("companies", "ZR00002", "Buchungen", "ZR1.PN"))
        self.assertFalse(os.path.exists(self.server.path("companies", "ZR00002", "old.txt")))

    def test_verschieben_moves_files_and_backups_and_frees_the_source(self):
        self.server.post("/setmandant?user=@status=1@bez=Muster@pw=@nr=1")
        self.server.post("/autobackup?user=%s@nr=1@newstatus=1" % A)
        reply = self.server.post("/verschieben?user=%s@quelle=1@ziel=2" % A)
        self.assertEqual((0, "unbenutzt", "", ""), slots(reply)[1])
        self.assertEqual((1, "Muster", "", A), slots(reply)[2])
        self.assertFalse(os.path.exists(self.server.path("companies", "ZR00001", "zr45v2.vdr")))
        self.assertEqual(b"database one", self.read("companies", "ZR00002", "zr45v2.vdr"))
        self.assertEqual(1, len(os.listdir(self.server.path("backups", "00002"))))

    def test_copy_and_move_refuse_a_held_target_or_the_same_slot(self):
        self.server.post("/changestatus2M2?user=" + B)
        for target in ["/kopieren?user=%s@quelle=1@ziel=2" % A,
                       "/verschieben?user=%s@quelle=1@ziel=2" % A,
                       "/kopieren?user=%s@quelle=1@ziel=1" % A]:
            with self.subTest(target=target):
                self.assertIn("Meldung=", self.server.post(target))
                self.assertFalse(os.path.exists(self.server.path("companies", "ZR00002", "zr45v2.vdr")))
                self.assertEqual(b"database one", self.read("companies", "ZR00001", "zr45v2.vdr"))

    def test_files_of_a_slot_held_by_another_user_stay(self):
        self.server.post("/neuereintrag?user=" + A)
        self.server.post("/changestatus2M1?user=" + B)
        for target in ["/verschieben?user=%s@quelle=1@ziel=3" % A,
                       "/dateienloeschen?user=%s@quelle=1" % A]:
            with self.subTest(target=target):
                reply = self.server.post(target)
                self.assertIn("Meldung=", reply)
                self.assertEqual((2, "unbenutzt", "", B), slots(reply)[1])
                self.assertEqual(b"database one", self.read("companies", "ZR00001", "zr45v2.vdr"))
                self.assertFalse(os.path.exists(self.server.path("companies", "ZR00003", "zr45v2.vdr")))

    def test_a_file_error_changes_no_slot(self):
        # A file where the target's company folder belongs cannot be replaced.
        target = self.server.path("companies", "ZR00002")
        for name in os.listdir(target):
            os.remove(os.path.join(target, name))
        os.rmdir(target)
        self.write(self.server.path("companies"), "ZR00002", b"kein Ordner")
        self.server.post("/setmandant?user=@status=1@bez=Muster@pw=@nr=1")
        reply = self.server.post("/kopieren?user=%s@quelle=1@ziel=2" % A)
        self.assertIn("Meldung=", reply)
        self.assertEqual((0, "unbenutzt", "", ""), slots(reply)[2])
        self.assertEqual(b"database one", self.read("companies", "ZR00001", "zr45v2.vdr"))

    def test_klbkopieren_copies_side_folders_into_a_slot_not_yet_listed(self):
        reply = self.server.post("/klbkopieren?user=%s@quelle=1@ziel=3" % A)
        self.assertIn("Mandanten=2\r", reply)
        self.assertEqual(b"konto", self.read("companies", "ZR00003", "KundenLieferanten", "k1.kto"))
        self.assertEqual(b"buchung", self.read("companies", "ZR00003", "Buchungen", "ZR1.PN"))
        self.assertFalse(os.path.exists(self.server.path("companies", "ZR00003", "zr45v2.vdr")))

    def test_dateienloeschen_empties_the_folder_but_keeps_its_subfolders(self):
        self.server.post("/dateienloeschen?user=%s@quelle=1" % A)
        folder = self.server.path("companies", "ZR00001")
        self.assertEqual(["Buchungen", "KundenLieferanten"], sorted(os.listdir(folder)))
        self.assertEqual([], os.listdir(os.path.join(folder, "Buchungen")))

    def test_autobackup_zips_the_database_and_sets_the_status(self):
        self.server.post("/setmandant?user=@status=1@bez=A/B: Test@pw=@nr=1")
        self.server.post("/changestatus3M1?user=" + A)
        reply = self.server.post("/autobackup?user=%s@nr=1@newstatus=1" % A)
        self.assertEqual(1, slots(reply)[1][0])
        names = os.listdir(self.server.path("backups", "00001"))
        self.assertEqual(1, len(names))
        self.assertRegex(names[0], r"^ZR00001_\d{4}_\d\d_\d\d_\d\dh\d\dm\d\ds\(A B  Test\)\.zip$")
        with zipfile.ZipFile(self.server.path("backups", "00001", names[0])) as archive:
            self.assertEqual(["zr45v2.vdr"], archive.namelist())
            self.assertEqual(b"database one", archive.read("zr45v2.vdr"))

    def test_ktozip_unpacks_plain_entries_only(self):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as archive:
            archive.writestr("k2.kto", b"zwei")
            archive.writestr("../../escape.kto", b"boese")
            archive.writestr("sub/k3.kto", b"drei")
        self.write(self.server.path("companies", "ZR00001", "KundenLieferanten"), "kto.zip",
                   buffer.getvalue())
        self.server.post("/ktozip?user=%s@nr=1" % A)
        folder = self.server.path("companies", "ZR00001", "KundenLieferanten")
        self.assertEqual(["k1.kto", "k2.kto"], sorted(os.listdir(folder)))
        self.assertFalse(os.path.exists(self.server.path("companies", "escape.kto")))

    def test_cdbackup_writes_an_image_of_the_slot_backups(self):
        import pycdlib
        self.server.post("/anforderung:cdbackup?user=%s@nr=1" % A)
        self.assertEqual([], os.listdir(self.server.path("images")))
        self.server.post("/setmandant?user=@status=1@bez=Muster@pw=@nr=1")
        self.server.post("/autobackup?user=%s@nr=1@newstatus=1" % A)
        self.server.post("/anforderung:cdbackup?user=%s@nr=1" % A)
        images = os.listdir(self.server.path("images"))
        self.assertEqual(1, len(images))
        self.assertTrue(re.match(r"^ZRArchiv00001_.+\.iso$", images[0]), images[0])
        iso = pycdlib.PyCdlib()
        iso.open(self.server.path("images", images[0]))
        try:
            backup = os.listdir(self.server.path("backups", "00001"))[0]
            names = [c.file_identifier().decode("utf-16-be")
                     for c in iso.list_children(joliet_path="/") if c.is_file()]
            self.assertEqual([backup], names)
        finally:
            iso.close()


if __name__ == "__main__":
    unittest.main()
