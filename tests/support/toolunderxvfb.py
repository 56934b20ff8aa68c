"""The desktop tool tests' scaffolding: a private session bus with the
stand-in service manager on it (its units from a list, its calls recorded),
an Xvfb desktop, the real vekkonfig started on it, and what the tests ask of
them (xdotool, screenshots of the root window, the recorded calls)."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lineprocess import LineProcess, stop_processes  # noqa: E402
from xdesktop import XDesktop  # noqa: E402

BIN = os.environ.get("VEK_BINARY_DIR", "")
TOOLS = ["Xvfb", "xdotool", "import", "identify", "dbus-daemon", "xmodmap"]


def wait_for(pred, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        value = pred()
        if value:
            return value
        time.sleep(0.1)
    return pred()


class ToolUnderXvfb(unittest.TestCase):
    """setUp of a test calls start(units): the bus, the stand-in manager with
    those units and vekkonfig on a 1280x800 desktop."""

    prefix = "vekkonfig-xvfb-"

    def setUp(self):
        missing = [t for t in TOOLS if not shutil.which(t)]
        if missing:
            self.fail("missing programs (scripts/setup installs them): " + ", ".join(missing))
        self.dir = tempfile.mkdtemp(prefix=self.prefix)
        self.procs = []
        self.addCleanup(self.stop_all)

    def start(self, units):
        self.desk = XDesktop(1280, 800)
        self.addCleanup(self.desk.stop)
        self.display = self.desk.display
        bus = LineProcess(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                           "--address=unix:path=" + os.path.join(self.dir, "bus"),
                           "--print-address=1"])
        self.procs.append(bus.proc)
        address = bus.wait_line(lambda l: l.startswith("unix:"))
        with open(os.path.join(self.dir, "units.json"), "w") as f:
            json.dump(units, f)
        self.record = os.path.join(self.dir, "calls.txt")
        # A unit with "hang": true gets no answer to any call about it.
        hanging = [arg for u in units if u.get("hang") for arg in ("--hang", u["name"])]
        standin = LineProcess([os.path.join(BIN, "tests", "systemd_standin"), "--bus", address,
                               "--units", os.path.join(self.dir, "units.json"),
                               "--record", self.record, "--watch-stdin"] + hanging)
        self.procs.append(standin.proc)
        standin.wait_line(lambda l: l == "ready")
        self.env = self.desk.env(DBUS_SYSTEM_BUS_ADDRESS=address)
        tool = os.path.join(self.dir, "tool")
        os.makedirs(tool)
        self.tool = subprocess.Popen([os.path.join(BIN, "bin", "vekkonfig"), "--dir", tool],
                                     env=self.env)
        self.procs.append(self.tool)

    def stop_all(self):
        stop_processes(self.procs)
        shutil.rmtree(self.dir, ignore_errors=True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=30).stdout.strip()

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def main_window(self):
        """The focused window captioned "VEK Konfiguration". No window
        manager runs: the window is focused directly; keys go in as real
        input (XTEST) to the focused window."""
        window = wait_for(lambda: self.xdotool("search", "--onlyvisible", "--name",
                                               "^VEK Konfiguration$"), 20)
        self.assertTrue(window, "no window captioned \"VEK Konfiguration\"")
        window = window.split()[0]
        self.xdotool("windowfocus", "--sync", window)
        return window

    def screenshot(self, name):
        path = os.path.join(os.environ.get("VEK_SCREENSHOT_DIR", self.dir), name)
        subprocess.run(["import", "-display", self.display, "-window", "root", path],
                       check=True, timeout=30)
        return path

    def calls(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return f.read().splitlines()

    def jobs(self):
        return [l.rsplit(" ", 1)[0] for l in self.calls() if l.startswith(("StartUnit ", "StopUnit "))]
