"""The INI entries run.sh reads and writes keep the program's file format."""
import json
import os
import socket
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "zr45ini.py")
SECTION = socket.gethostname() + "ZR45Server"


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], check=True, capture_output=True,
                          text=True).stdout


class Zr45IniTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.ini = os.path.join(self.folder.name, "ZR45.INI")
        self.ready = os.path.join(self.folder.name, "ready.json")
        with open(self.ready, "w", encoding="utf-8") as f:
            json.dump({"host": "127.0.0.1", "http": 40100, "ftp": [40101, 40102, 40103, 40104],
                       "certificate": "/d/tls/server.crt", "pid": 1}, f)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, text):
        with open(self.ini, "wb") as f:
            f.write(text.encode("cp1252"))

    def read(self):
        with open(self.ini, "rb") as f:
            return f.read().decode("cp1252")

    def test_no_file_names_no_server(self):
        self.assertEqual(run("server", self.ini).split(), ["-", "8030"])

    def test_server_and_port_are_found_regardless_of_case(self):
        self.write("[PORTS]\r\nhttp=9000\r\n[%s]\r\nip=10.0.0.5\r\n" % SECTION.upper())
        self.assertEqual(run("server", self.ini).split(), ["10.0.0.5", "9000"])

    def test_standin_updates_in_place_and_keeps_every_other_line(self):
        self.write("; Kommentar\r\n[ports]\r\nHTTP=1\r\nFtp3=3\r\n\r\n[1]\r\n"
                   "Datenbankmodus=1\r\nBackupPath=C:\\Sicherung Müller\r\n")
        run("standin", self.ini, self.ready)
        text = self.read()
        self.assertEqual(text.split("\r\n"), [
            "; Kommentar", "[ports]", "HTTP=40100", "Ftp3=40103", "Ftp1=40101", "Ftp2=40102",
            "Ftp4=40104", "", "[1]", "Datenbankmodus=1", "BackupPath=C:\\Sicherung Müller",
            "", "[%s]" % SECTION, "IP=127.0.0.1", "Zertifikat=/d/tls/server.crt", ""])
        self.assertNotIn("\n", text.replace("\r\n", ""))
        self.assertEqual(run("server", self.ini).split(), ["127.0.0.1", "40100"])


if __name__ == "__main__":
    unittest.main()
