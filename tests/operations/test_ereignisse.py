"""Planned events (saveereignis) through the real program on the demo
database: a new event with its fields, begin and end, coordinates of its
street and then of its object, coordinates from the form, the information
path inside [Ereignisse] Pfad (relative, absolute, through [Dateipfade],
outside, a sibling folder, other letter case, "..", web addresses) and the
failures of unreadable dates and coordinates."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

FAILED = "Fehler beim Speichern der Ereignisse, bitte prüfen Sie das Logfile."


class Ereignisse(outside_peers.QuietCentral):

    @classmethod
    def prepare(cls):
        super().prepare()
        cls.set_ini("Ereignisse", "Pfad", "ereignisse")
        cls.set_ini("Dateipfade", "E:", "ereignisse")
        cls.set_ini("Dateipfade", "F:", "andere")
        os.makedirs(os.path.join(cls.folder.path, "ereignisse", "plaene"))
        cls.db.exec(
            "INSERT INTO STRASSEN (ORT, ORTSTEIL, STRASSE, KOORDX, KOORDY) VALUES"
            " ('Testdorf', 'Mitte', 'Festweg', 7.1, 49.1), ('Testdorf', NULL, 'Ohneweg', 7.3, 49.3);"
            "INSERT INTO OBJEKTE (OBJEKT, ORT, ORTSTEIL, STRASSE, KOORDX, KOORDY) VALUES"
            " ('Festhalle', 'Testdorf', 'Mitte', 'Festweg', 7.2, 49.2),"
            " ('Festhalle', 'Testdorf', NULL, 'Ohneweg', 7.4, 49.4);")

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def save(self, keyvalue="", **fields):
        form = {"keyvalue": keyvalue, "beginn_date": "24.12.2026", "beginn_time": "18:30",
                "ende_date": "25.12.2026", "ende_time": "2:05"}
        form.update(fields)
        return self.action(self.elw, "saveereignis", **form)

    def event(self, id, columns="BEZEICHNUNG, BEGINN, ENDE, KOORDX, KOORDY, LASTUSER"):
        return self.db.rows("SELECT %s FROM EREIGNISSE WHERE ID = %s" % (columns, id))[0]

    def newest(self):
        return self.db.scalar("SELECT MAX(ID) FROM EREIGNISSE")

    def test_new_event_takes_street_then_object_coordinates(self):
        cases = [
            # (district, object, coordinates)
            ("Mitte", "Unbekannt", ["7.1", "49.1"]),
            ("Mitte", "Festhalle", ["7.2", "49.2"]),
        ]
        for ortsteil, objekt, coordinates in cases:
            with self.subTest(objekt=objekt):
                answer = self.save(fieldBEZEICHNUNG="Fest", fieldORT="Testdorf", fieldORTSTEIL=ortsteil,
                                   fieldSTRASSE="Festweg", fieldOBJEKTNAME=objekt, fieldLASTUSER="jemand",
                                   fieldBESCHREIBUNG="Bühne & Zelt")
                self.assertEqual((answer.status, answer.header("Location")),
                                 (303, "service.html?showsite=ereignisse"))
                self.assertIn('id="ereignisliste"', answer.body)
                self.assertIn("Bühne &amp; Zelt", answer.body)
                self.assertEqual(self.event(self.newest()), ["Fest", "2026-12-24 18:30:00", "2026-12-25 02:05:00"]
                                 + coordinates + ["einsatzleiter"])

    def test_coordinates_of_the_form(self):
        cases = [
            # (koordx, koordy, stored)
            ("8,25", "50.5", ["8.25", "50.5"]),
            ("8,25", "", ["NULL", "NULL"]),  # one alone: none stored, none looked up
        ]
        for x, y, stored in cases:
            with self.subTest(x=x, y=y):
                self.save(fieldORT="Testdorf", fieldORTSTEIL="Mitte", fieldSTRASSE="Festweg", koordx=x, koordy=y)
                self.assertEqual(self.event(self.newest(), "KOORDX, KOORDY"), stored)

    def test_null_district_finds_nothing(self):
        self.save(fieldORT="Testdorf", fieldSTRASSE="Ohneweg", fieldOBJEKTNAME="Festhalle")
        self.assertEqual(self.event(self.newest(), "ORTSTEIL, KOORDX, KOORDY"), ["NULL", "NULL", "NULL"])

    def test_information_path_inside_the_events_folder(self):
        base = self.folder.path
        cases = [
            # (path, stored)
            ("ereignisse/plaene/a.pdf", True),
            ("ereignisse\\plaene\\b.pdf", True),
            (base + "/ereignisse/neu/c.pdf", True),
            ("./ereignisse/x/../d.pdf", True),
            ("E:\\plaene\\e.pdf", True),
            ("HTTPS://example.org/plan", True),
            ("http://example.org/plan", True),
            ("/etc/passwd", False),
            (base + "/ereignisse-andere/f.pdf", False),
            ("Ereignisse/plaene/g.pdf", False),
            (base + "/EREIGNISSE/h.pdf", False),
            ("ereignisse/../vekweb.ini", False),
            ("E:\\..\\vekweb.ini", False),
            ("F:\\i.pdf", False),
            ("Z:\\j.pdf", False),
            ("ftp://example.org/plan", False),
        ]
        self.save(fieldBEZEICHNUNG="Pfade", fieldINFO_PFAD="ereignisse/alt.pdf")
        id = self.newest()
        for path, stored in cases:
            with self.subTest(path=path):
                self.db.exec("UPDATE EREIGNISSE SET INFO_PFAD = 'ereignisse/alt.pdf' WHERE ID = %s" % id)
                self.assertEqual(self.save(id, fieldINFO_PFAD=path, fieldBEZEICHNUNG=path).status, 303)
                # (the client writes a backslash as two)
                self.assertEqual([v.replace("\\\\", "\\") for v in self.event(id, "INFO_PFAD, BEZEICHNUNG")],
                                 [path if stored else "ereignisse/alt.pdf", path])

    def test_failures_keep_the_new_row(self):
        cases = [
            {"beginn_date": "31.02.2026"},
            {"ende_time": "25:00"},
            {"beginn_date": ""},
            {"koordx": "acht", "koordy": "50"},
            {"keyvalue": "1 OR 1=1"},
        ]
        for fields in cases:
            with self.subTest(fields=fields):
                before = int(self.newest())
                answer = self.save(fieldBEZEICHNUNG="Kaputt", **fields)
                self.assertEqual(answer.body, FAILED)
                new = int(self.newest())
                if "keyvalue" in fields:
                    self.assertEqual(new, before)
                else:
                    # the row of the first step stays, by its user, without the form
                    self.assertEqual(new, before + 1)
                    self.assertEqual(self.event(new, "BEZEICHNUNG, LASTUSER"), ["NULL", "einsatzleiter"])
        self.assertIn("Fehler saveereignis: ", self.service.log())


if __name__ == "__main__":
    unittest.main()
