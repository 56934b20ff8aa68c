"""File links, wiki files and the header badge through the real program on
the default installation: the documents page lists the folder dokumente,
its links download the files, refused tokens and types, a wiki file outside
its folder, and the open-message badge of a user in the standing situation."""

import base64
import os
import re
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

HINWEISE = "Hinweise zur Ablage.txt"


class FileLinksAndBadge(vekweb_run.ServiceTestCase):
    settings = [("Dateipfade", "C:", "laufwerk-c"), ("Wiki", "dir", "wiki")]

    @classmethod
    def prepare(cls):
        root = cls.folder.path
        with open(os.path.join(root, "dokumente", "werkzeug.exe"), "wb") as f:
            f.write(b"MZ\x90\x00")
        os.makedirs(os.path.join(root, "laufwerk-c", "Plaene"))
        with open(os.path.join(root, "laufwerk-c", "Plaene", "Objektplan Schule.pdf"), "wb") as f:
            f.write(b"%PDF-1.4 Objektplan")
        os.makedirs(os.path.join(root, "wiki", "Technik"), exist_ok=True)  # the demo wiki has it
        with open(os.path.join(root, "wiki", "Technik", "Pumpe.pdf"), "wb") as f:
            f.write(b"%PDF-1.4 Pumpe")
        # a page with a drive path, a run card and a request value in a path
        with open(os.path.join(root, "html", "dateitest.htm"), "w", encoding="utf-8", newline="") as f:
            f.write("<table>{file\"C:\\Plaene\\Objektplan Schule.pdf\"}</table>\r\n"
                    "<p>{laufkarte\"c:\\plaene\\objektplan schule.pdf\"}</p>\r\n"
                    "<table id=\"wahl\">{file\"C:\\Plaene\\{$datei}\"}</table>\r\n")
        showsite = os.path.join(root, "showsite.dat")
        with open(showsite, encoding="utf-8-sig", newline="") as f:
            text = f.read()
        text = text.replace("[elw]\r\n", "[elw]\r\ndateitest=dateitest.htm\r\n")
        with open(showsite, "w", encoding="utf-8-sig", newline="") as f:
            f.write(text)

    def fetch(self, target, cookie=None):
        a = self.get(target, cookie)
        return a.status, dict((k.lower(), v) for k, v in a.headers), a.raw

    def start_session(self, **extra):
        cookie = self.login("einsatzleiter", "vek", "ELW 1", **extra).cookie()
        self.assertIsNotNone(cookie)
        return cookie

    def page(self, cookie, site):
        a = self.get("/service.html?showsite=" + site, cookie)
        self.assertEqual(a.status, 200)
        return a.body

    @staticmethod
    def links(html):
        """(shown name, href) of every file link row."""
        return re.findall(r'<a href="(openfile/[^"]*)" class="button inverse" target="blank">([^<]*)</a>', html)

    def test_documents_page_links_download_and_refusals(self):
        cookie = self.start_session()
        html = self.page(cookie, "dokumente")
        links = dict((name, href) for href, name in self.links(html))
        self.assertEqual(sorted(links), [HINWEISE, "Telefonliste.csv", "werkzeug.exe"], html)
        self.assertNotIn("{file", html)

        status, headers, body = self.fetch("/" + links[HINWEISE], cookie=cookie)
        self.assertEqual(status, 200)
        with open(os.path.join(self.folder.path, "dokumente", HINWEISE), "rb") as f:
            self.assertEqual(body, f.read())
        self.assertTrue(headers["content-type"].startswith("text/plain"), headers)
        status, headers, body = self.fetch("/" + links["Telefonliste.csv"], cookie=cookie)
        self.assertEqual((status, headers["content-type"].split(";")[0]), (200, "text/csv"))

        # a type outside the list: 403 without a body
        status, _, body = self.fetch("/" + links["werkzeug.exe"], cookie=cookie)
        self.assertEqual((status, body), (403, b""))

        # a flipped bit in the token: an empty 200 and a log line
        href = links[HINWEISE]
        token = urllib.parse.unquote(href.split("?showfile=", 1)[1])
        raw = bytearray(base64.b64decode(token))
        raw[5] ^= 0x04
        forged = urllib.parse.quote(base64.b64encode(bytes(raw)).decode(), safe="")
        before = self.service.log().count("Fehler showfile (")
        status, _, body = self.fetch("/openfile/x.txt?showfile=" + forged, cookie=cookie)
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(self.service.log().count("Fehler showfile ("), before + 1, self.service.log()[-2000:])
        status, _, body = self.fetch("/openfile/x.txt?showfile=", cookie=cookie)
        self.assertEqual((status, body), (200, b""))

        # without a session the link leads to no file
        status, _, body = self.fetch("/" + href)
        self.assertNotIn(b"Dokumentenablage", body)

    def test_drive_paths_run_cards_and_request_values(self):
        cookie = self.start_session()
        html = self.page(cookie, "dateitest&datei=Objektplan%20Schule.pdf")
        rows = [row for row in self.links(html) if row[1] != "Laufkarte"]
        self.assertEqual([name for _, name in rows], ["Objektplan Schule.pdf", "Objektplan Schule.pdf"], html)
        card = re.search(r'<a href="(openfile/[^"]*)" class="button inverse" target="blank">Laufkarte</a>', html)
        self.assertIsNotNone(card, html)
        for href in [rows[0][0], card.group(1)]:
            status, headers, body = self.fetch("/" + href, cookie=cookie)
            self.assertEqual((status, body), (200, b"%PDF-1.4 Objektplan"))
            self.assertEqual(headers["content-type"], "application/pdf")

        # a request value with a path in it gives the not-found text
        html = self.page(cookie, "dateitest&datei=..%5C..%5Cvekweb.ini")
        self.assertIn('<table id="wahl">Ordner/Datei "C:\\Plaene\\..\\..\\vekweb.ini" nicht gefunden.</table>', html)
        self.assertNotIn("{file", html)

    def test_wiki_file_inside_and_outside_its_folder(self):
        cookie = self.start_session()
        status, headers, body = self.fetch("/wikifile?wikifile=Technik:Pumpe.pdf", cookie=cookie)
        self.assertEqual((status, body), (200, b"%PDF-1.4 Pumpe"))
        for target in ["/wikifile?wikifile=..:vekweb.ini", "/wikifile?wikifile=Technik:..%5C..%5Cvekweb.ini"]:
            status, _, body = self.fetch(target, cookie=cookie)
            self.assertEqual((status, body), (403, b""), target)

    def test_badge_counts_open_messages_of_the_standing_situation(self):
        # ELW 1 has one unread message in the standing situation 1 (demo data);
        # two more open ones and a finished one are added.
        self.db.exec("INSERT INTO LF_NACHRICHTEN_EMPF (LAGE, NACHRICHT, EMPFAENGER, TYP, STATUS) VALUES "
                     "(1, 2, 'ELW 1', 'E', 'Gelesen'), (1, 2, 'ELW 1', 'E', NULL), "
                     "(1, 1, 'ELW 1', 'E', 'Erledigt'), (2, 1, 'ELW 1', 'E', 'Ungelesen')")
        cookie = self.start_session(showdauerlage="1")
        html = self.page(cookie, "start")
        self.assertIn('<li id="commandinfo"><a href=', html)
        self.assertRegex(html, r'<li id="commandinfo"><a href="[^"]*" class="[^"]*">3 <i class="mif-mail"></i></a></li>')
        self.assertIn("loaddiv('commandinfo','commandinfo')", html)

        # without a chosen situation: no badge, no script
        html = self.page(self.start_session(), "start")
        self.assertNotIn('id="commandinfo"', html)
        self.assertNotIn("loaddiv('commandinfo'", html)


if __name__ == "__main__":
    unittest.main()
