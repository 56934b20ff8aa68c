"""Symbol SVG files through the real program: vekweb on a copy of the default
installation and a fresh demo database. The path forms of a logged-in
request give the same bytes with the SVG content type and the symbol's
content policy; a caller's own element that could run script is left out;
without a session the answer is the login page, never the symbol."""

import base64
import http.client
import os
import re
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

COOKIE = "VEKweb Session"
CSP = "default-src 'none'; style-src 'unsafe-inline'"


def reference(description):
    """The Base64 of a description: one Latin-1 byte per character, standard
    alphabet with padding."""
    return base64.b64encode(description.encode("latin-1")).decode("ascii")


class Answer:
    def __init__(self, response):
        self.status = response.status
        self.headers = response.getheaders()
        self.body = response.read()

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None


class SymbolDelivery(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = vekweb_run.TestDatabase(demo=True)
        cls.folder = vekweb_run.RunFolder(cls.db)
        try:
            cls.service = vekweb_run.Vekweb(cls.folder)
        except Exception:
            cls.folder.remove()
            cls.db.drop()
            raise
        login = cls.request("POST", "/service.html",
                            {"action": "anmelden", "benutzer": "einsatzleiter", "passwort": "vek",
                             "funktion": "ELW 1"})
        m = re.match(re.escape(COOKIE) + r"=([0-9a-f]+)", login.header("Set-Cookie") or "")
        if not m:
            cls.tearDownClass()
            raise RuntimeError("login failed: %s %r" % (login.status, login.body[:300]))
        cls.cookie = m.group(1)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.folder.remove()
        cls.db.drop()

    @classmethod
    def request(cls, method, target, form=None, cookie=None):
        c = http.client.HTTPConnection("127.0.0.1", cls.folder.port, timeout=20)
        headers = {}
        body = None
        if cookie:
            headers["Cookie"] = "%s=%s" % (COOKIE, cookie)
        if form is not None:
            body = urllib.parse.urlencode(form)
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        c.request(method, target, body=body, headers=headers)
        a = Answer(c.getresponse())
        c.close()
        return a

    def get(self, target, cookie=None):
        return self.request("GET", target, cookie=cookie)

    def assert_symbol(self, a):
        self.assertEqual(a.status, 200)
        self.assertRegex(a.header("Content-Type") or "", r"^image/svg\+xml(;|$)")
        self.assertEqual(a.header("Content-Security-Policy"), CSP)
        self.assertTrue(a.body.startswith(b'<?xml version="1.0" encoding="ISO-8859-1"?>\r\n'), a.body[:120])
        self.assertIn(b"<svg ", a.body)
        self.assertTrue(a.body.endswith(b"</svg>\r\n"), a.body[-60:])

    def test_path_forms_give_the_same_symbol(self):
        cases = [
            ('<einheit typ="einheit" text="LF" />', [b">LF</text>"]),
            # "gebäude" travels as the byte E4, the text's letters come back as references.
            ('<geb\u00e4ude text="\u00dcbung" />', [b'id="gebaeude"', b">&#x00DC;bung</text>"]),
            # Base64 with "+" and "/": both stay part of the reference in the path.
            ('<kreis text="a?"/>', [b">a?</text>"]),
        ]
        for description, marks in cases:
            b64 = reference(description)
            with self.subTest(description=description):
                first = self.get("/vektz_%s.svg" % b64, self.cookie)
                self.assert_symbol(first)
                for mark in marks:
                    self.assertIn(mark, first.body)
                for path in ("/VEKTZ_%s.svg", "/vektz_%s.SVG", "/VEKTZ_%s.SVG"):
                    a = self.get(path % b64, self.cookie)
                    self.assert_symbol(a)
                    self.assertEqual(a.body, first.body, path)
        # Two different signs are two different documents.
        self.assertNotEqual(self.get("/vektz_%s.svg" % reference("<kreis/>"), self.cookie).body,
                            self.get("/vektz_%s.svg" % reference("<einheit/>"), self.cookie).body)

    def test_own_element_that_could_run_script_is_left_out(self):
        plain = self.get("/vektz_%s.svg" % reference('<einheit text="LF" />'), self.cookie)
        self.assert_symbol(plain)
        drawn = self.get("/vektz_%s.svg" % reference("<einheit text=\"LF\" ownsvg=\"circle r='5'\" />"),
                         self.cookie)
        self.assert_symbol(drawn)
        self.assertIn(b'<circle r="5" />', drawn.body)
        for own in ("circle r='5' onload='alert(1)'", "script>alert(1)</script",
                    "image href='javascript:alert(1)'", "text style='x' onclick='alert(1)'"):
            with self.subTest(ownsvg=own):
                a = self.get("/vektz_%s.svg" % reference('<einheit text="LF" ownsvg="%s" />' % own),
                             self.cookie)
                self.assert_symbol(a)
                for word in (b"onload", b"onclick", b"script", b"alert"):
                    self.assertNotIn(word, a.body.lower())
                self.assertEqual(a.body, plain.body)

    def test_without_session_the_login_page_answers(self):
        path = "/vektz_%s.svg" % reference('<einheit typ="einheit" text="LF" />')
        for cookie in (None, "0" * 128):
            with self.subTest(cookie=cookie):
                a = self.get(path, cookie)
                self.assertNotIn(b"<svg", a.body)
                self.assertIsNone(a.header("Content-Security-Policy"))
                self.assertNotRegex(a.header("Content-Type") or "", r"svg")
                self.assertIn(b'id="anmeldeformular"', a.body)


if __name__ == "__main__":
    unittest.main(verbosity=2)
