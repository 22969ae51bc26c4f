"""The template company run.sh seeds: the starter set, the bank directory
from the Bundesbank's list, and a template that holds files left alone."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "vorlage.py")
STARTER = os.path.join(HERE, "..", "..", "tools", "dataserver", "vorlage")
NAMES = ["IBK.txt", "IL.txt", "ITXT.txt", "IVA.txt", "IZA.txt", "SPRACHE.txt", "gdpdu-01-08-2002.dtd"]
# Fields each line of a reference file must have at least.
FIELDS = {"IBK.txt": 3, "IL.txt": 7, "ITXT.txt": 8, "IVA.txt": 8, "IZA.txt": 24, "SPRACHE.txt": 8}


def loader_fields(line):
    """The fields the data layer's loader reads: a final ";" ends the line."""
    return line.split(";")[:-1] if line.endswith(";") else line.split(";")


def record(code, mark, name, bic):
    return (code + mark + name.ljust(58) + "10591" + "Berlin".ljust(35) + "Kurz".ljust(27) + "20100"
            + bic.ljust(11) + "09011380U000000000")


class VorlageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.state = self.folder.name
        self.template = os.path.join(self.state, "companies", "ZR99999")

    def tearDown(self):
        self.folder.cleanup()

    def run_script(self, *extra):
        subprocess.run([sys.executable, SCRIPT, self.state, *extra], check=True)

    def read(self, name):
        with open(os.path.join(self.template, name), "rb") as f:
            return f.read()

    def test_starter_set_is_complete_and_every_line_has_its_fields(self):
        for name in FIELDS:
            with open(os.path.join(STARTER, name), "rb") as f:
                lines = [l for l in f.read().decode("cp1252").splitlines() if ";" in l]
            self.assertTrue(lines, name)
            for line in lines:
                self.assertGreaterEqual(len(loader_fields(line)), FIELDS[name], f"{name}: {line}")

    def test_empty_template_gets_the_starter_set(self):
        self.run_script(os.path.join(self.state, "no-such-list.txt"))
        self.assertEqual(sorted(os.listdir(self.template)), sorted(NAMES))
        for name in NAMES:
            with open(os.path.join(STARTER, name), "rb") as f:
                self.assertEqual(self.read(name), f.read(), name)

    def test_bank_list_gives_the_main_offices_with_their_bic(self):
        bank_list = os.path.join(self.state, "blz.txt")
        with open(bank_list, "wb") as f:
            f.write("\r\n".join([record("10000000", "1", "Bundesbank", "MARKDEF1100"),
                                 record("10000000", "2", "Bundesbank Filiale", "MARKDEF1100"),
                                 record("37050198", "1", "Sparkasse KölnBonn; Hauptstelle", "COLSDE33XXX"),
                                 record("10050005", "1", "Landesbank Berlin - E 1 -", ""),
                                 "kurz"]).encode("latin-1"))
        self.run_script(bank_list)
        lines = self.read("IBK.txt").decode("cp1252").splitlines()
        self.assertEqual(lines, ["10000000;Bundesbank;MARKDEF1100",
                                 "37050198;Sparkasse KölnBonn, Hauptstelle;COLSDE33XXX",
                                 "10050005;Landesbank Berlin - E 1 -;;"])
        self.assertEqual([loader_fields(line) for line in lines][2], ["10050005", "Landesbank Berlin - E 1 -", ""])

    def test_template_with_files_is_left_alone(self):
        os.makedirs(self.template)
        with open(os.path.join(self.template, "IL.txt"), "wb") as f:
            f.write(b"D;Eigene;0;Euro;EUR;;0049\r\n")
        self.run_script()
        self.assertEqual(os.listdir(self.template), ["IL.txt"])
        self.assertEqual(self.read("IL.txt"), b"D;Eigene;0;Euro;EUR;;0049\r\n")


if __name__ == "__main__":
    unittest.main()
