"""Reports that could hold everyone up, and what reports draw, through the
real program: a patient label beside a long report answers at once (503 when
the printer is busy), a report too large is refused before its layout, a
report of more pages than allowed stops its layout, the report of an
operation with more journal rows than one report reads is refused, the
memory of one report stays bounded, every line of text stands on one page
only, and documents of an operation a department may not see are refused
with 403."""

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
    # More paragraphs than one report may hold.
    "absaetze": "<html><body>" + "<p>Zeile</p>" * 150001 + "</body></html>",
    # Within both limits, but more than 1000 pages.
    "seiten": "<html><body>" + "<P>Zeile</P>" * 149000 + "</body></html>",
}
# Reports refused before or while they are laid out: (name, refusal).
TOO_LARGE = [
    ("riesig", "Der Bericht ist zu umfangreich (13 MB HTML, höchstens 12 MB)"),
    ("absaetze", "Der Bericht ist zu umfangreich (150001 Absätze und Tabellenzellen, höchstens 150000)"),
    ("seiten", "Der Bericht hat mehr als 1000 Seiten"),
]

# Operations with journals of many rows: (number, rows, refused).
JOURNALS = [(9102, 200000, True), (9103, 20000, True), (9104, 2000, False)]
TOO_MANY_ROWS = "Der Bericht ist zu umfangreich (mehr als 10000 Datenzeilen)"
MIB = 1 << 20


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
        for number, rows, _ in JOURNALS:
            cls.db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, EROEFF_BENUTZER, EINSATZART, STICHWORT, ORT)"
                        " VALUES (%d, 'Alarmiert', 'admin', 'B', 'B 2', 'Nordheim')" % number)
            cls.db.exec("INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, ADD_USER, ADD_TIMESTAMP, TYP, VON, AN, EINTRAG)"
                        " SELECT %d, 'import', '2026-01-01' + INTERVAL seq SECOND, 'Meldung', 'ELW 1', 'HLF 1',"
                        " CONCAT('Lagemeldung ', seq, ': ', REPEAT('Text ', 20)) FROM seq_1_to_%d" % (number, rows))

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()
        cls.abteilung = cls.login("abteilung", "vek", "Abteilung Nordheim").cookie()
        assert cls.elw and cls.abteilung
        cls.baseline = cls.status_kib("VmRSS") * 1024
        cls.own_allocator = vekweb_run.own_allocator(cls.service.proc.pid)

    def report(self, query, cookie=None):
        return self.get("/report.pdf?" + query, cookie or self.elw)

    @classmethod
    def status_kib(cls, key):
        with open("/proc/%d/status" % cls.service.proc.pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
        raise AssertionError(key)

    def with_peak_memory(self, work):
        """work()'s result and how far the service's resident memory rose
        during it above what it held once started, in bytes (the peak is
        reset first; memory kept from earlier requests counts too)."""
        with open("/proc/%d/clear_refs" % self.service.proc.pid, "w") as f:
            f.write("5")
        result = work()
        return result, self.status_kib("VmHWM") * 1024 - self.baseline

    def assertGrewLittle(self, grown):
        if not self.own_allocator:
            self.assertLess(grown, 256 * MIB)

    def test_reports_of_operations_with_long_journals(self):
        for number, rows, refused in JOURNALS:
            with self.subTest(rows=rows):
                started = time.monotonic()
                a, grown = self.with_peak_memory(lambda: self.report("name=einsatz&einsatznummer=%d" % number))
                seconds = time.monotonic() - started
                self.assertGrewLittle(grown)
                if refused:
                    self.assertEqual(a.status, 400)
                    self.assertIn(TOO_MANY_ROWS, a.body)
                    # A hang guard only: refused from the data, not laid out.
                    self.assertLess(seconds, 60)
                else:
                    self.assertEqual(a.status, 200)
                    pages = pdftools.words(a.raw)
                    self.assertGreater(len(pages), 20)
                    text = " ".join(w.text for w in pages[-1])
                    self.assertIn("%d:" % rows, text)
        self.assertIn('Fehler bei "Getreport". (' + TOO_MANY_ROWS + ")", self.service.log())
        # The printer is free again.
        self.assertEqual(self.report("name=etikett&id=8101").status, 200)

    def test_reports_too_large_are_refused_before_or_while_laid_out(self):
        for name, refusal in TOO_LARGE:
            with self.subTest(name=name):
                a, grown = self.with_peak_memory(lambda: self.report("name=" + name))
                self.assertEqual(a.status, 400)
                self.assertIn(refusal, a.body)
                self.assertGrewLittle(grown)
                self.assertIn("Fehler HTML2PDF: " + refusal, self.service.log().replace("\r", ""))
                # The printer is free again at once.
                self.assertEqual(self.report("name=etikett&id=8101").status, 200)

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
