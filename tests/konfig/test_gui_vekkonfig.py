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


class VekkonfigUnderXvfb(ToolUnderXvfb):
    def setUp(self):
        super().setUp()
        srv = os.path.join(self.dir, "vek", "server")
        web = os.path.join(self.dir, "vek", "web")
        os.makedirs(srv)
        os.makedirs(web)
        with open(os.path.join(srv, "VEKServer.ini"), "w") as f:
            f.write("[Datenbank]\r\n")
        sleeping = ["/bin/sh", "-c", "exec sleep 100000", "--dir"]
        self.start([{"name": "vekwebservice", "exec": sleeping + [web]},
                    {"name": "VEKSrv", "exec": sleeping + [srv]},
                    {"name": "vekguardian", "exec": ["/bin/sleep", "100000"]}])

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
        self.xdotool("mousemove", "--window", window, "80", str(52 + 5 * 25 + 12), "click", "1")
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


if __name__ == "__main__":
    unittest.main()
