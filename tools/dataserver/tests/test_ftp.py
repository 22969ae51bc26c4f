import ftplib
import io
import os
import unittest

from harness import ServerTestCase

COMPANIES, BACKUPS, USERS, IMAGES = range(4)


class FtpRootsTest(ServerTestCase, unittest.TestCase):
    def connect(self, root):
        client = self.server.ftp(root)
        self.addCleanup(client.close)
        return client

    def test_each_port_serves_its_root(self):
        cases = [
            (COMPANIES, "/ZR00001", ("companies", "ZR00001")),
            (BACKUPS, "/00001", ("backups", "00001")),
            (USERS, "/PC07/anna", ("users", "PC07", "anna")),
            (IMAGES, "/", ("images",)),
        ]
        for root, folder, local in cases:
            with self.subTest(folder=folder):
                client = self.connect(root)
                client.cwd(folder)
                client.storbinary("STOR probe.bin", io.BytesIO(b"\x00\x01\xff"))
                with open(self.server.path(*local, "probe.bin"), "rb") as f:
                    self.assertEqual(b"\x00\x01\xff", f.read())
                client.quit()

    def test_backslash_paths_and_folders_made_where_the_client_expects_them(self):
        client = self.connect(COMPANIES)
        client.cwd("/ZR00004\\KundenLieferanten")
        self.assertEqual("/ZR00004/KundenLieferanten", client.pwd())
        client.cwd("/ZR00004\\Buchungen")
        self.assertTrue(os.path.isdir(self.server.path("companies", "ZR00004", "Buchungen")))
        for folder in ["/Fremd", "/ZR00004\\Sonstiges", "/ZR1", "/ZR00004/Buchungen/tief"]:
            with self.subTest(folder=folder):
                with self.assertRaises(ftplib.error_perm):
                    client.cwd(folder)
        images = self.connect(IMAGES)
        with self.assertRaises(ftplib.error_perm):
            images.cwd("/ZR00001")

    def test_names_never_leave_the_root(self):
        client = self.connect(USERS)
        client.cwd("/PC07/anna")
        commands = ["CWD ..", "CWD ../..", "CWD /..", "CWD \\..\\..", "SIZE ../x",
                    "DELE ..\\..\\state.json", "RNFR ../../state.json", "MKD ../../x"]
        for command in commands:
            with self.subTest(command=command):
                with self.assertRaises(ftplib.error_perm) as caught:
                    client.sendcmd(command)
                self.assertTrue(str(caught.exception).startswith("550"))
        with self.assertRaises(ftplib.error_perm):
            client.storbinary("STOR ../../../escape", io.BytesIO(b"x"))
        self.assertTrue(os.path.exists(self.server.path("state.json")))
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "escape")))
        self.assertEqual("/PC07/anna", client.pwd())

    def test_an_upload_short_of_its_announced_size_keeps_the_old_file(self):
        client = self.connect(COMPANIES)
        client.cwd("/ZR00001")
        client.storbinary("STOR zr45v2.vdr", io.BytesIO(b"old contents"))
        client.sendcmd("ALLO 1000")
        with self.assertRaises(ftplib.error_temp):
            client.storbinary("STOR zr45v2.vdr", io.BytesIO(b"new but cut"))
        self.assertEqual(["zr45v2.vdr"], os.listdir(self.server.path("companies", "ZR00001")))
        with open(self.server.path("companies", "ZR00001", "zr45v2.vdr"), "rb") as f:
            self.assertEqual(b"old contents", f.read())
        client.sendcmd("ALLO 11")
        client.storbinary("STOR zr45v2.vdr", io.BytesIO(b"new and all"))
        with open(self.server.path("companies", "ZR00001", "zr45v2.vdr"), "rb") as f:
            self.assertEqual(b"new and all", f.read())

    def test_appending_and_resuming_uploads_are_refused(self):
        client = self.connect(COMPANIES)
        client.cwd("/ZR00001")
        client.storbinary("STOR a.bin", io.BytesIO(b"abc"))
        with self.assertRaises(ftplib.error_perm):
            client.storbinary("APPE a.bin", io.BytesIO(b"def"))
        with self.assertRaises(ftplib.error_perm):
            client.storbinary("STOR a.bin", io.BytesIO(b"def"), rest=1)
        with open(self.server.path("companies", "ZR00001", "a.bin"), "rb") as f:
            self.assertEqual(b"abc", f.read())


class FtpAccountTest(ServerTestCase, unittest.TestCase):
    def prepare_data(self):
        os.makedirs(self.server.data_dir)
        with open(os.path.join(self.server.data_dir, "dataserver.ini"), "w") as f:
            f.write("[ftp]\nuser = kasse\npassword = anders\n")

    def test_account_comes_from_the_settings(self):
        client = self.server.ftp(COMPANIES, "kasse", "anders")
        client.quit()
        for user, password in [("ZR45client", "KmPr58"), ("kasse", "KmPr58")]:
            with self.subTest(user=user, password=password):
                with self.assertRaises(ftplib.error_perm):
                    self.server.ftp(COMPANIES, user, password)

    def test_login_without_tls_is_refused(self):
        client = ftplib.FTP(timeout=10)
        self.addCleanup(client.close)
        client.connect("127.0.0.1", self.server.info["ftp"][COMPANIES])
        with self.assertRaises(ftplib.error_perm):
            client.login("kasse", "anders")


if __name__ == "__main__":
    unittest.main()
