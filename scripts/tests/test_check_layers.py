"""Tests of check_layers.py on small fake trees."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
CHECKER = HERE.parent / "check_layers.py"

# Three folders: the engine folder links the platform folder privately, the
# program folder links the engine folder and includes its front door.
BASE_MAP = """\
folder platform/base
folder engine/core
folder app/high
folder app/empty
target zr_platform_base platform/base
source zr_platform_base platform/base/Base.cpp
target zr_engine_core engine/core
source zr_engine_core engine/core/Core.cpp
link zr_engine_core zr_platform_base
target zr_engine_core_tests engine/core
source zr_engine_core_tests engine/core/tests/CoreTest.cpp
link zr_engine_core_tests zr_engine_core
target zr_app_high app/high
source zr_app_high app/high/High.cpp
link zr_app_high zr_engine_core
frontdoor zr_engine_core engine/core/Core.h
"""

BASE_FILES = {
    "platform/base/Base.h": "#pragma once\n",
    "platform/base/Base.cpp": '#include "platform/base/Base.h"\n',
    "engine/core/Core.h": "#pragma once\n#include <string>\n",
    "engine/core/Inner.h": "#pragma once\n",
    "engine/core/Core.cpp": '#include "engine/core/Core.h"\n#include "engine/core/Inner.h"\n'
    '#include "platform/base/Base.h"\n',
    "engine/core/tests/Support.h": "#pragma once\n",
    "engine/core/tests/CoreTest.cpp": '#include "engine/core/Core.h"\n#include "engine/core/tests/Support.h"\n',
    "app/high/High.cpp": '#include "engine/core/Core.h"\n',
}


def run_checker(root, map_path):
    result = subprocess.run([sys.executable, str(CHECKER), str(root), str(map_path)],
                            capture_output=True, text=True, check=False)
    return result.returncode, result.stdout


def check(extra_files, extra_map=""):
    with tempfile.TemporaryDirectory() as directory:
        root = Path(directory)
        for path, text in {**BASE_FILES, **extra_files}.items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text)
        (root / "layers.txt").write_text(BASE_MAP + extra_map)
        return run_checker(root, root / "layers.txt")


class CheckedInFixture(unittest.TestCase):
    def test_upward_include_fails_naming_file_and_line(self):
        fixture = HERE / "layers_fixture"
        code, output = run_checker(fixture, fixture / "layers.txt")
        self.assertEqual(code, 1, output)
        self.assertEqual(output.splitlines()[0], "platform/low/Low.cpp:3: platform/low includes app/high (upward)")
        self.assertEqual(len(output.splitlines()), 2, output)


class Rules(unittest.TestCase):
    # (case, files added or replaced, map lines added, the fault expected or None)
    CASES = [
        ("clean tree", {}, "", None),
        ("include of a later folder",
         {"platform/base/Base.cpp": '#include "platform/base/Base.h"\n#include "engine/core/Core.h"\n'}, "",
         "platform/base/Base.cpp:2: platform/base includes engine/core (upward)"),
        ("private dependency of a linked folder",
         {"app/high/High.cpp": '#include "engine/core/Core.h"\n\n#include "platform/base/Base.h"\n'}, "",
         "app/high/High.cpp:3: app/high includes platform/base (not declared)"),
        ("public dependency of a linked folder",
         {"app/high/High.cpp": '#include "engine/core/Core.h"\n#include "platform/base/Base.h"\n'},
         "public zr_engine_core zr_platform_base\n", None),
        ("Qt without a Qt target", {"engine/core/Core.cpp": "#include <QLabel>\n"}, "",
         "engine/core/Core.cpp:1: engine/core includes Qt header <QLabel> without linking Qt"),
        ("Qt with a Qt target", {"engine/core/Core.cpp": "#include <QLabel>\n"},
         "link zr_engine_core Qt6::Widgets\n", None),
        ("test header in library code", {"engine/core/Core.cpp": '#include "engine/core/tests/Support.h"\n'}, "",
         "engine/core/Core.cpp:1: engine/core includes test header engine/core/tests/Support.h in library code"),
        ("engine header behind the front door", {"app/high/High.cpp": '#include "engine/core/Inner.h"\n'}, "",
         "app/high/High.cpp:1: app/high includes engine/core/Inner.h behind the engine's front door"),
        ("front-door header including a private dependency",
         {"engine/core/Core.h": '#pragma once\n#include "platform/base/Base.h"\n'}, "",
         "engine/core/Core.h:2: front-door header includes platform/base, linked privately by zr_engine_core"),
        ("include without its layer", {"engine/core/Core.cpp": '#include "Core.h"\n'}, "",
         'engine/core/Core.cpp:1: include "Core.h" does not name its layer'),
        ("folder outside the layer list", {"engine/core/Core.cpp": '#include "engine/other/Other.h"\n'}, "",
         "engine/core/Core.cpp:1: engine/core includes engine/other/Other.h of no folder in the layer list"),
        ("source no target compiles", {"app/empty/Lost.h": "#pragma once\n"}, "",
         "app/empty/Lost.h:1: no target of app/empty compiles this directory"),
        ("link to a later folder", {}, "link zr_platform_base zr_app_high\n",
         "platform/base/CMakeLists.txt: zr_platform_base links zr_app_high of app/high (upward)"),
        ("test program using a later folder it links",
         {"app/high/High.h": "#pragma once\n",
          "engine/core/tests/CoreTest.cpp": '#include "engine/core/Core.h"\n#include "app/high/High.h"\n'},
         "link zr_engine_core_tests zr_app_high\n", None),
        ("test program including a later folder it does not link",
         {"app/high/High.h": "#pragma once\n",
          "engine/core/tests/CoreTest.cpp": '#include "engine/core/Core.h"\n#include "app/high/High.h"\n'}, "",
         "engine/core/tests/CoreTest.cpp:2: engine/core includes app/high (upward)"),
    ]

    def test_cases(self):
        for case, files, extra_map, fault in self.CASES:
            with self.subTest(case):
                code, output = check(files, extra_map)
                if fault is None:
                    self.assertEqual(code, 0, output)
                    self.assertIn("no fault", output)
                else:
                    self.assertEqual(code, 1, output)
                    self.assertEqual(output.splitlines(), [fault, "layers: 1 fault(s)"])


if __name__ == "__main__":
    unittest.main()
