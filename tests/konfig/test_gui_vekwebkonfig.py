"""The page generator as a new user meets it: the real vekkonfig under Xvfb
over the stand-in service manager, whose unit vekwebservice is the real
vekweb on a copy of the default installation and a demo database. The user
docks "VEKweb", opens "Darstellung anpassen", generates the start page with
the default marks (Alt+S) and starts the service from the page; the service
then shows the generated start page, without a block marker left."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VEK_SOURCE_DIR", ""), "tests", "support"))
from lineprocess import LineProcess  # noqa: E402
import vekweb_run  # noqa: E402

BIN = os.environ.get("VEK_BINARY_DIR", "")
TOOLS = ["Xvfb", "xdotool", "import", "dbus-daemon"]
HEADER = 52  # height of the window's header strip
ENTRY = 25   # height of a navigation entry
# Where the screenshots of the page show its controls (window at 0,0, 1100x720).
TILE_DARSTELLUNG = (819, 226)
BUTTON_ZURUECK = (270, 691)
BUTTON_STARTEN = (774, 156)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def wait_for(pred, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        value = pred()
        if value:
            return value
        time.sleep(0.1)
    return pred()


class VekwebPageUnderXvfb(unittest.TestCase):
    def setUp(self):
        missing = [t for t in TOOLS if not shutil.which(t)]
        if missing:
            self.fail("missing programs (scripts/setup installs them): " + ", ".join(missing))
        self.dir = tempfile.mkdtemp(prefix="vekwebkonfig-xvfb-")
        self.procs = []
        self.db = vekweb_run.TestDatabase(demo=True)
        self.addCleanup(self.db.drop)
        self.web = vekweb_run.RunFolder(self.db)
        self.addCleanup(self.web.remove)
        self.display = self.start_xvfb()
        bus = LineProcess(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                           "--address=unix:path=" + os.path.join(self.dir, "bus"), "--print-address=1"])
        self.procs.append(bus.proc)
        address = bus.wait_line(lambda l: l.startswith("unix:"))
        units = [{"name": "vekwebservice", "exec": [vekweb_run.vekweb_binary(), "--dir", self.web.path]},
                 {"name": "vekguardian", "exec": ["/bin/sleep", "100000"]}]
        with open(os.path.join(self.dir, "units.json"), "w") as f:
            json.dump(units, f)
        self.record = os.path.join(self.dir, "calls.txt")
        standin = LineProcess([os.path.join(BIN, "tests", "systemd_standin"), "--bus", address,
                               "--units", os.path.join(self.dir, "units.json"),
                               "--record", self.record, "--watch-stdin"])
        self.procs.append(standin.proc)
        standin.wait_line(lambda l: l == "ready")
        self.env = dict(os.environ, DISPLAY=self.display, DBUS_SYSTEM_BUS_ADDRESS=address)
        self.env.pop("QT_QPA_PLATFORM", None)
        tool = os.path.join(self.dir, "tool")
        os.makedirs(tool)
        self.tool = subprocess.Popen([os.path.join(BIN, "bin", "vekkonfig"), "--dir", tool], env=self.env)
        self.procs.append(self.tool)

    def start_xvfb(self):
        for _ in range(3):
            r, w = os.pipe()
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24",
                                     "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
            os.close(w)
            self.procs.append(xvfb)
            display = ":" + os.read(r, 32).decode().strip()
            os.close(r)
            env = dict(os.environ, DISPLAY=display)
            if wait_for(lambda: xvfb.poll() is None and subprocess.run(
                    ["xdotool", "getdisplaygeometry"], env=env, capture_output=True).returncode == 0, 5):
                return display
        self.fail("Xvfb did not start")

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

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def screenshot(self, name):
        path = os.path.join(os.environ.get("VEK_SCREENSHOT_DIR", self.dir), name)
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True, timeout=30)
        return path

    def jobs(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return [l.rsplit(" ", 1)[0] for l in f.read().splitlines()
                    if l.startswith(("StartUnit ", "StopUnit "))]

    def test_generated_start_page_is_served(self):
        window = wait_for(lambda: self.xdotool("search", "--onlyvisible", "--name", "^VEK Konfiguration$"), 20)
        self.assertTrue(window, "no window captioned \"VEK Konfiguration\"")
        window = window.split()[0]
        self.xdotool("windowfocus", "--sync", window)
        time.sleep(1.5)
        start = os.path.join(self.web.path, "html", "start.htm")
        installed = read(start)
        # Only the web service is installed: "Übersicht", "VEKweb", "Backup / Restore".
        self.click(window, 80, HEADER + 1 * ENTRY + 12)
        time.sleep(1.0)
        self.screenshot("vekkonfig-vekweb.png")
        self.click(window, *TILE_DARSTELLUNG)
        time.sleep(0.8)
        self.screenshot("vekkonfig-generator.png")
        self.xdotool("key", "alt+s")
        self.assertTrue(wait_for(lambda: read(start) != installed, 10), "start.htm was not written")
        page = read(start)
        self.assertTrue(page.startswith(b"\xef\xbb\xbf"), "the template's encoding is kept")
        text = page.decode("utf-8-sig")
        self.assertIsNone(re.search(r"\{/?(Einsätze|MANV|BMA-Alarme|Ereignis erfassen|1|2|3)\}", text))
        self.assertIn('id="ereignisse"', text)
        self.assertNotIn('id="laufende-einsaetze"', text)

        # "Zurück", then the page's own start button (the guardian is left alone).
        self.click(window, *BUTTON_ZURUECK)
        time.sleep(0.5)
        self.click(window, *BUTTON_STARTEN)
        self.assertTrue(wait_for(lambda: self.jobs() == ["StartUnit vekwebservice.service"], 10), self.jobs())
        answer = wait_for(lambda: self.try_login(), 30)
        self.assertTrue(answer, "the service did not come up")
        cookie = answer.cookie()
        shown = vekweb_run.http_request(self.web.port, "GET", "/service.html?showsite=start", cookie=cookie)
        self.assertEqual(shown.status, 200)
        self.assertIn('id="ereignisse"', shown.body)
        self.assertIn("Einsatzübersicht", shown.body)
        self.assertNotIn("BMA-Alarme", shown.body)
        self.assertIsNone(re.search(r"\{/?(Einsätze|MANV|Kontakte|Ereignis erfassen|[123])\}", shown.body))
        time.sleep(1.5)
        self.screenshot("vekkonfig-vekweb-started.png")

    def try_login(self):
        try:
            a = vekweb_run.http_request(self.web.port, "POST", "/service.html",
                                        {"action": "anmelden", "benutzer": "admin", "passwort": "admin",
                                         "funktion": "Administrator"})
            return a if a.cookie() else None
        except OSError:
            return None


if __name__ == "__main__":
    unittest.main()
