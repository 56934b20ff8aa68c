"""VEKsync_Konfig as a new user meets it: the real program under Xvfb (real X
input through xdotool, pictures through ImageMagick).

- On a copy of the default installation whose vekweb.ini points at a demo
  database: the window "VEKsync Konfiguration" shows the start page
  "Konfiguration VEKsync" with its two switches; a click on the master-data
  switch writes StammDatenSync=1 into vekweb.ini and leaves Aktiv=0.
- Without a database: the program logs in with the defaults of section
  Database (seen by a stand-in server that refuses the login), shows the
  message, and ends with a failure status once the message is closed; also
  with no vekweb.ini at all."""

import os
import re
import subprocess
import sys
import tempfile
import shutil
import time
import unittest
import json

SUPPORT = os.path.join(os.environ.get("VEK_SOURCE_DIR", ""), "tests", "support")
sys.path.insert(0, SUPPORT)
from lineprocess import LineProcess, stop_processes  # noqa: E402
from vekweb_run import RunFolder, TestDatabase, SOURCE_DIR, BINARY_DIR  # noqa: E402
from xdesktop import XDesktop  # noqa: E402

TOOL = os.path.join(BINARY_DIR, "bin", "VEKsync_Konfig")
STANDIN = os.path.join(SOURCE_DIR, "tests", "peers", "mariadb_login_standin.py")
TITLE = "^VEKsync Konfiguration$"
FIELD = (320, 41)  # the text field of "Felder bearbeiten", from its upper left corner


def ini_value(path, section, key):
    """The value of key in section (first match, without letter case), None when missing."""
    current = None
    with open(path, encoding="utf-8-sig") as f:
        for line in f.read().splitlines():
            m = re.match(r"^\[(.*)\]\s*$", line)
            if m:
                current = m.group(1).lower()
            elif current == section.lower() and "=" in line and not line.startswith(";"):
                k, v = line.split("=", 1)
                if k.strip().lower() == key.lower():
                    return v.strip()
    return None


def read(path):
    with open(path, "rb") as f:
        return f.read()


def colours(path):
    out = subprocess.run(["identify", "-format", "%w %h %k", path], capture_output=True, text=True,
                         check=True).stdout.split()
    return int(out[0]), int(out[1]), int(out[2])


class VeksyncKonfigUnderXvfb(unittest.TestCase):
    def setUp(self):
        self.desk = XDesktop(1280, 900)
        self.procs = []
        self.shots = os.environ.get("VEK_SCREENSHOT_DIR") or tempfile.mkdtemp(prefix="veksync-shots-")

    def tearDown(self):
        stop_processes(self.procs)
        self.desk.stop()

    def start_tool(self, folder):
        proc = subprocess.Popen([TOOL, "--dir", folder], env=self.desk.env(LC_ALL="de_DE.UTF-8"),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def test_start_page_on_the_demo_database(self):
        db = TestDatabase(demo=True)
        self.addCleanup(db.drop)
        folder = RunFolder(db)
        self.addCleanup(folder.remove)
        ini = os.path.join(folder.path, "vekweb.ini")
        self.assertEqual(ini_value(ini, "API", "Aktiv"), "0")
        self.assertEqual(ini_value(ini, "API", "StammDatenSync"), "0")
        tool = self.start_tool(folder.path)
        window = self.desk.wait_window(TITLE)
        self.desk.xdotool("windowfocus", "--sync", window)
        time.sleep(1.0)
        self.assertIsNone(tool.poll(), "the program ended on the demo database")
        self.assertEqual(self.desk.visible_windows(TITLE), [window], "a message stands in front of the window")
        shot = os.path.join(self.shots, "veksync-start.png")
        self.desk.screenshot(window, shot)
        w, h, n = colours(shot)
        self.assertGreater(n, 50, "the screenshot is nearly one colour")
        x, y, _, _ = self.desk.geometry(window)

        # The master-data switch, where the screenshot shows it.
        before = read(ini)
        self.desk.click(x + 50, y + 300)
        deadline = time.time() + 5
        while time.time() < deadline and ini_value(ini, "API", "StammDatenSync") != "1":
            time.sleep(0.1)
        self.assertEqual(ini_value(ini, "API", "StammDatenSync"), "1")
        self.assertEqual(ini_value(ini, "API", "Aktiv"), "0")
        after = read(ini)
        self.assertEqual(after.replace(b"StammDatenSync=1", b"StammDatenSync=0"), before,
                         "more than the one key changed")
        self.desk.screenshot(window, os.path.join(self.shots, "veksync-start-switched.png"))

        # The exchange page (a picture to look at), then the master-data page:
        # " Objekte" releases three tables of the demo database.
        self.desk.click(x + 230, y + 55)
        time.sleep(0.5)
        self.desk.screenshot(window, os.path.join(self.shots, "veksync-einsatz.png"))
        self.desk.click(x + 363, y + 55)
        time.sleep(0.5)
        self.desk.click(x + 860, y + 291)
        sync = os.path.join(folder.path, "stammdatensync.ini")
        deadline = time.time() + 5
        while time.time() < deadline and ini_value(sync, "OBJEKTAUFGABEN", "Felder") is None:
            time.sleep(0.1)
        sections = re.findall(r"^\[(.*)\]", read(sync).decode(), re.M)
        # after the three tables the installation's sample releases
        self.assertEqual(sections, ["STICHWORTE", "EINSATZMITTEL", "STRASSEN",
                                    "OBJEKTE", "OBJEKT_KONTAKTE", "OBJEKTAUFGABEN"])
        felder = ini_value(sync, "OBJEKTE", "Felder")
        self.assertTrue(felder.startswith("ID,"), felder)
        self.desk.screenshot(window, os.path.join(self.shots, "veksync-stammdaten.png"))
        # A double click on the first entry (the sample's STICHWORTE) opens
        # "Felder bearbeiten"; Escape cancels it and leaves the list as it was.
        first = ini_value(sync, "STICHWORTE", "Felder")
        self.assertTrue(first.startswith("ID,"), first)
        self.desk.xdotool("mousemove", "--sync", x + 100, y + 258)
        self.desk.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        box = self.desk.wait_window("^Felder bearbeiten$", 5)
        time.sleep(0.3)
        self.desk.screenshot("root", os.path.join(self.shots, "veksync-felder.png"))
        self.desk.xdotool("windowfocus", "--sync", box)
        self.desk.key("Escape")
        deadline = time.time() + 5
        while time.time() < deadline and self.desk.visible_windows("^Felder bearbeiten$"):
            time.sleep(0.1)
        self.assertEqual(self.desk.visible_windows("^Felder bearbeiten$"), [])
        self.assertEqual(ini_value(sync, "STICHWORTE", "Felder"), first)
        self.assertEqual(ini_value(sync, "OBJEKTE", "Felder"), felder)
        self.assertIsNone(tool.poll())

        # Qt's context menu of the field speaks German: A is "&Ausschneiden"
        # (no entry of the English menu); the emptied field is then saved.
        self.desk.xdotool("mousemove", "--sync", x + 100, y + 258)
        self.desk.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        box = self.desk.wait_window("^Felder bearbeiten$", 5)
        self.desk.xdotool("windowfocus", "--sync", box)
        time.sleep(0.3)
        self.desk.key("ctrl+a")
        bx, by, bw, bh = self.desk.geometry(box)
        menu = self.desk.new_window_after(lambda: self.desk.xdotool(
            "mousemove", "--sync", bx + FIELD[0], by + FIELD[1], "click", "3"))
        time.sleep(0.3)
        self.desk.screenshot("root", os.path.join(self.shots, "veksync-felder-menu.png"))
        self.desk.key("a")
        deadline = time.time() + 5
        while time.time() < deadline and menu in self.desk.visible_windows():
            time.sleep(0.1)
        self.desk.xdotool("windowfocus", "--sync", box)
        self.desk.key("Return")
        deadline = time.time() + 5
        while time.time() < deadline and ini_value(sync, "STICHWORTE", "Felder") != "":
            time.sleep(0.1)
        self.assertEqual(ini_value(sync, "STICHWORTE", "Felder"), "", "A did not cut the field's text")
        self.assertEqual(ini_value(sync, "OBJEKTE", "Felder"), felder)

    def test_without_a_database_the_program_ends(self):
        standin = LineProcess([sys.executable, STANDIN])
        self.procs.append(standin.proc)
        port = standin.wait_line(lambda l: l.startswith("LISTEN ")).split()[1]
        for case in ("only the port", "no vekweb.ini"):
            with self.subTest(case):
                folder = tempfile.mkdtemp(prefix="veksync-nodb-")
                self.addCleanup(shutil.rmtree, folder, True)
                if case == "only the port":
                    with open(os.path.join(folder, "vekweb.ini"), "w", newline="") as f:
                        f.write("[Database]\r\nPort=%s\r\n" % port)
                seen = len(standin.snapshot())
                tool = self.start_tool(folder)
                main = self.desk.wait_window(TITLE)
                end = time.monotonic() + 20
                message = None
                while message is None and time.monotonic() < end:
                    others = [w for w in self.desk.visible_windows(TITLE) if w != main]
                    message = others[0] if others else None
                    time.sleep(0.1)
                self.assertIsNotNone(message, "no message came up")
                time.sleep(0.5)
                self.desk.screenshot("root", os.path.join(
                    self.shots, "veksync-nodb-%s.png" % case.replace(" ", "-").replace(".", "")))
                if case == "only the port":
                    login = json.loads(standin.wait_line(lambda l: l.startswith("LOGIN "), start=seen)[6:])
                    self.assertEqual(login, {"user": "root", "database": "VEKdb", "password": False,
                                             "peer": "127.0.0.1"})
                self.assertIsNone(tool.poll(), "the program ended before the message was closed")
                # Its button "OK" stands at the lower right corner.
                mx, my, mw, mh = self.desk.geometry(message)
                closed = time.monotonic()
                self.desk.click(mx + mw - 45, my + mh - 25, pause=0)
                code = tool.wait(10)
                self.assertGreaterEqual(time.monotonic() - closed, 0.4, "ended before the 500 ms")
                self.assertEqual(code, 1)
                self.assertFalse(os.path.exists(os.path.join(folder, "vekweb.ini")) and
                                 case == "no vekweb.ini")


if __name__ == "__main__":
    unittest.main()
