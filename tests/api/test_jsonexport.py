"""data.json through the real service: vekweb on a copy of the default
installation (its json.dat and json/ templates) and a fresh demo database,
with a few templates of this test. Rights per user level and the "default"
section, names that are no plain file names, a missing file, the escaping
of values (a double escape on purpose), NULL and numbers as texts, an empty
result, a template that is not a select, and a department user asking for
another department's operation."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

NOT_ALLOWED = "Keine Berechtigung zum Aufrufen der Vorlage."

TEMPLATES = {
    "werte": "SELECT CONCAT('a', CHAR(13), CHAR(10), '<b>', CHAR(9), 'c') AS TEXT, NULL AS LEER, 42 AS ZAHL, "
             "2.5 AS KOMMA, CAST('2024-01-02 03:04:05' AS DATETIME) AS ZEIT, 'x\\\\y/z \"q\"' AS ZEICHEN",
    "leer": "SELECT NAME FROM OPTIONEN WHERE 1 = 0",
    "loeschen": "DELETE FROM OPTIONEN",
    "zwei": "SELECT 1 AS X; DELETE FROM OPTIONEN",
    "geheim": "SELECT 'geheim' AS X",
    "nurdefault": "SELECT 'default' AS X",
    "Gross": "  select 'gross' AS X  ",
}


class JsonExport(vekweb_run.ServiceTestCase):
    @classmethod
    def prepare(cls):
        folder = cls.folder.path
        for name, sql in TEMPLATES.items():
            with open(os.path.join(folder, "json", name + ".sql"), "w", encoding="utf-8") as f:
                f.write(sql + "\r\n")
        # A file outside json/ that a name with "../" would reach.
        with open(os.path.join(folder, "draussen.sql"), "w", encoding="utf-8") as f:
            f.write("SELECT 'draussen' AS X\r\n")
        path = os.path.join(folder, "json.dat")
        with open(path, encoding="utf-8-sig") as f:
            text = f.read()
        extra = "WERTE=1\nleer=1\nloeschen=1\nzwei=1\nfehlt=1\ngross=1\ngeheim=0\n../draussen=1\n..\\draussen=1\n"
        text = text.replace("[elw]\n", "[elw]\n" + extra).replace("[default]\n", "[default]\nnurdefault=1\n")
        with open(path, "w", encoding="utf-8-sig") as f:
            f.write(text)
        # A function without a user level: its sessions use section "default".
        cls.db.exec("INSERT INTO LF_FUNKTIONEN (FUNKTION, USERLEVEL, ALLGEMEIN) VALUES ('Ohne Rolle', NULL, 1)")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()
        cls.plain = cls.login("einsatzleiter", "vek", "Ohne Rolle").cookie()
        cls.nordheim = cls.login("abteilung", "vek", "Abteilung Nordheim").cookie()

    def data(self, query, cookie=None):
        return self.get("/data.json?" + query, cookie or self.elw)

    def test_rights_and_answers(self):
        options = self.db.scalar("SELECT COUNT(*) FROM OPTIONEN")
        open_ones = [r[0] for r in self.db.rows("SELECT EINSATZNUMMER FROM EINSAETZE WHERE STATUS NOT IN "
                                                "('Geschlossen', 'Beendet') ORDER BY EINSATZNUMMER DESC")]
        self.assertTrue({"1", "2", "3"} <= set(open_ones) and "4" not in open_ones, open_ones)
        cases = [
            # query, cookie, status, body test (None: empty body)
            ("data=einsaetze_offen", None, 200, lambda rows: [r["EINSATZNUMMER"] for r in rows] == open_ones),
            ("data=leer", None, 200, lambda rows: rows == []),
            ("data=gross", None, 200, lambda rows: rows == [{"X": "gross"}]),
            ("data=nurdefault", self.plain, 200, lambda rows: rows == [{"X": "default"}]),
            ("data=nurdefault", None, 400, NOT_ALLOWED),
            ("data=einsaetze_offen", self.plain, 400, NOT_ALLOWED),
            ("data=geheim", None, 400, NOT_ALLOWED),
            ("data=unbekannt", None, 400, NOT_ALLOWED),
            ("data=..%2Fdraussen", None, 400, NOT_ALLOWED),
            ("data=..%5Cdraussen", None, 400, NOT_ALLOWED),
            ("data=json%2Fgeheim", None, 400, NOT_ALLOWED),
            ("data=", None, 200, None),
            ("andere=1", None, 200, None),
            ("data=fehlt", None, 200, None),
            # not a select: not run; the fixed replacement's one row instead
            ("data=loeschen", None, 200, lambda rows: rows == [{"Fehler": "Fehler"}]),
            ("data=zwei", None, 200, None),
        ]
        for query, cookie, status, check in cases:
            with self.subTest(query=query):
                a = self.data(query, cookie)
                self.assertEqual(a.status, status, a.body[:300])
                if check is None:
                    self.assertEqual(a.body, "")
                elif isinstance(check, str):
                    self.assertIn(check, a.body)
                else:
                    self.assertEqual(a.header("Content-Type"), "application/json; charset=utf-8")
                    self.assertTrue(check(json.loads(a.body)), a.body)
        self.assertNotIn("draussen", self.service.log())
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM OPTIONEN"), options)
        log = self.service.log()
        self.assertIn("Fehler bei DoJSONExport: ", log)
        self.assertIn("Falscher Aufbau der SQL Abfrage", log)

    def test_values_are_escaped_texts(self):
        a = self.data("data=werte")
        self.assertEqual(a.status, 200)
        [row] = json.loads(a.body)
        self.assertEqual(list(row), ["TEXT", "LEER", "ZAHL", "KOMMA", "ZEIT", "ZEICHEN"])
        self.assertEqual(row, {
            "TEXT": "a\\r\\n&lt;b&gt;\\tc",
            "LEER": "",
            "ZAHL": "42",
            "KOMMA": "2,5",
            "ZEIT": "02.01.2024 03:04:05",
            "ZEICHEN": "x\\\\y/z \"q\"",
        })
        # On the wire the escapes are escaped once more by the JSON writer.
        self.assertIn(b'"TEXT":"a\\\\r\\\\n&lt;b&gt;\\\\tc"', a.raw)

    def test_department_asks_for_another_departments_operation(self):
        own = self.data("data=einsatzverlauf&einsatznummer=1", self.nordheim)
        self.assertEqual(own.status, 200)
        self.assertTrue(all(set(r) == {"ID", "ADD_TIMESTAMP", "ADD_USER", "VON", "AN", "EINTRAG"}
                            for r in json.loads(own.body)))
        other = self.data("data=einsatzverlauf&einsatznummer=2", self.nordheim)
        self.assertEqual((other.status, other.body), (403, ""))
        # Lists without an operation number are not a department's.
        self.assertEqual(self.data("data=einsaetze_offen", self.nordheim).status, 400)

    def test_without_session(self):
        a = self.get("/data.json?data=einsaetze_offen")
        self.assertNotIn("EINSATZNUMMER", a.body)


if __name__ == "__main__":
    unittest.main()
