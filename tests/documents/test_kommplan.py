"""The communication plan through the real program (report.pdf with
name=kommplan): landscape pages for a table of section layouts, the place of
every box by its name, the page footers, the symbols as pictures 60 pixels
high, the control centre, the logo, the texts of names and channels, the
answer without sections and the operation guard. The PDFs are checked with
poppler."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import images  # noqa: E402
import pdftools  # noqa: E402
import vekweb_run  # noqa: E402

PT = 0.75  # points per unit of the page canvas (96 per inch)
NO_SECTIONS = ("Es wurden noch keine Abschnitte angelegt. Aus diesem Grund konnte kein "
               "Kommunikationsverzeichnis erstellt werden.")
EL_SYMBOL = "VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0icmVkIiB0ZXh0PSJFTCIvPg=="  # <befehlsstelle ... text="EL"/>
SYMBOL = "VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+"  # text="UEAL"
BAD_SYMBOLS = ("VEKTZ_!!", "Text ohne Element")  # not Base64; no XML element

# Layouts: operation number -> (numbers of subsections of its top-level
# sections in name order, centres of the boxes per page, centres of the
# subsection boxes of each section that has some).
LAYOUTS = {
    9001: ("five", [0] * 5, [[160, 360, 560, 760, 960]], {}),
    9002: ("six", [0] * 6, [[160, 360, 560, 760, 960], [560]], {}),
    9003: ("eleven", [0] * 11, [[160, 360, 560, 760, 960], [160, 360, 560, 760, 960], [560]], {}),
    9004: ("three subsections at slot 0", [3, 0], [[360, 960]], {0: [160, 360, 560]}),
    9005: ("the last box at 960 with two subsections", [0, 2], [[160, 960]], {1: [760, 960]}),
    9006: ("six subsections", [6], [[560]], {0: [160, 360, 560, 760, 960]}),  # the sixth lies off the page
}


def section_name(number, i):
    return "S%d%s" % (number % 100, chr(ord("A") + i))


def insert_operation(db, number, keyword="Brand", place="Nordheim", district="", comm=None):
    db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, STICHWORT_KLARTEXT, ORT, ORTSTEIL) "
            "VALUES (%d, 'Alarmiert', '%s', '%s', '%s')" % (number, keyword, place, district))
    if comm is not None:
        columns = ", ".join(comm)
        values = ", ".join("'%s'" % v for v in comm.values())
        db.exec("INSERT INTO EINSAETZE_KOMMUNIKATION (EINSATZNUMMER, %s) VALUES (%d, %s)" % (columns, number, values))


def insert_section(db, number, name, parent=-1, symbol=SYMBOL, kanal="12", rufname="Florian 1", eal="EAL"):
    db.exec("INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG, RUFNAME, KANAL, EAL, PARENT, TAKTZEICHEN) "
            "VALUES (%d, '%s', '%s', '%s', '%s', %s, '%s')" % (number, name, rufname, kanal, eal,
                                                                 "NULL" if parent is None else parent, symbol))
    return int(db.scalar("SELECT MAX(ID) FROM EINSATZABSCHNITTE"))


class Kommplan(vekweb_run.ServiceTestCase):
    settings = [("VEKweb", "Organisation", "Feuerwehr Musterstadt")]

    @classmethod
    def prepare(cls):
        db = cls.db
        for number, (_, counts, _, _) in LAYOUTS.items():
            insert_operation(db, number, comm={"SHOWLST": "0"})
            for i, count in enumerate(counts):
                # PARENT NULL counts as top level like -1
                parent = insert_section(db, number, section_name(number, i), parent=None if i == 1 else -1)
                for k in range(count):
                    sub = insert_section(db, number, "U%d%s%d" % (number % 100, chr(ord("A") + i), k))
                    db.exec("UPDATE EINSATZABSCHNITTE SET PARENT = %d WHERE ID = %d" % (parent, sub))
        # Texts, channels, symbols, a sub-subsection; no control centre row.
        insert_operation(db, 9100, keyword="Technische Hilfeleistung groß", place="Südheim", district="Mitte")
        insert_section(db, 9100, "Bereitstellungsraum Nord", kanal="", symbol=BAD_SYMBOLS[0])
        top = insert_section(db, 9100, "Verkehrsabsicherung Bundesstraße Süd", kanal="K" * 23)  # 30 characters
        sub = insert_section(db, 9100, "Unterabschnitt", parent=top, kanal="K" * 31, symbol=BAD_SYMBOLS[1])
        insert_section(db, 9100, "Untenunter", parent=sub)
        insert_operation(db, 9101)  # no sections at all

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()
        if not cls.elw:
            cls.tearDownClass()
            raise RuntimeError("login failed")

    def plan(self, number, cookie=None):
        a = self.get("/report.pdf?name=kommplan&einsatznummer=%s" % number, cookie or self.elw)
        self.assertEqual(a.status, 200)
        self.assertEqual((a.header("Content-Type") or "").split(";")[0], "application/pdf")
        self.assertTrue(a.raw.startswith(b"%PDF-"), a.raw[:300])
        self.assertEqual(pdftools.page_size(a.raw), (842, 595))
        return a.raw

    def word(self, page, text):
        found = [w for w in page if w.text == text]
        self.assertEqual(len(found), 1, (text, page))
        return found[0]

    def topmost(self, page, text):
        return min((w for w in page if w.text == text), key=lambda w: w.y0)

    def assert_at(self, word, x, y):
        self.assertAlmostEqual(word.x0, x * PT, delta=0.3, msg=word)
        self.assertAlmostEqual(word.y0, y * PT, delta=0.3, msg=word)

    def test_section_layouts(self):
        for number, (what, counts, centres, subs) in LAYOUTS.items():
            with self.subTest(layout=what):
                pdf = self.plan(number)
                pages = pdftools.words(pdf)
                self.assertEqual(len(pages), len(centres))
                self.assertEqual(pdftools.info(pdf)["Pages"], str(len(centres)))
                section = 0
                for p, (page, xs) in enumerate(zip(pages, centres), 1):
                    footer = [w.text for w in pdftools.lines(page)[-1]]
                    self.assertEqual(footer, ["Seite", str(p), "/", str(len(centres))])
                    self.assert_at(self.word(page, "Seite"), 1000, 732)
                    self.assert_at(self.word(page, "Kommunikationsplan"), 265, 56)
                    for x in xs:
                        top = 350 if counts[section] else 450
                        self.assert_at(self.word(page, section_name(number, section)), x - 80, top + 80)
                        for k, e in enumerate(subs.get(section, [])):
                            self.assert_at(self.word(page, "U%d%s%d" % (number % 100, chr(ord("A") + section), k)),
                                           e - 80, 640)
                        section += 1
                    self.assertNotIn("Leitstelle", [w.text for w in page])  # SHOWLST 0
                    # No other section on this page.
                    names = [w.text for w in page if w.text.startswith("S%d" % (number % 100))]
                    self.assertEqual(len(names), len(xs), names)
                self.assertEqual(section, len(counts))
                # Every box and the command box have their symbol, 60 pixels high.
                boxes = len(counts) + sum(counts)
                pictures = pdftools.images(pdf)
                self.assertEqual(len(pictures), boxes, pictures)
                self.assertTrue(all(h == 60 for _, _, h in pictures), pictures)

    def test_texts_symbols_and_a_missing_control_centre(self):
        pdf = self.plan(9100)
        pages = pdftools.words(pdf)
        self.assertEqual(len(pages), 1)
        page = pages[0]
        text = [w.text for w in page]
        # BSR for the staging area; 22 characters and a full stop; no sub-subsection
        self.assertIn("BSR", text)
        self.assertNotIn("Bereitstellungsraum", text)
        cut = [w for w in pdftools.lines(page) if w[0].text == "Verkehrsabsicherung"][0]
        self.assertEqual([w.text for w in cut], ["Verkehrsabsicherung", "Bu."])
        self.assertNotIn("Untenunter", text)
        # The cut name stays inside its box (x = 960, right edge at 1050).
        self.assertLessEqual(cut[-1].x1, (960 + 88) * PT + 0.5)
        # Place line: 25 characters of the keyword, place and district.
        line = [w.text for w in [l for l in pdftools.lines(page) if l[0].text == "Einsatz:"][0]]
        self.assertEqual(line, ["Einsatz:", "Technische", "Hilfeleistung", "-", "Südheim", "Mitte"])
        # Channels: none for an empty one, 23 + 2 characters at 8 pt, 33 at 7 pt.
        regular = [w for w in page if w.text == "Florian"][0]  # call signs at 10 pt
        channels = {w.text: w for w in page if w.text.startswith("<K")}
        self.assertEqual(sorted(len(t) for t in channels), [25, 33])
        for t, w in channels.items():
            size = 8 if len(t) == 25 else 7
            # font heights are whole pixels at 96 dpi, as on a screen: 8 pt 11 px, 7 pt 9 px, 10 pt 13 px
            self.assertAlmostEqual((w.y1 - w.y0) / (regular.y1 - regular.y0), round(size * 4 / 3) / 13,
                                   delta=0.01, msg=t)
        # No control centre row: no box, no command texts, no command symbol.
        self.assertNotIn("Leitstelle", text)
        self.assertEqual([w.text for w in [l for l in pdftools.lines(page) if l[0].text == "EL:"][0]], ["EL:"])
        # Pictures: the long-named box has its symbol; the boxes with bad
        # descriptions and the command box without one have none.
        pictures = pdftools.images(pdf)
        self.assertEqual(len(pictures), 1, pictures)

    def test_the_demo_operation(self):
        pdf = self.plan(1)
        pages = pdftools.words(pdf)
        self.assertEqual(len(pages), 2)
        first = pages[0]
        # Control centre and command box of the demo operation.
        self.assert_at(self.topmost(first, "Leitstelle"), 110, 165)
        self.assert_at(max((w for w in first if w.text == "Leitstelle"), key=lambda w: w.y0), 110, 186)  # its name
        self.assert_at(self.topmost(first, "Einsatzleitung"), 435, 165)
        self.assert_at(self.word(first, "EL:"), 435, 184)
        self.assert_at(self.word(first, "Tel.:"), 435, 218)
        self.assert_at(self.word(first, "Stand:"), 880, 114)
        # The organisation's name in the logo box, wrapped from (60, 57).
        self.assert_at(self.word(first, "Feuerwehr"), 60, 57)
        # Command and control centre symbols beside the boxes' symbols.
        pictures = pdftools.images(pdf)
        self.assertTrue(all(h == 60 for _, _, h in pictures), pictures)
        # page 1: command, control centre, 3 top-level boxes, 4 subsections
        self.assertEqual(sum(1 for p, _, _ in pictures if p == 1), 9)
        # Where the symbols stand: the command's with its top left at (600, 170);
        # the first box's (centre 160, top 350, a picture 86 wide) from its top
        # T + 10, centred in 90 from x - 45: (90 - 86 + 1) / 2 = 2.5 gives 2.
        raster = pdftools.raster(pdf)[0]

        def inked(y, x0, x1):
            xs = [x for x in range(x0, x1) if raster.at(x, y) != (255, 255, 255)]
            return (xs[0], xs[-1]) if xs else None

        self.assertEqual(inked(200, 590, 700)[0], 600)
        for y in (360, 380):
            left, right = inked(y, 80, 240)
            self.assertEqual(left, 117, y)
            self.assertIn(right, (202, 203), y)  # the rasteriser may touch the next pixel
        self.assertIsNone(inked(359, 80, 240))

    def test_logo_beside_the_program(self):
        logo = os.path.join(self.folder.path, "logo.png")
        with open(logo, "wb") as f:
            f.write(images.png(150, 70, (200, 0, 0)))
        try:
            pdf = self.plan(9001)
        finally:
            os.remove(logo)
        page = pdftools.words(pdf)[0]
        self.assertNotIn("Feuerwehr", [w.text for w in page])
        pictures = pdftools.images(pdf)
        self.assertIn((1, 150, 70), pictures)
        raster = pdftools.raster(pdf)[0]
        # the logo at its own size from (60, 53)
        for (x, y), colour in (((60 + 2, 53 + 2), (200, 0, 0)), ((60 + 147, 53 + 67), (200, 0, 0)),
                               ((60 + 153, 53 + 35), (255, 255, 255)), ((60 + 75, 53 + 73), (255, 255, 255))):
            self.assertTrue(all(abs(a - b) <= 4 for a, b in zip(raster.at(x, y), colour)), (x, y, raster.at(x, y)))
        # Missing again: the name.
        self.assertIn("Feuerwehr", [w.text for w in pdftools.words(self.plan(9001))[0]])

    def test_answers_without_a_document(self):
        for number in (9101, 2):
            with self.subTest(number=number):
                a = self.get("/report.pdf?name=kommplan&einsatznummer=%s" % number, self.elw)
                self.assertEqual(a.status, 200)
                self.assertEqual((a.header("Content-Type") or "").split(";")[0], "text/plain")
                self.assertEqual(a.body, NO_SECTIONS)
        for number in ("999999", "abc", "", "1%20OR%201%3D1"):
            with self.subTest(number=number):
                a = self.get("/report.pdf?name=kommplan&einsatznummer=%s" % number, self.elw)
                self.assertEqual(a.raw, b"")

    def test_the_operation_guard(self):
        # A department user gets the plans of the department's operations
        # only; a section user those of the section.
        cases = [
            (("abteilung", "vek", "Abteilung Südheim"), 2, True),
            # (operation 1 counts as Südheim's: RTW 1 of Südheim served it)
            (("abteilung", "vek", "Abteilung Südheim"), 2026000005, False),
            (("abschnitt", "vek", "Abschnitt Nord"), 3, True),
            (("abschnitt", "vek", "Abschnitt Nord"), 1, False),
        ]
        for (user, password, funktion), number, allowed in cases:
            with self.subTest(user=funktion, number=number):
                cookie = self.login(user, password, funktion).cookie()
                self.assertTrue(cookie)
                a = self.get("/report.pdf?name=kommplan&einsatznummer=%d" % number, cookie)
                if allowed:
                    self.assertEqual(a.status, 200)
                    self.assertEqual(a.body, NO_SECTIONS)
                else:
                    # an operation that exists but is not the session's: the refusal, no plan
                    self.assertEqual(a.status, 403)
                    self.assertNotIn(b"%PDF", a.raw)


if __name__ == "__main__":
    unittest.main()
