#!/usr/bin/env python3
"""The docs check on small checkouts of its own: each case plants one fault
(or none) in README.md and docs/, and the check must name it or pass."""
import io
import runpy
import types
import tempfile
import unittest
from contextlib import redirect_stdout
from pathlib import Path

# check-docs.py is a script, not an importable name: its functions, run from its file.
check_docs = types.SimpleNamespace(**runpy.run_path(str(Path(__file__).with_name("check-docs.py"))))

GUIDE = """# The guide

## The `.bxr` files (tapes, *kept*)

## Keys: Up, Down & Esc

## Übung 2

See [above](#keys-up-down--esc) and ![a shot](shot.png).
"""

# (name, README.md, the problem printed, or None when the check passes)
CASES = [
    ("links, anchors and images that hold",
     "[guide](docs/guide.md), [tapes](docs/guide.md#the-bxr-files-tapes-kept), "
     "[accents](docs/guide.md#übung-2), [site](https://example.org/#x), [folder](docs/)\n", None),
    ("a file that is not there", "[gone](docs/gone.md)\n", "README.md:1: docs/gone.md: no file docs/gone.md"),
    ("an anchor no heading makes", "# Title\n\n[keys](docs/guide.md#keys)\n",
     "README.md:3: docs/guide.md#keys: no heading of guide.md makes #keys"),
    ("an anchor of the file itself", "# Title\n\n## Two words\n\n[up](#two-words) [down](#three)\n",
     "README.md:5: #three: no heading of README.md makes #three"),
    ("an image that is not there", "![shot](docs/missing.png)\n", "README.md:1: docs/missing.png: no file"),
    ("links in code are not links", "`[a](nowhere.md)`\n\n```\n[b](nowhere.md)\n## Title\n## Title\n```\n", None),
    ("a heading written twice", "# Title\n\n## Tests\n\ntext\n\n## Tests\n",
     'README.md:7: the heading "Tests" again (first on line 3)'),
]


class CheckDocs(unittest.TestCase):
    def test_cases(self):
        for name, readme, problem in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                (root / "docs").mkdir()
                (root / "docs" / "guide.md").write_text(GUIDE, encoding="utf-8")
                (root / "docs" / "shot.png").write_bytes(b"")
                (root / "README.md").write_text(readme, encoding="utf-8")
                printed = io.StringIO()
                with redirect_stdout(printed):
                    status = check_docs.main([str(root)])
                if problem is None:
                    self.assertEqual(status, 0, printed.getvalue())
                else:
                    self.assertEqual(status, 1, printed.getvalue())
                    self.assertTrue(printed.getvalue().startswith(problem), printed.getvalue())


if __name__ == "__main__":
    unittest.main()
