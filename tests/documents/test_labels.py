"""Patient labels and wristbands through the real program (report.pdf with
name=etikett): page sizes, the place and alignment of every text, the cut
street, a missing row, a database without the insurer column."""

import datetime
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import pdftools  # noqa: E402
import vekweb_run  # noqa: E402

# Liberation Sans at 10 pt: the advance of a blank.
BLANK_10PT = 2.7783203125 * 1.0


def add_patient(db, number, name, first, birth, street, house, plz, place, insurer=True):
    columns = "NAME, VORNAME, GEBDATUM, STRASSE, HAUSNUMMER, PLZ, ORT, UHS_PAT, UHS_PATNUMMER, UHS_NAME"
    values = "'%s', '%s', '%s', '%s', '%s', '%s', '%s', 1, '%s', 'UHS Nordheim'" % (
        name, first, birth, street, house, plz, place, number)
    if insurer:
        columns += ", KRANKENKASSE"
        values += ", 'Techniker Krankenkasse'"
    db.exec("INSERT INTO PATIENTEN (%s) VALUES (%s)" % (columns, values))
    return db.scalar("SELECT MAX(ID) FROM PATIENTEN")


class LabelCase(vekweb_run.ServiceTestCase):
    insurer = True

    @classmethod
    def prepare(cls):
        if not cls.insurer:
            cls.db.exec("ALTER TABLE PATIENTEN DROP COLUMN KRANKENKASSE")
        # 30 characters with umlauts; the cut keeps 22 characters, not bytes.
        cls.patient = add_patient(cls.db, "17", "Müller-Lüdenscheidt", "Jörg", "05.11.1980",
                                  "Über-der-Brücke-Straßenweg-Ost", "12a", "65001", "Nordheim",
                                  insurer=cls.insurer)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.uhs = cls.login("uhsleitung", "vek", "*UHS*UHS Nordheim").cookie()
        if not cls.uhs:
            cls.tearDownClass()
            raise RuntimeError("login failed")

    def label(self, query):
        a = self.get("/report.pdf?name=etikett&" + query, self.uhs)
        self.assertEqual(a.status, 200)
        self.assertTrue(a.raw.startswith(b"%PDF-"), a.raw[:300])
        return a.raw

    def line_at(self, words, top):
        return [w for w in words if abs(w.y0 - top) < 1.0]


class Labels(LabelCase):
    def test_label_page_and_the_place_of_every_text(self):
        pdf = self.label("id=%s" % self.patient)
        info = pdftools.info(pdf)
        self.assertEqual(info["Pages"], "1")
        self.assertEqual(info["Title"], "Report VEKweb")
        self.assertEqual(pdftools.page_size(pdf), (230, 142))
        words = pdftools.words(pdf)[0]
        today = datetime.date.today().strftime("%d.%m.%Y")
        # (top, left edge or None, right edge or None, words)
        cases = [
            (16, 10, None, ["Techniker", "Krankenkasse"]),
            (40, 10, None, ["Müller-Lüdenscheidt,", "Jörg"]),
            (55, 10, None, ["Über-der-Brücke-Straße", "12a"]),
            (54, None, 221, ["05.11.1980"]),
            (70, 10, None, ["65001", "Nordheim"]),
            (125, None, 221, [today]),
        ]
        for top, left, right, expected in cases:
            with self.subTest(top=top, text=expected):
                line = [w for w in self.line_at(words, top)
                        if (left is None or w.x0 < 150) and (right is None or w.x0 >= 150)]
                self.assertEqual([w.text for w in line], expected, words)
                if left is not None:
                    self.assertAlmostEqual(line[0].x0, left, delta=0.5)
                if right is not None:
                    self.assertAlmostEqual(line[-1].x1, right, delta=0.5)
        fonts = pdftools.fonts(pdf)
        self.assertEqual({n.split("+")[-1] for n, _, _ in fonts}, {"LiberationMono"})
        self.assertTrue(all(e for _, _, e in fonts))
        # Nothing else on the page: the two identifier places stay empty.
        self.assertEqual(len(words), 10, words)

    def test_wristband_line(self):
        pdf = self.label("id=%s&small=1" % self.patient)
        self.assertEqual(pdftools.page_size(pdf), (153, 48))
        self.assertEqual(pdftools.info(pdf)["Pages"], "1")
        words = pdftools.words(pdf)[0]
        first = self.line_at(words, 11)
        self.assertEqual([w.text for w in first], ["Müller-Lüdenscheidt,", "Jörg"])
        self.assertAlmostEqual(first[0].x0, 10, delta=0.5)
        second = self.line_at(words, 26)
        self.assertEqual([w.text for w in second], ["#17", "-", "05.11.1980"])
        self.assertAlmostEqual(second[0].x0, 10, delta=0.5)
        # two blanks on each side of the hyphen
        self.assertAlmostEqual(second[1].x0 - second[0].x1, 2 * BLANK_10PT, delta=0.2, msg=second)
        self.assertAlmostEqual(second[2].x0 - second[1].x1, 2 * BLANK_10PT, delta=0.2)
        self.assertEqual({n.split("+")[-1] for n, _, _ in pdftools.fonts(pdf)}, {"LiberationSans"})

    def test_an_id_without_row_still_gives_a_label(self):
        for query in ("id=999999", "id=abc", "small=1&id=999999"):
            with self.subTest(query=query):
                pdf = self.label(query)
                words = pdftools.words(pdf)[0]
                top = 11 if "small" in query else 40
                self.assertEqual([w.text for w in self.line_at(words, top)], [","])

    def test_other_levels_need_the_key(self):
        cookie = self.login("einsatzleiter", "vek", "ELW 1").cookie()
        rights = os.path.join(self.folder.path, "reports.dat")
        with open(rights, encoding="utf-8-sig") as f:
            text = f.read()
        try:
            with open(rights, "w", encoding="utf-8") as f:
                f.write(text.replace("[elw]\n", "[elw]\netikett=0\n"))
            a = self.get("/report.pdf?name=etikett&id=%s" % self.patient, cookie)
            self.assertEqual(a.status, 400)
            self.assertIn("Keine Berechtigung zum Aufrufen der Vorlage.", a.body)
        finally:
            with open(rights, "w", encoding="utf-8") as f:
                f.write(text)
        self.label("id=%s" % self.patient)

    def test_the_collection_point_list_links_label_and_wristband(self):
        a = self.get("/service.html?showsite=start", self.uhs)
        self.assertEqual(a.status, 200)
        self.assertIn('report.pdf?name=etikett&amp;id=%s"' % self.patient, a.body)
        self.assertIn('report.pdf?name=etikett&amp;small=1&amp;id=%s"' % self.patient, a.body)


class LabelsWithoutInsurerColumn(LabelCase):
    insurer = False

    def test_label_without_insurer_column(self):
        pdf = self.label("id=%s" % self.patient)
        words = pdftools.words(pdf)[0]
        self.assertEqual(self.line_at(words, 16), [])
        self.assertEqual([w.text for w in self.line_at(words, 40)], ["Müller-Lüdenscheidt,", "Jörg"])
        self.assertNotIn("generatelabel", self.service.log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
