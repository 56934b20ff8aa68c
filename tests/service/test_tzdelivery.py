"""Symbol SVG files through the real program: vekweb on a copy of the default
installation and a fresh demo database. The path forms of a logged-in
request give the same bytes with the SVG content type and the symbol's
content policy; a caller's own element that could run script is left out;
without a session the answer is the login page, never the symbol; a file of
the folder html of a symbol's name is answered as that file."""

import base64
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

CSP = "default-src 'none'; style-src 'unsafe-inline'"


def reference(description):
    """The Base64 of a description: one Latin-1 byte per character, standard
    alphabet with padding."""
    return base64.b64encode(description.encode("latin-1")).decode("ascii")


# A file of html that has a symbol's name.
FILE_DESCRIPTION = '<kreis text="Datei" />'
FILE_BYTES = b"<svg>die Datei, kein Zeichen</svg>\n"


class SymbolDelivery(vekweb_run.ServiceTestCase):
    @classmethod
    def prepare(cls):
        with open(os.path.join(cls.folder.path, "html", "vektz_%s.svg" % reference(FILE_DESCRIPTION)), "wb") as f:
            f.write(FILE_BYTES)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.cookie = cls.login("einsatzleiter", "vek", "ELW 1").cookie()
        if not cls.cookie:
            cls.tearDownClass()
            raise RuntimeError("login failed")

    def assert_symbol(self, a):
        self.assertEqual(a.status, 200)
        self.assertRegex(a.header("Content-Type") or "", r"^image/svg\+xml(;|$)")
        self.assertEqual(a.header("Content-Security-Policy"), CSP)
        self.assertTrue(a.raw.startswith(b'<?xml version="1.0" encoding="ISO-8859-1"?>\r\n'), a.raw[:120])
        self.assertIn(b"<svg ", a.raw)
        self.assertTrue(a.raw.endswith(b"</svg>\r\n"), a.raw[-60:])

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
                    self.assertIn(mark, first.raw)
                for path in ("/VEKTZ_%s.svg", "/vektz_%s.SVG", "/VEKTZ_%s.SVG"):
                    a = self.get(path % b64, self.cookie)
                    self.assert_symbol(a)
                    self.assertEqual(a.raw, first.raw, path)
        # Two different signs are two different documents.
        self.assertNotEqual(self.get("/vektz_%s.svg" % reference("<kreis/>"), self.cookie).raw,
                            self.get("/vektz_%s.svg" % reference("<einheit/>"), self.cookie).raw)

    def test_own_element_that_could_run_script_is_left_out(self):
        plain = self.get("/vektz_%s.svg" % reference('<einheit text="LF" />'), self.cookie)
        self.assert_symbol(plain)
        drawn = self.get("/vektz_%s.svg" % reference("<einheit text=\"LF\" ownsvg=\"circle r='5'\" />"),
                         self.cookie)
        self.assert_symbol(drawn)
        self.assertIn(b'<circle r="5" />', drawn.raw)
        for own in ("circle r='5' onload='alert(1)'", "script>alert(1)</script",
                    "image href='javascript:alert(1)'", "text style='x' onclick='alert(1)'"):
            with self.subTest(ownsvg=own):
                a = self.get("/vektz_%s.svg" % reference('<einheit text="LF" ownsvg="%s" />' % own),
                             self.cookie)
                self.assert_symbol(a)
                for word in (b"onload", b"onclick", b"script", b"alert"):
                    self.assertNotIn(word, a.raw.lower())
                self.assertEqual(a.raw, plain.raw)

    def test_a_file_of_the_name_is_answered_as_the_file(self):
        path = "/vektz_%s.svg" % reference(FILE_DESCRIPTION)
        for cookie in (self.cookie, None):
            with self.subTest(logged_in=cookie is not None):
                a = self.get(path, cookie)
                self.assertEqual(a.status, 200)
                self.assertEqual(a.raw, FILE_BYTES)
                self.assertIsNone(a.header("Content-Security-Policy"))
        # a symbol of another description still is one
        self.assert_symbol(self.get("/vektz_%s.svg" % reference('<kreis text="Zeichen" />'), self.cookie))

    def test_without_session_the_login_page_answers(self):
        path = "/vektz_%s.svg" % reference('<einheit typ="einheit" text="LF" />')
        for cookie in (None, "0" * 128):
            with self.subTest(cookie=cookie):
                a = self.get(path, cookie)
                self.assertNotIn(b"<svg", a.raw)
                self.assertIsNone(a.header("Content-Security-Policy"))
                self.assertNotRegex(a.header("Content-Type") or "", r"svg")
                self.assertIn(b'id="anmeldeformular"', a.raw)


if __name__ == "__main__":
    unittest.main(verbosity=2)
