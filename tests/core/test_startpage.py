"""The start page of the default installation through the real program: the
start box of a function whose call sign is a resource on an operation, and
the vehicle status board in the configured colours."""

import http.client
import os
import re
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

COOKIE = "VEKweb Session"


def css(color):
    """#rrggbb of a colour number stored as $00BBGGRR."""
    return "#%02x%02x%02x" % (color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF)


class StartPage(unittest.TestCase):
    colors = {"DISPONIERTCOLOR": 0x123456, "EINSATZKLARCOLOR": 0x0A0B0C, "STATUS3FARBE": 0x00FF00}

    @classmethod
    def setUpClass(cls):
        cls.db = vekweb_run.TestDatabase(demo=True)
        for name, value in cls.colors.items():
            cls.db.exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('%s', '%d') "
                        "ON DUPLICATE KEY UPDATE WERT = VALUES(WERT)" % (name, value))
        cls.folder = vekweb_run.RunFolder(cls.db)
        try:
            cls.service = vekweb_run.Vekweb(cls.folder)
        except Exception:
            cls.folder.remove()
            cls.db.drop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.folder.remove()
        cls.db.drop()

    def request(self, method, target, form=None, cookie=None):
        c = http.client.HTTPConnection("127.0.0.1", self.folder.port, timeout=20)
        headers = {}
        body = None
        if cookie:
            headers["Cookie"] = "%s=%s" % (COOKIE, cookie)
        if form is not None:
            body = urllib.parse.urlencode(form)
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        c.request(method, target, body=body, headers=headers)
        r = c.getresponse()
        answer = (r.status, r.getheader("Set-Cookie") or "", r.read().decode("utf-8", "replace"))
        c.close()
        return answer

    def start_page(self, user, password, funktion):
        _, cookie, _ = self.request("POST", "/service.html", {"action": "anmelden", "benutzer": user,
                                                               "passwort": password, "funktion": funktion})
        m = re.match(re.escape(COOKIE) + r"=([^;]*)", cookie)
        self.assertIsNotNone(m, cookie)
        status, _, body = self.request("GET", "/service.html?showsite=start", cookie=m.group(1))
        self.assertEqual(status, 200)
        return body

    def test_operation_box_and_status_board(self):
        body = self.start_page("einsatzleiter", "vek", "ELW 1")
        self.assertIn('<h5 class="m-0 mt-2">Ihr Einsatz</h5>', body)
        self.assertIn('href="service.html?showsite=einsatzinfo&einsatznummer=1"', body)
        self.assertNotIn("{START}", body)
        self.assertNotIn("{sql}", body)
        # ELW 1 has status 3 and an assigned operation.
        self.assertIn('<td style="width: 165px; background: %s">ELW 1</td><td style="background:%s;'
                      % (css(self.colors["DISPONIERTCOLOR"]), css(self.colors["STATUS3FARBE"])), body)
        self.assertIn('style="width: 800px"', body)
        self.assertNotIn("{tableau}", body)


if __name__ == "__main__":
    unittest.main()
