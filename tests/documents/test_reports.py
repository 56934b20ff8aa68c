"""Report requests through the real program: vekweb on a copy of the default
installation and a fresh demo database, the PDF answers checked with
poppler. The rights of reports.dat, portrait and landscape pages with their
footers and white bands, rows never cut by a page break, images from a file
and from the wiki, striped rows, embedded fonts, the temporary files and a
render that fails."""

import datetime
import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from images import png  # noqa: E402
import pdftools  # noqa: E402
import vekweb_run  # noqa: E402

REFUSED = "Keine Berechtigung zum Aufrufen der Vorlage."


# Rows of three cells, the last of several lines, so that page breaks fall
# inside rows unless the layout keeps them whole.
ROWS = "".join(
    '<tr style="{STRIPPED}"><td>A%03d</td><td>Zeile %d</td><td>%s E%03d</td></tr>\n'
    % (i, i, " ".join(["Text"] * (8 + (i * 7) % 40)), i) for i in range(1, 61))
TEMPLATES = {
    "dreiseiten": '<html><body style="font-family: Arial; font-size: 10pt;"><h1>Drei Seiten</h1>'
                  '<table width="100%" border="1" cellspacing="0" cellpadding="4">' + ROWS + "</table></body></html>",
    "bilder": '<html><body style="margin: 0;"><img src="reports\\gruen.png" width="120" height="60">'
              '<img src="/wikifile/Test:blau.png?wikifile=Test:blau.png" width="120" height="60">'
              '<img src="fehlt\\nichtda.png" width="120" height="60"><br>'
              '<img src="reports\\schwarz.png" width="600" height="1500"></body></html>',
    "streifen": '<html><body><table width="100%" cellspacing="0" cellpadding="10">'
                + "".join('<tr style="{STRIPPED}"><td>Reihe %d</td></tr>' % i for i in range(6))
                + "</table></body></html>",
    "zuviel": "<html><body>" + '<p style="page-break-before: always">x</p>' * 1001 + "</body></html>",
    "leer": "",
}


class Reports(vekweb_run.ServiceTestCase):
    settings = [("VEKweb", "Organisation", "Feuerwehr Musterstadt")]

    @classmethod
    def prepare(cls):
        reports = os.path.join(cls.folder.path, "reports")
        for name, text in TEMPLATES.items():
            with open(os.path.join(reports, name + ".txt"), "w", encoding="utf-8") as f:
                f.write(text)
        for name, data in (("gruen.png", png(8, 4, (0, 160, 0))), ("schwarz.png", png(4, 10, (0, 0, 0)))):
            with open(os.path.join(reports, name), "wb") as f:
                f.write(data)
        os.makedirs(os.path.join(cls.folder.path, "wiki", "Test"))
        with open(os.path.join(cls.folder.path, "wiki", "Test", "blau.png"), "wb") as f:
            f.write(png(8, 4, (0, 0, 200)))
        cls.tmp = os.path.join(cls.folder.path, "tmp")
        os.makedirs(cls.tmp)
        cls.saved_tmpdir = os.environ.get("TMPDIR")
        os.environ["TMPDIR"] = cls.tmp  # the service inherits it

    @classmethod
    def setUpClass(cls):
        try:
            super().setUpClass()
        finally:
            if getattr(cls, "saved_tmpdir", None) is None:
                os.environ.pop("TMPDIR", None)
            else:
                os.environ["TMPDIR"] = cls.saved_tmpdir
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()
        if not cls.elw:
            cls.tearDownClass()
            raise RuntimeError("login failed")
        cls.rights = os.path.join(cls.folder.path, "reports.dat")
        with open(cls.rights, encoding="utf-8-sig") as f:
            cls.default_rights = f.read()

    def setUp(self):
        self.write_rights(self.default_rights.replace(
            "[elw]\n", "[elw]\n" + "".join("%s=1\n" % n for n in TEMPLATES) + "fehlt=1\n"))

    def write_rights(self, text):
        with open(self.rights, "w", encoding="utf-8") as f:
            f.write(text)

    def report(self, query, cookie=None):
        return self.get("/report.pdf?" + query, cookie or self.elw)

    def assert_pdf(self, answer):
        self.assertEqual(answer.status, 200)
        self.assertEqual((answer.header("Content-Type") or "").split(";")[0], "application/pdf")
        self.assertTrue(answer.raw.startswith(b"%PDF-"), answer.raw[:200])
        return answer.raw

    def assert_colour(self, actual, expected):
        """Rasterised colours may differ by a step or two."""
        self.assertTrue(all(abs(a - e) <= 4 for a, e in zip(actual, expected)), (actual, expected))

    def assert_footer(self, pdf, landscape):
        pages = pdftools.words(pdf)
        n = len(pages)
        x_created = (930 if landscape else 612) * 0.75
        y = (755 if landscape else 1075) * 0.75
        today = datetime.date.today().strftime("%d.%m.%Y")
        for i, words in enumerate(pages, 1):
            line = [w for w in words if abs(w.y0 - y) < 0.5]
            texts = [w.text for w in line]
            with self.subTest(page=i):
                seite = next(w for w in line if w.text == "Seite")
                self.assertAlmostEqual(seite.x0, 55 * 0.75, delta=0.1)
                self.assertEqual(texts[texts.index("Seite"):texts.index("Seite") + 4], ["Seite", str(i), "/", str(n)])
                created = next(w for w in line if w.text == "Erstellt:")
                self.assertAlmostEqual(created.x0, x_created, delta=0.1)
                self.assertIn(texts[texts.index("Erstellt:") + 1], (today,))
                self.assertRegex(texts[texts.index("Erstellt:") + 2], r"^\d\d:\d\d$")
        return pages

    def test_operation_report_is_a4_with_footer_fonts_and_content(self):
        pdf = self.assert_pdf(self.report("name=einsatz&einsatznummer=1"))
        info = pdftools.info(pdf)
        self.assertGreaterEqual(int(info["Pages"]), 2)
        self.assertEqual(pdftools.page_size(pdf), (595, 842))
        pages = self.assert_footer(pdf, landscape=False)
        text = " ".join(w.text for page in pages for w in page)
        for expected in ("Einsatzbericht", "Feuerwehr", "Musterstadt", "Brand", "Wohngebäude", "Hauptstraße",
                         "Riegelstellung", "Eintrag", "180:"):
            self.assertIn(expected, text)
        fonts = pdftools.fonts(pdf)
        self.assertTrue(fonts)
        self.assertTrue(all(embedded for _, _, embedded in fonts), fonts)
        self.assertIn("LiberationSans", [name.split("+")[-1] for name, _, _ in fonts])
        # Nothing of the report runs into the bands or the footer.
        for page in pages:
            for w in page:
                if w.text not in ("Seite", "Erstellt:") and abs(w.y0 - 806.25) > 0.5:
                    self.assertGreaterEqual(w.y0, 37.5 - 0.5, w)
                    self.assertLessEqual(w.y1, 1050 * 0.75 + 0.5, w)

    def test_landscape_only_for_exactly_quer(self):
        for fmt, size, landscape in (("quer", (842, 595), True), ("Quer", (595, 842), False),
                                     ("", (595, 842), False)):
            with self.subTest(format=fmt):
                pdf = self.assert_pdf(self.report("name=einsatzliste&format=" + fmt))
                self.assertEqual(pdftools.page_size(pdf), size)
                self.assert_footer(pdf, landscape)

    def test_rows_are_never_cut_by_a_page_break(self):
        pdf = self.assert_pdf(self.report("name=dreiseiten"))
        pages = self.assert_footer(pdf, landscape=False)
        self.assertEqual(len(pages), 3)
        seen = {}
        for number, words in enumerate(pages, 1):
            for w in words:
                if len(w.text) == 4 and w.text[0] in "AE" and w.text[1:].isdigit():
                    seen.setdefault(w.text[1:], []).append((w.text[0], number))
        self.assertEqual(sorted(seen), ["%03d" % i for i in range(1, 61)])
        for row, marks in seen.items():
            with self.subTest(row=row):
                self.assertEqual(sorted(m for m, _ in marks), ["A", "E"])
                self.assertEqual(len({page for _, page in marks}), 1, marks)

    def test_rights_of_reports_dat(self):
        base = self.default_rights
        cases = [
            ("[elw]\ndreiseiten=2\n", True),
            ("[elw]\ndreiseiten=0x10\n", True),
            ("[elw]\ndreiseiten=0\n", False),
            ("[elw]\ndreiseiten=ja\n", False),
            ("[elw]\neinsatz=1\n", False),                    # no key for the name
            ("[default]\ndreiseiten=1\n", False),             # the session's own level counts
            ("[ELW]\nDREISEITEN=1\n", True),                  # INI names ignore case
            (None, False),                                    # no reports.dat
        ]
        for rights, allowed in cases:
            with self.subTest(rights=rights):
                if rights is None:
                    os.remove(self.rights)
                else:
                    self.write_rights(rights)
                a = self.report("name=dreiseiten")
                if allowed:
                    self.assert_pdf(a)
                else:
                    self.assertEqual(a.status, 400)
                    self.assertIn(REFUSED, a.body)
                    self.assertFalse(a.raw.startswith(b"%PDF"))
        self.write_rights(base)
        # kommplan and etikett need their keys like any report.
        self.write_rights("[elw]\neinsatz=1\n")
        for query in ("name=kommplan&einsatznummer=1", "name=etikett&id=1"):
            with self.subTest(query=query):
                a = self.report(query)
                self.assertEqual(a.status, 400)
                self.assertIn(REFUSED, a.body)

    def test_a_name_that_is_not_a_plain_file_name_is_refused(self):
        self.write_rights("[elw]\n../reports/einsatz=1\nreports\\einsatz=1\n..=1\n")
        for name in ("../reports/einsatz", "reports%5Ceinsatz", "..", ""):
            with self.subTest(name=name):
                a = self.report("name=" + name + "&einsatznummer=1")
                self.assertEqual(a.status, 400)
                self.assertIn(REFUSED, a.body)

    def test_a_session_without_level_is_checked_against_default(self):
        self.db.exec("INSERT INTO LF_FUNKTIONEN (FUNKTION, USERLEVEL, ALLGEMEIN, USERACTIVE) "
                     "VALUES ('Ohne Rolle', '', 0, 0)")
        self.db.exec("INSERT INTO LF_BENUTZER_FUNKTIONEN (BENUTZER, FUNKTION) VALUES ('einsatzleiter', 'Ohne Rolle')")
        cookie = self.login("einsatzleiter", "vek", "Ohne Rolle").cookie()
        self.assertTrue(cookie)
        self.write_rights("[default]\ndreiseiten=1\n[elw]\n")
        self.assert_pdf(self.report("name=dreiseiten", cookie))
        self.write_rights("[default]\n[elw]\ndreiseiten=1\n")
        self.assertEqual(self.report("name=dreiseiten", cookie).status, 400)

    def test_missing_template_is_laid_out_as_the_page_engines_text(self):
        pdf = self.assert_pdf(self.report("name=fehlt"))
        text = " ".join(w.text for w in pdftools.words(pdf)[0])
        self.assertIn("Seite reports\\fehlt.txt nicht vorhanden.", text)

    def test_empty_template_still_gives_a_page(self):
        pdf = self.assert_pdf(self.report("name=leer"))
        self.assertEqual(int(pdftools.info(pdf)["Pages"]), 1)
        self.assert_footer(pdf, landscape=False)

    def test_images_from_file_and_wiki_bands_and_cut_picture(self):
        pdf = self.assert_pdf(self.report("name=bilder"))
        pages = pdftools.raster(pdf)
        self.assertEqual(len(pages), 3)
        first = pages[0]
        # The HTML page begins at (50, 50); the body has no margin besides the document's 8.
        self.assert_colour(first.at(50 + 8 + 60, 50 + 8 + 30), (0, 160, 0))          # from a file
        self.assert_colour(first.at(50 + 8 + 120 + 60, 50 + 8 + 30), (0, 0, 200))    # from the wiki
        # The missing picture is left out (its place stays white).
        self.assert_colour(first.at(50 + 8 + 240 + 60, 50 + 8 + 30), (255, 255, 255))
        self.assertIn("Fehler bei Imagerequest.", self.service.log())
        # The tall picture is cut at the page's end; bands stay white.
        second = pages[1]
        self.assert_colour(second.at(300, 40), (255, 255, 255))
        self.assert_colour(second.at(300, 60), (0, 0, 0))
        self.assert_colour(second.at(300, 1045), (0, 0, 0))
        self.assert_colour(second.at(300, 1060), (255, 255, 255))
        self.assert_colour(second.at(300, 1100), (255, 255, 255))

    def test_striped_rows_alternate(self):
        pdf = self.assert_pdf(self.report("name=streifen"))
        page = pdftools.raster(pdf)[0]
        runs = []
        for y in range(50, 400):
            colour = page.at(600, y)
            if colour in ((233, 233, 233), (255, 255, 255)) and (not runs or runs[-1] != colour):
                runs.append(colour)
        # white, grey, white, grey, white, grey (the first marker is removed)
        self.assertGreaterEqual(runs.count((233, 233, 233)), 3, runs)

    def test_two_requests_at_once_give_both_documents_and_leave_no_file(self):
        results = {}

        def fetch(number):
            results[number] = self.report("name=einsatz&einsatznummer=%d" % number)

        threads = [threading.Thread(target=fetch, args=(n,)) for n in (1, 2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for number, answer in results.items():
            with self.subTest(number=number):
                pdf = self.assert_pdf(answer)
                text = " ".join(w.text for w in pdftools.words(pdf)[0])
                self.assertIn("Einsatz %d:" % number, text)
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("vekreport")], [])

    def test_a_failing_render_is_logged_and_sends_no_document(self):
        # A report of more pages than allowed: the error page with the reason.
        a = self.report("name=zuviel")
        self.assertEqual(a.status, 400)
        self.assertFalse(a.raw.startswith(b"%PDF"))
        self.assertIn("Der Bericht hat mehr als 1000 Seiten", a.body)
        log = self.service.log()
        self.assertIn("Fehler HTML2PDF: Der Bericht hat mehr als 1000 Seiten", log)
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("vekreport")], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
