"""The page generator as a new user meets it: the real vekkonfig under Xvfb
over the stand-in service manager, whose unit vekwebservice is the real
vekweb on a copy of the default installation and a demo database. The user
docks "VEKweb", opens "Darstellung anpassen", generates the start page with
the default marks (Alt+S) and starts the service from the page; the service
then shows the generated start page, without a block marker left."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("VEK_SOURCE_DIR", ""), "tests", "support"))
from toolunderxvfb import ToolUnderXvfb, wait_for  # noqa: E402
import vekweb_run  # noqa: E402

HEADER = 52  # height of the window's header strip
ENTRY = 25   # height of a navigation entry
# Where the screenshots of the page show its controls (window at 0,0, 1100x720).
TILE_DARSTELLUNG = (819, 226)
BUTTON_ZURUECK = (270, 691)
BUTTON_STARTEN = (774, 156)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class VekwebPageUnderXvfb(ToolUnderXvfb):
    prefix = "vekwebkonfig-xvfb-"

    def setUp(self):
        super().setUp()
        self.db = vekweb_run.TestDatabase(demo=True)
        self.addCleanup(self.db.drop)
        self.web = vekweb_run.RunFolder(self.db)
        self.addCleanup(self.web.remove)
        self.start([{"name": "vekwebservice", "exec": [vekweb_run.vekweb_binary(), "--dir", self.web.path]},
                    {"name": "vekguardian", "exec": ["/bin/sleep", "100000"]}])

    def test_generated_start_page_is_served(self):
        window = self.main_window()
        time.sleep(1.5)
        start = os.path.join(self.web.path, "html", "start.htm")
        installed = read(start)
        # The defaults give the shipped page: an older page stands in its place
        # to see that the generator writes it.
        stale = installed.replace(b'id="ereignisse"', b'id="alt"')
        with open(start, "wb") as f:
            f.write(stale)
        # Only the web service is installed: "Übersicht", "VEKweb", "Backup / Restore".
        self.click(window, 80, HEADER + 1 * ENTRY + 12)
        time.sleep(1.0)
        self.screenshot("vekkonfig-vekweb.png")
        self.click(window, *TILE_DARSTELLUNG)
        time.sleep(0.8)
        self.screenshot("vekkonfig-generator.png")
        self.xdotool("key", "alt+s")
        self.assertTrue(wait_for(lambda: read(start) != stale, 10), "start.htm was not written")
        page = read(start)
        self.assertEqual(page, installed)
        self.assertTrue(page.startswith(b"\xef\xbb\xbf"), "the template's encoding is kept")
        text = page.decode("utf-8-sig")
        self.assertIsNone(re.search(r"\{/?(Einsätze|MANV|BMA-Alarme|Ereignis erfassen|1|2|3)\}", text))
        self.assertIn('id="ereignisse"', text)
        self.assertIn('id="laufende-einsaetze"', text)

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
