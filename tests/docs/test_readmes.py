"""The map of the code stays true: every source folder has a README.md, every
entry of a folder (file or sub-folder) is named in its README, and every
source file a README names exists.

A name counts when it stands in backticks: `file.h`, `sub/`, or a path ending
in it. A .cpp file is named with its header of the same stem (`ini.h` stands
for ini.cpp too). A sub-folder with a README of its own is named in its
parent's README and describes its own entries."""
import os
import re
import subprocess
import sys
import unittest

TOP = os.environ.get("VEK_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))

# The folders whose README maps their entries one by one.
FOLDERS = ["platform", "core", "situation", "documents", "documents/assistent",
           "operations", "api", "service", "desktop", "konfig", "synckonfig",
           "tests", "bench", "scripts", "install", "db"]

# Names a README may mention as a source file; each must exist somewhere.
SOURCE_EXT = re.compile(r"\.(h|cpp|py|mjs|sql|cmake)$")
BACKTICKED = re.compile(r"`([^`\s]+)`")


def tracked_files():
    out = subprocess.run(["git", "-C", TOP, "ls-files", "-co", "--exclude-standard"],
                         capture_output=True, text=True, check=True).stdout
    return [p for p in out.splitlines() if os.path.exists(os.path.join(TOP, p))]


def entries_of(folder, files):
    """The direct entries of folder: file names and sub-folder names + "/"."""
    found = set()
    prefix = folder + "/"
    for p in files:
        if not p.startswith(prefix):
            continue
        rest = p[len(prefix):]
        head, sep, _ = rest.partition("/")
        found.add(head + "/" if sep else head)
    found.discard("README.md")
    return found


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def named_in(text):
    """Every backticked token, and the last part of each path-like one."""
    names = set()
    for tok in BACKTICKED.findall(text):
        tok = tok.rstrip(",.;:")
        names.add(tok)
        if "/" in tok.rstrip("/"):
            last = tok.rstrip("/").rsplit("/", 1)[1]
            names.add(last + "/" if tok.endswith("/") else last)
    return names


def readmes():
    """(folder, text) of each mapped folder that has its README."""
    for folder in FOLDERS:
        readme = os.path.join(TOP, folder, "README.md")
        if os.path.isfile(readme):
            yield folder, read(readme)


class FolderReadmes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = tracked_files()
        cls.basenames = {os.path.basename(p) for p in cls.files}
        cls.paths = set(cls.files)

    def test_every_folder_has_a_readme(self):
        missing = [f for f in FOLDERS if not os.path.isfile(os.path.join(TOP, f, "README.md"))]
        self.assertEqual(missing, [], "folders without README.md")

    def test_every_entry_is_named(self):
        unnamed = []
        for folder, text in readmes():
            names = named_in(text)
            for entry in sorted(entries_of(folder, self.files)):
                if entry in names or entry.rstrip("/") in names:
                    continue
                stem, ext = os.path.splitext(entry)
                if ext == ".cpp" and stem + ".h" in names:
                    continue
                unnamed.append(f"{folder}/{entry}")
        self.assertEqual(unnamed, [], "entries their folder's README does not name")

    def test_every_named_source_file_exists(self):
        stale = []
        for folder, text in readmes():
            for tok in BACKTICKED.findall(text):
                tok = tok.rstrip(",.;:")
                if not SOURCE_EXT.search(tok) or any(c in tok for c in "*<>{}"):
                    continue
                if "/" in tok:
                    ok = (tok in self.paths or f"{folder}/{tok}" in self.paths
                          or any(p.endswith("/" + tok) for p in self.paths))
                else:
                    ok = tok in self.basenames
                if not ok:
                    stale.append(f"{folder}/README.md: {tok}")
        self.assertEqual(stale, [], "source files named in a README that do not exist")

    def test_the_check_sees_a_missing_name(self):
        # The rule itself: a folder entry not in backticks is not named.
        names = named_in("`a.h` holds it; b.h is only mentioned; `sub/` and `x/y/c.py`.")
        self.assertIn("a.h", names)
        self.assertNotIn("b.h", names)
        self.assertIn("sub/", names)
        self.assertIn("c.py", names)


if __name__ == "__main__":
    sys.exit(unittest.main())
