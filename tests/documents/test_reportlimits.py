"""Reports that could hold everyone up, and what reports draw, through the
real program: a patient label beside a long report answers at once (503 when
the printer is busy), a report too large is refused before its layout, every
line of text stands on one page only, and documents of an operation a
department may not see are refused with 403."""

import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import pdftools  # noqa: E402
import vekweb_run  # noqa: E402

BUSY = "Der Druck ist zur Zeit belegt, bitte erneut versuchen."

LONG_ROWS = "".join("<tr><td>L%05d</td><td>%s</td></tr>" % (i, "Eintrag " * 12) for i in range(4000))
TEMPLATES = {
    "lang": '<html><body><table border="1" cellpadding="2">' + LONG_ROWS + "</table></body></html>",
    # Headings and paragraphs of different heights: page breaks fall right
    # before headings.
    "kapitel": "<html><body>" + "".join(
        "<h2>K%03d</h2><p>%s</p>" % (i, " ".join("W%03d%02d" % (i, j) for j in range(5 + (i * 13) % 60)))
        for i in range(90)) + "</body></html>",
    "riesig": "<html><body><p>" + "x" * (13 << 20) + "</p></body></html>",
}


class ReportLimits(vekweb_run.ServiceTestCase):
    @classmethod
    def prepare(cls):
        reports = os.path.join(cls.folder.path, "reports")
        for name, text in TEMPLATES.items():
            with open(os.path.join(reports, name + ".txt"), "w", encoding="utf-8") as f:
                f.write(text)
        rights = os.path.join(cls.folder.path, "reports.dat")
        with open(rights, encoding="utf-8-sig") as f:
            text = f.read()
        text = text.replace("[elw]\n", "[elw]\n" + "".join("%s=1\n" % n for n in TEMPLATES))
        with open(rights, "w", encoding="utf-8") as f:
            f.write(text)
        cls.db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, EROEFF_BENUTZER, EINSATZART, STICHWORT, ORT)"
                    " VALUES (9001, 'Alarmiert', 'admin', 'R', 'RD 1', 'Südheim')")
        cls.db.exec("INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG, PARENT) VALUES (9001, 'Süd', -1)")
        cls.db.exec("INSERT INTO PATIENTEN (ID, NAME, VORNAME, UHS_PAT, UHS_NAME) VALUES"
                    " (8101, 'Etikett', 'Erna', 1, 'UHS Nordheim')")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()
        cls.abteilung = cls.login("abteilung", "vek", "Abteilung Nordheim").cookie()
        assert cls.elw and cls.abteilung

    def report(self, query, cookie=None):
        return self.get("/report.pdf?" + query, cookie or self.elw)

    def test_a_label_beside_a_long_report_answers_at_once(self):
        done = {}

        def long_report():
            started = time.monotonic()
            done["answer"] = self.report("name=lang")
            done["seconds"] = time.monotonic() - started

        worker = threading.Thread(target=long_report)
        worker.start()
        labels = []
        while worker.is_alive():
            started = time.monotonic()
            a = self.report("name=etikett&id=8101")
            labels.append((a.status, time.monotonic() - started, a.body if a.status != 200 else ""))
            if a.status == 503:
                break
            time.sleep(0.05)
        worker.join()
        self.assertTrue(done["answer"].raw.startswith(b"%PDF"))
        busy = [l for l in labels if l[0] == 503]
        self.assertTrue(busy, (labels, done["seconds"]))
        self.assertEqual(busy[0][2], BUSY)
        # A hang guard only: the label waits a moment, not for the report.
        self.assertLess(busy[0][1], done["seconds"])
        # With the printer free the label is drawn.
        a = self.report("name=etikett&id=8101")
        self.assertEqual(a.status, 200)
        self.assertTrue(a.raw.startswith(b"%PDF"))

    def test_a_report_too_large_is_refused_before_its_layout(self):
        a = self.report("name=riesig")
        self.assertFalse(a.raw.startswith(b"%PDF"))
        self.assertIn("Der Bericht ist zu umfangreich", self.service.log())
        # The printer is free again at once.
        self.assertEqual(self.report("name=etikett&id=8101").status, 200)

    def test_every_line_stands_on_one_page_only(self):
        a = self.report("name=kapitel")
        self.assertEqual(a.status, 200)
        pages = pdftools.words(a.raw)
        self.assertGreaterEqual(len(pages), 3)
        seen = {}
        for n, words in enumerate(pages, 1):
            for w in words:
                if w.text[:1] in "KW" and w.text[1:].isdigit():
                    seen.setdefault(w.text, []).append(n)
        expected = {"K%03d" % i for i in range(90)}
        self.assertTrue(expected <= set(seen), sorted(expected - set(seen))[:5])
        twice = {t: p for t, p in seen.items() if len(p) != 1}
        self.assertEqual(twice, {})

    def test_documents_of_an_operation_the_department_may_not_see(self):
        cases = [
            # (query, refused)
            ("name=einsatz&einsatznummer=9001", True),
            ("name=kommplan&einsatznummer=9001", True),
            ("name=einsatz&einsatznummer=1", False),
            ("name=kommplan&einsatznummer=99999", False),  # no such operation: its own answer
        ]
        for query, refused in cases:
            with self.subTest(query=query):
                a = self.report(query, self.abteilung)
                if refused:
                    self.assertEqual(a.status, 403)
                    self.assertIn("Keine Berechtigung!", a.body)
                else:
                    self.assertNotEqual(a.status, 403)
        self.assertIn('Bericht "kommplan" abgelehnt: Einsatz 9001', self.service.log())
        # Users without a place get them.
        self.assertTrue(self.report("name=kommplan&einsatznummer=9001").raw.startswith(b"%PDF"))


if __name__ == "__main__":
    unittest.main()
