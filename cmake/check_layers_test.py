#!/usr/bin/env python3
"""The layer check on small trees: what it must refuse and what it must let through."""
import pathlib
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_layers  # noqa: E402


def tree(test, cmake, files):
    root = pathlib.Path(tempfile.mkdtemp(prefix="zq-layers-"))
    test.addCleanup(shutil.rmtree, root, True)
    (root / "CMakeLists.txt").write_text(cmake)
    for name, text in files.items():
        path = root / "src" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


BASE = "zq_library(low)\nzq_library(high DEPENDS low)\n"


class CheckLayers(unittest.TestCase):
    def test_declared_includes_pass(self):
        root = tree(self, BASE, {"low/a.h": "#include <vector>\n", "high/b.cpp": '#include "low/a.h"\n#include "high/b.h"\n',
                           "high/main.cpp": '#include "anything/else.h"\n'})
        self.assertEqual(check_layers.check(root), [])

    def test_faults_are_reported(self):
        cases = {
            "undeclared folder": (BASE, {"low/a.cpp": '#include "high/b.h"\n', "high/b.h": '#include "low/a.h"\n'},
                                  'does not depend on high'),
            "cycle": ("zq_library(low DEPENDS high)\nzq_library(high DEPENDS low)\n",
                      {"low/a.cpp": '#include "high/b.h"\n', "high/b.h": '#include "low/a.h"\n'}, "form a cycle"),
            "unused dependency": (BASE, {"low/a.h": "", "high/b.h": ""}, "includes nothing of it"),
            "undeclared package": (BASE, {"low/a.cpp": "#include <sodium.h>\n", "high/b.h": '#include "low/a.h"\n'},
                                   "PkgConfig::SODIUM"),
            "undeclared folder library": (BASE, {"low/a.h": "", "high/b.h": '#include "low/a.h"\n', "extra/c.cpp": ""},
                                          "src/extra/ has no zq_library"),
        }
        for label, (cmake, files, expected) in cases.items():
            with self.subTest(label):
                faults = check_layers.check(tree(self, cmake, files))
                self.assertTrue(any(expected in fault for fault in faults), faults)


if __name__ == "__main__":
    unittest.main()
