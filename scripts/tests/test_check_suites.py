"""Tests of check_suites.py against a fake test executable."""

import os
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKER = Path(__file__).resolve().parent.parent / "check_suites.py"

LISTING = """Running main() from gtest_main.cc
Plain.
  First
  Second
Files/Modes.  # TypeParam = int
  Open/0  # GetParam() = 0
Typed/0.  # TypeParam = int
  Works
"""


def run(registered):
    with tempfile.TemporaryDirectory() as directory:
        fake = Path(directory) / "fake_tests"
        fake.write_text("#!/bin/sh\ncat <<'END'\n" + LISTING + "END\n")
        fake.chmod(fake.stat().st_mode | stat.S_IXUSR)
        result = subprocess.run([sys.executable, str(CHECKER), str(fake), *registered],
                                capture_output=True, text=True, check=False, env=os.environ)
        return result.returncode, result.stdout.splitlines()


class CheckSuites(unittest.TestCase):
    def test_every_suite_registered(self):
        self.assertEqual(run(["Plain", "Modes", "Typed"]), (0, []))

    def test_unregistered_suites_are_named(self):
        self.assertEqual(run(["Plain"]), (1, ["suite Modes is not registered", "suite Typed is not registered"]))


if __name__ == "__main__":
    unittest.main()
