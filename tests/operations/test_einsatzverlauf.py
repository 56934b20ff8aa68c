"""Journal entries of an operation (saveeinsatzverlauf) through the real
program on the demo database, with the stand-in central server: the entry
with its checksum, short data messages to radio recipients as task rows and
measures, line breaks, refusals, and a recipient that fails after the
entry was written."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

FAILED = "Fehler beim Speichern des Eintrags!"


class Einsatzverlauf(outside_peers.QuietCentral):

    @classmethod
    def prepare(cls):
        super().prepare()
        cls.allow("abschnitt", "saveeinsatzverlauf")
        cls.db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES"
                    " (80, 'Alarmiert'), (81, 'Alarmiert'), (82, 'Geschlossen'), (83, 'Alarmiert')")

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def save(self, number, eintrag, **extra):
        form = {"einsatznummer": number, "typ": "Lagemeldung", "von": "ELW 1", "an": "Leitstelle"}
        form.update(extra)
        form["eintrag"] = eintrag
        return self.action(self.elw, "saveeinsatzverlauf", **form).body

    def journal(self, number):
        return self.db.rows("SELECT ADD_USER, TYP, VON, AN, HEX(EINTRAG) FROM EINSATZVERLAUF"
                            " WHERE EINSATZNUMMER = %d ORDER BY ID" % number)

    def tasks(self, number):
        return self.db.rows("SELECT ADD_USER, ALARM, ANST_ID, FREE, HEX(WERT), TEXT, ADD_TIME IS NOT NULL"
                            " FROM AUFGABEN WHERE EINSATZNUMMER = %d ORDER BY ID" % number)

    def measures(self, number):
        return self.db.rows("SELECT ADD_USER, EINTRAG, COALESCE(CHECKSUM, 'NULL') FROM MASSNAHMEN"
                            " WHERE EINSATZNUMMER = %d ORDER BY ID" % number)

    def test_entry_to_two_recipients(self):
        # a lone carriage return and a line feed: the record drops the first
        text = "Lage\r ruhig\nZweite Zeile"
        mark = self.central.mark()
        self.assertEqual(self.save("80", text, sds="6123450101|ELW 1,6123451101|RTW 1"), "ok")
        self.assertEqual(self.journal(80), [["einsatzleiter", "Lagemeldung", "ELW 1", "Leitstelle",
                                             text.encode().hex().upper()]])
        record = "*Lagemeldung*: Lage ruhig\nZweite Zeile"
        self.assertEqual(self.tasks(80), [
            ["einsatzleiter", "1", "-1", "1", ("49|-1|6123450101|" + record).encode().hex().upper(),
             "ETB SDS an ELW 1", "1"],
            ["einsatzleiter", "1", "-1", "1", ("49|-1|6123451101|" + record).encode().hex().upper(),
             "ETB SDS an RTW 1", "1"]])
        self.assertEqual(self.measures(80), [["einsatzleiter", "ETB Eintrag per SDS an ELW 1", "NULL"],
                                             ["einsatzleiter", "ETB Eintrag per SDS an RTW 1", "NULL"]])
        self.assertEqual(self.sent(mark, ["EINSATZ|MASSN|80"]),
                         ["EINSATZ|VERLAUF|80", "ALARM|AUSLOESEN", "EINSATZ|MASSN|80"])
        # The checksum: the row's time, the author, the word and the entry.
        self.assertEqual(self.db.scalar(
            "SELECT COUNT(*) FROM EINSATZVERLAUF WHERE EINSATZNUMMER = 80"
            " AND CHECKSUM = SHA2(CONCAT(ADD_TIMESTAMP, ADD_USER, 'VEK', EINTRAG), 256)"), "1")

    def test_entry_without_recipients_and_items_without_address(self):
        mark = self.central.mark()
        self.assertEqual(self.save("81", "Zeile 1\nZeile 2"), "ok")
        self.assertEqual(self.sent(mark, ["EINSATZ|VERLAUF|81"]), ["EINSATZ|VERLAUF|81"])
        self.assertEqual(self.tasks(81), [])
        # An item without "|" is a name without address.
        self.assertEqual(self.save("81", "Kurz", typ="Auftrag", sds="Nur Name"), "ok")
        self.assertEqual([r[4:6] for r in self.tasks(81)],
                         [["49|-1||*Auftrag*: Kurz".encode().hex().upper(), "ETB SDS an Nur Name"]])

    def test_refusals_write_nothing(self):
        abschnitt = self.session("abschnitt", "vek", "Abschnitt Nord")
        cases = [
            ("81", "", {}, None, "Leerer Eintrag!"),
            ("82", "Geschlossen", {}, None, FAILED),
            ("", "Ohne Einsatz", {}, None, FAILED),
            ("8x", "Keine Zahl", {}, None, FAILED),
            ("81", "Fremd", {}, abschnitt, FAILED),
        ]
        journal = self.db.scalar("SELECT COUNT(*) FROM EINSATZVERLAUF")
        mark = self.central.mark()
        for number, eintrag, extra, cookie, answer in cases:
            with self.subTest(number=number, eintrag=eintrag):
                form = {"einsatznummer": number, "eintrag": eintrag, "sds": "1|A"}
                self.assertEqual(self.action(cookie or self.elw, "saveeinsatzverlauf", **form).body, answer)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSATZVERLAUF"), journal)
        self.assertEqual(self.tasks(82), [])
        self.assertEqual(self.central.settle(mark), [])

    def test_failing_recipient_keeps_the_entry_and_the_rows_before(self):
        # The second record is longer than the task column takes.
        mark = self.central.mark()
        self.assertEqual(self.save("83", "Eintrag", sds="1|Erster,%s|Zweiter,3|Dritter" % ("9" * 70000)), "ok")
        self.assertEqual(len(self.journal(83)), 1)
        self.assertEqual([r[5] for r in self.tasks(83)], ["ETB SDS an Erster"])
        self.assertEqual([r[1] for r in self.measures(83)], ["ETB Eintrag per SDS an Erster"])
        self.assertIn("Fehler bei Saveeinsatzverlauf: ", self.service.log())
        # The row written is still handed to the central server.
        self.assertEqual(self.sent(mark, ["EINSATZ|MASSN|83"]),
                         ["EINSATZ|VERLAUF|83", "ALARM|AUSLOESEN", "EINSATZ|MASSN|83"])


if __name__ == "__main__":
    unittest.main()
