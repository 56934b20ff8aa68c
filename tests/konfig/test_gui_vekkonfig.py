"""vekkonfig as a new user meets it: the real program under Xvfb, over the
stand-in service manager on a private bus, driven with real X input through
xdotool (the window found by its caption, the controls where the
screenshots show them). A screenshot shows the window "VEK Konfiguration" with its
navigation and the installed services; a click and keyboard input choose pages
and start every service through "  Alle starten"."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VEK_SOURCE_DIR", ""), "tests", "support"))
from lineprocess import LineProcess  # noqa: E402
from xdesktop import XDesktop  # noqa: E402

BIN = os.environ.get("VEK_BINARY_DIR", "")
TOOLS = ["Xvfb", "xdotool", "import", "identify", "dbus-daemon"]


def wait_for(pred, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        value = pred()
        if value:
            return value
        time.sleep(0.1)
    return pred()


class VekkonfigUnderXvfb(unittest.TestCase):
    def setUp(self):
        missing = [t for t in TOOLS if not shutil.which(t)]
        if missing:
            self.fail("missing programs (scripts/setup installs them): " + ", ".join(missing))
        self.dir = tempfile.mkdtemp(prefix="vekkonfig-xvfb-")
        self.procs = []
        self.desk = XDesktop(1280, 800)
        self.addCleanup(self.desk.stop)
        self.display = self.desk.display
        bus = LineProcess(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                           "--address=unix:path=" + os.path.join(self.dir, "bus"),
                           "--print-address=1"])
        self.procs.append(bus.proc)
        self.address = bus.wait_line(lambda l: l.startswith("unix:"))
        srv = os.path.join(self.dir, "vek", "server")
        web = os.path.join(self.dir, "vek", "web")
        os.makedirs(srv)
        os.makedirs(web)
        with open(os.path.join(srv, "VEKServer.ini"), "w") as f:
            f.write("[Datenbank]\r\n")
        sleeping = ["/bin/sh", "-c", "exec sleep 100000", "--dir"]
        units = [{"name": "vekwebservice", "exec": sleeping + [web]},
                 {"name": "VEKSrv", "exec": sleeping + [srv]},
                 {"name": "vekguardian", "exec": ["/bin/sleep", "100000"]}]
        with open(os.path.join(self.dir, "units.json"), "w") as f:
            json.dump(units, f)
        self.record = os.path.join(self.dir, "calls.txt")
        standin = LineProcess([os.path.join(BIN, "tests", "systemd_standin"), "--bus", self.address,
                               "--units", os.path.join(self.dir, "units.json"),
                               "--record", self.record, "--watch-stdin"])
        self.procs.append(standin.proc)
        standin.wait_line(lambda l: l == "ready")
        self.env = dict(os.environ, DISPLAY=self.display, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        self.env.pop("QT_QPA_PLATFORM", None)
        tool = os.path.join(self.dir, "tool")
        os.makedirs(tool)
        self.tool = subprocess.Popen([os.path.join(BIN, "bin", "vekkonfig"), "--dir", tool],
                                     env=self.env)
        self.procs.append(self.tool)

    def tearDown(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=30).stdout.strip()

    def calls(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return f.read().splitlines()

    def jobs(self):
        return [l.rsplit(" ", 1)[0] for l in self.calls() if l.startswith(("StartUnit ", "StopUnit "))]

    def screenshot(self, name):
        path = os.path.join(os.environ.get("VEK_SCREENSHOT_DIR", self.dir), name)
        subprocess.run(["import", "-display", self.display, "-window", "root", path],
                       check=True, timeout=30)
        return path

    def test_window_services_and_keyboard(self):
        window = wait_for(lambda: self.xdotool("search", "--onlyvisible", "--name",
                                               "^VEK Konfiguration$"), 20)
        self.assertTrue(window, "no window captioned \"VEK Konfiguration\"")
        window = window.split()[0]
        # No window manager runs: focus the window directly; keys go in as
        # real input (XTEST) to the focused window.
        self.xdotool("windowfocus", "--sync", window)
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
