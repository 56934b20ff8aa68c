"""vekkonfig as a new user meets it: the real program under Xvfb, over the
stand-in service manager on a private bus, driven with real X input through
xdotool (the window found by its caption, the controls where the
screenshots show them). A screenshot shows the window "VEK Konfiguration" with its
navigation and the installed services; a click and keyboard input choose pages
and start every service through "  Alle starten"."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VEK_SOURCE_DIR", ""), "tests", "support"))
from toolunderxvfb import ToolUnderXvfb, wait_for  # noqa: E402


NAV_BACKUP = (80, 52 + 5 * 25 + 12)  # "Backup / Restore", last navigation entry
BUTTON_RESTORE = (390, 304)  # "Datenbank aus Backup wiederherstellen"


def family(root, extra=()):
    """The web service and the server installed below root (a VEKServer.ini
    without password), the guardian, and extra units."""
    srv = os.path.join(root, "vek", "server")
    web = os.path.join(root, "vek", "web")
    os.makedirs(srv)
    os.makedirs(web)
    with open(os.path.join(srv, "VEKServer.ini"), "w") as f:
        f.write("[Datenbank]\r\n")
    sleeping = ["/bin/sh", "-c", "exec sleep 100000", "--dir"]
    return [{"name": "vekwebservice", "exec": sleeping + [web]},
            {"name": "VEKSrv", "exec": sleeping + [srv]},
            {"name": "vekguardian", "exec": ["/bin/sleep", "100000"]}] + list(extra)


class VekkonfigUnderXvfb(ToolUnderXvfb):
    def setUp(self):
        super().setUp()
        self.start(family(self.dir))

    def test_window_services_and_keyboard(self):
        window = self.main_window()
        # The overview has asked the manager about the family's services.
        self.assertTrue(wait_for(lambda: any(l.startswith("LoadUnit vekwebservice.service")
                                             for l in self.calls())))
        time.sleep(1.5)
        shot = self.screenshot("vekkonfig-overview.png")
        size = subprocess.run(["identify", "-format", "%w %h %k", shot], capture_output=True,
                              text=True, check=True).stdout.split()
        self.assertEqual(size[:2], ["1280", "800"])
        self.assertGreater(int(size[2]), 50, "the screenshot is nearly one colour")

        # A click on the navigation's last entry ("Backup / Restore", 25
        # pixels an entry below the 52 pixel header) docks its page ...
        self.click(window, *NAV_BACKUP)
        time.sleep(0.8)
        self.screenshot("vekkonfig-backup.png")
        # ... and the navigation, which has the keyboard focus now, goes back
        # to "Übersicht" with Home.
        self.xdotool("key", "Home")
        time.sleep(0.8)
        self.screenshot("vekkonfig-home.png")
        # "  Alle starten" of the overview (where the first screenshot shows it).
        self.assertEqual(self.jobs(), [])
        self.xdotool("mousemove", "--window", window, "282", "261", "click", "1")
        self.assertTrue(wait_for(lambda: self.jobs() == [
            "StartUnit VEKSrv.service", "StartUnit vekwebservice.service",
            "StartUnit vekguardian.service"], 10), self.jobs())
        time.sleep(1.5)
        self.screenshot("vekkonfig-started.png")


class HangingManagerUnderXvfb(ToolUnderXvfb):
    """The manager never answers about one service the tool asks for at its
    start; the window comes up and answers the user, and Qt's own dialogs on
    the way speak German: the restore's file dialog accepts with Alt+Ö
    ("&Öffnen"), its question takes J for "&Ja" and ignores Y."""

    def setUp(self):
        super().setUp()
        self.start(family(self.dir, [{"name": "vekbmaservice", "exec": ["/bin/sleep", "100000"],
                                      "hang": True}]))

    def dialog(self, known, timeout=15):
        """The id of a visible window not in known (a dialog of the tool)."""
        def new():
            found = [w for w in self.xdotool("search", "--onlyvisible", "--name", "").split()
                     if w not in known]
            return found[0] if found else None
        return wait_for(new, timeout)

    def test_window_answers_and_dialogs_are_german(self):
        window = self.main_window()
        self.assertTrue(wait_for(lambda: "LoadUnit vekbmaservice.service" in self.calls(), 20),
                        "the tool did not ask about the hanging service")
        known = set(self.xdotool("search", "--onlyvisible", "--name", "").split())
        # The D-Bus default would keep the window from the clicks for 25 s;
        # the bounds below are generous guards only.
        self.click(window, *NAV_BACKUP)
        time.sleep(0.5)
        self.click(window, *BUTTON_RESTORE)
        files = self.dialog(known)
        self.assertTrue(files, "no file dialog within 15 s")
        self.assertIn("Datensicherung wiederherstellen",
                      self.xdotool("getwindowname", files))
        backup = os.path.join(self.dir, "sicherung.sql")
        with open(backup, "w") as f:
            f.write("SELECT 1;\n")
        self.xdotool("windowfocus", "--sync", files)
        time.sleep(0.5)
        self.xdotool("type", "--delay", "20", backup)
        time.sleep(0.3)
        # Escape closes the name's completion list, Alt+Ö then opens.
        self.xdotool("key", "Escape")
        time.sleep(0.5)
        self.screenshot("vekkonfig-restore-file.png")
        self.assertIn(files, self.xdotool("search", "--onlyvisible", "--name", "").split())
        self.xdotool("key", "alt+odiaeresis")
        self.assertTrue(wait_for(lambda: files not in self.xdotool("search", "--onlyvisible",
                                                                   "--name", "").split(), 10),
                        "Alt+Ö did not open the file (no \"&Öffnen\")")
        question = self.dialog(known)
        self.assertTrue(question, "no question after the file")
        self.xdotool("windowfocus", "--sync", question)
        time.sleep(0.5)
        self.screenshot("vekkonfig-restore-question.png")
        # Y is no button of the German question: it stays.
        self.xdotool("key", "y")
        time.sleep(1.0)
        shown = self.xdotool("search", "--onlyvisible", "--name", "").split()
        self.assertIn(question, shown, "Y answered the question (English \"&Yes\")")
        # J is "&Ja": the restore goes on to its next message.
        self.xdotool("key", "j")
        answer = self.dialog(known | {question})
        self.assertTrue(answer, "J did not answer the question")
        time.sleep(0.5)
        self.screenshot("vekkonfig-restore-answer.png")


if __name__ == "__main__":
    unittest.main()
