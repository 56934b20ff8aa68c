"""The departments' parts of the operation report (saveeb) through the real
program on the demo database: each department's field values replace only
its own rows; closing stores the rendered document with the report hash over
the rows of all departments, recomputed here by the documented rule."""

import hashlib
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

DEFAULT_TEXTS = ("VEK#", "#|", "=>", "#EB#")


class ReportData(vekweb_run.ServiceTestCase):

    @classmethod
    def prepare(cls):
        # A unit of Südheim works in operation 1, so both departments may
        # write its report.
        cls.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, DISPONIERT, AKTIV)"
                    " VALUES ('RTW 1', 1, NOW(), 1)")

    def session(self, funktion, user="abteilung"):
        cookie = self.login(user, "vek", funktion).cookie()
        self.assertIsNotNone(cookie, funktion)
        return cookie

    def save(self, cookie, *pairs):
        """saveeb with the form lines in the order given."""
        return self.request("POST", "/service.html", [("action", "saveeb")] + list(pairs), cookie)

    def rows(self, department, number=1):
        return [[bytes.fromhex(f).decode(), bytes.fromhex(d).decode()] for f, d in self.db.rows(
            "SELECT HEX(FELDID), HEX(DATEN) FROM EBERICHT_DATEN WHERE ENR = %d AND ABTEILUNG = '%s'"
            " ORDER BY ID" % (number, department))]

    def expected_hash(self, number, texts=DEFAULT_TEXTS):
        opening, after_number, between, closing = texts
        items = [bytes.fromhex(f).decode() + between + bytes.fromhex(d).decode() for f, d in self.db.rows(
            "SELECT HEX(FELDID), HEX(DATEN) FROM EBERICHT_DATEN WHERE ENR = %d ORDER BY ID" % number)]
        text = opening + str(number) + after_number + ",".join(items) + closing
        return hashlib.sha256(text.encode("utf-8")).hexdigest().upper()

    def documents(self, number=1):
        return self.db.rows("SELECT add_user, hash, `type` FROM ebericht_dokumente WHERE enr = %d ORDER BY id" % number)

    def test_departments_keep_each_others_rows_and_closing_stores_documents(self):
        nord = self.session("Abteilung Nordheim")
        sued = self.session("Abteilung Südheim")
        self.assertEqual([f for f, _ in self.rows("Nordheim")], ["KRAEFTE", "FAHRZEUGE", "STUNDEN", "TAETIGKEITEN"])

        # Received order, line-break code in any case, the value as sent
        # (no word filter), "id_" in lower case is no field.
        page = self.save(nord, ("einsatznummer", "1"), ("ID_TAETIGKEITEN", "Rettung~~ZEILENUMBRUCHLöschen"),
                         ("id_klein", "nein"), ("ID_KRAEFTE", "20"), ("ID_BEMERKUNG", "update delete insert <b>x</b>"))
        self.assertEqual(page.status, 200)
        self.assertIn('id="ebdatenform"', page.body)
        self.assertEqual(self.rows("Nordheim"), [["TAETIGKEITEN", "Rettung\nLöschen"], ["KRAEFTE", "20"],
                                                 ["BEMERKUNG", "update delete insert <b>x</b>"]])
        self.assertEqual(self.documents(), [])

        self.save(sued, ("einsatznummer", "1"), ("ID_KRAEFTE", "6"), ("ID_FAHRZEUGE", "RTW 1"))
        self.save(sued, ("einsatznummer", "1"), ("ID_KRAEFTE", "7"))
        self.assertEqual(self.rows("Südheim"), [["KRAEFTE", "7"]])
        self.assertEqual(self.rows("Nordheim")[1], ["KRAEFTE", "20"])

        # Closing: the document with the hash over both departments' rows.
        page = self.save(nord, ("einsatznummer", "1"), ("ID_KRAEFTE", "21"), ("closebericht", "1"))
        first = self.expected_hash(1)
        self.assertEqual(self.documents(), [["abteilung", first, "0"]])
        self.assertIn(first, page.body)
        data = bytes.fromhex(self.db.scalar("SELECT HEX(data) FROM ebericht_dokumente WHERE enr = 1")).decode()
        for text in ("Angaben der Abteilungen", "Nordheim", "Südheim", "21", "7"):
            self.assertIn(text, data)

        # Closing again after a change: a second document, its own hash;
        # the first stays as it was.
        self.save(sued, ("einsatznummer", "1"), ("ID_KRAEFTE", "8"), ("closebericht", "1"))
        second = self.expected_hash(1)
        self.assertNotEqual(first, second)
        self.assertEqual(self.documents(), [["abteilung", first, "0"], ["abteilung", second, "0"]])

        # A save without fields empties the department's part.
        self.save(sued, ("einsatznummer", "1"))
        self.assertEqual(self.rows("Südheim"), [])
        self.assertEqual(len(self.rows("Nordheim")), 1)

    def test_hash_texts_are_read_from_the_settings_at_each_use(self):
        texts = ("ANF:", "|#", "~>", ":END")
        path = os.path.join(self.folder.path, "vekweb.ini")
        with open(path, encoding="utf-8", newline="") as f:
            original = f.read()
        text = original
        for key, value in zip(("HashAnfang", "HashTrenner", "HashFeldtrenner", "HashEnde"), texts):
            text = vekweb_run.set_ini(text, "Einsatzbericht", key, value)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        try:
            nord = self.session("Abteilung Nordheim")
            self.save(nord, ("einsatznummer", "3"), ("ID_KRAEFTE", "4"), ("ID_PUMPEN", "2"), ("closebericht", "1"))
        finally:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(original)
        hashes = [h for _, h, _ in self.documents(3)]
        self.assertEqual(hashes, [self.expected_hash(3, texts)])
        self.assertNotEqual(hashes[0], self.expected_hash(3))

    def test_refusals(self):
        nord = self.session("Abteilung Nordheim")
        before = self.db.scalar("SELECT COUNT(*) FROM EBERICHT_DATEN")
        cases = [
            (nord, [], "Keine Einsatznummer"),
            # Operation 2 lies in Südheim: not Nordheim's to write.
            (nord, [("einsatznummer", "2")], "Keine Einsatznummer"),
            (nord, [("einsatznummer", "1|X")], "Keine Einsatznummer"),
        ]
        for cookie, pairs, answer in cases:
            with self.subTest(pairs=pairs):
                self.assertEqual(self.save(cookie, *(pairs + [("ID_KRAEFTE", "99"), ("closebericht", "1")])).body,
                                 answer)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EBERICHT_DATEN"), before)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EBERICHT_DATEN WHERE DATEN = '99'"), "0")
        self.assertEqual(self.documents(2), [])


if __name__ == "__main__":
    unittest.main()
