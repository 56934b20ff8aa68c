"""The station roster form (savewacheinteilung) through the real program on
the demo database's 200 positions."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402


class StationRoster(vekweb_run.ServiceTestCase):

    @classmethod
    def prepare(cls):
        cls.db.exec("UPDATE WACHEINTEILUNG_AKTUELL SET WERT1 = 'alt', WERT2 = 'alt' WHERE POS BETWEEN 7 AND 20;"
                    "INSERT INTO WACHEINTEILUNG_AKTUELL (POS, WERT1, WERT2) VALUES (201, 'alt', 'alt')")

    def setUp(self):
        self.elw = self.login("einsatzleiter", "vek", "ELW 1").cookie()

    def save(self, *pairs):
        return self.request("POST", "/service.html", [("action", "savewacheinteilung")] + list(pairs), self.elw)

    def position(self, pos):
        return self.db.rows("SELECT COALESCE(WERT1, 'NULL'), COALESCE(WERT2, 'NULL') FROM WACHEINTEILUNG_AKTUELL"
                            " WHERE POS = %d" % pos)[0]

    def test_positions_table(self):
        cases = [
            # (lines sent, position, its values afterwards)
            ([("wert1_7", "HLF 20-1"), ("wert2_7", "OBM Lange")], 7, ["HLF 20-1", "OBM Lange"]),
            ([("wert1_8", "DLK 23-1")], 8, ["DLK 23-1", "NULL"]),
            ([("wert2_9", "ohne ersten Wert")], 9, ["alt", "alt"]),
            ([("wert1_10", ""), ("wert2_10", "")], 10, ["", ""]),
            ([("wert1_11", "")], 11, ["", "NULL"]),
            # names compared without case, in any order
            ([("WERT2_12", "zweiter"), ("Wert1_12", "erster")], 12, ["erster", "zweiter"]),
            # the value as the parameter reader gives it
            ([("wert1_13", "Bitte update senden"), ("wert2_13", "a=b")], 13, ["Bitte Update_ senden", "a=b"]),
            ([("wert1_201", "zu weit"), ("wert2_201", "zu weit")], 201, ["alt", "alt"]),
        ]
        for pairs, pos, values in cases:
            with self.subTest(pairs=pairs):
                page = self.save(*pairs)
                self.assertEqual(page.status, 200)
                self.assertIn("<h2>Wacheinteilung</h2>", page.body)
                self.assertEqual(self.position(pos), values)
        # Position 14 was in no request.
        self.assertEqual(self.position(14), ["alt", "alt"])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM WACHEINTEILUNG_AKTUELL WHERE POS <= 200"), "200")

    def test_page_lists_the_200_positions_with_their_values(self):
        page = self.get("/service.html?showsite=wacheinteilung", self.elw)
        self.assertEqual(page.body.count('name="wert1_'), 200)
        self.assertEqual(page.body.count('name="wert2_'), 200)
        self.assertIn('name="wert2_2" id="wert2_2" value="HBM Schulz"', page.body)
        self.assertNotIn('name="wert1_201"', page.body)

    def test_failure_keeps_earlier_positions_and_is_logged(self):
        page = self.save(("wert1_15", "neu"), ("wert2_15", "neu"), ("wert1_16", "x" * 300))
        self.assertEqual(page.body, "")
        self.assertEqual(self.position(15), ["neu", "neu"])
        self.assertEqual(self.position(16), ["alt", "alt"])
        self.assertIn("Fehler savewacheinteilung: ", self.service.log())


if __name__ == "__main__":
    unittest.main()
