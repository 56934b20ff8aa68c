"""Start of the data-exchange interface in the real service on a demo
database: the "[Konfig]" lines of vekapi.ini (missing file; a file without
Senden, with "2" and with a word), the release triggers and what they
write, the options recorded at start, and a second start that leaves the
triggers as they were."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from vekweb_run import RunFolder, TestDatabase, Vekweb, service_log  # noqa: E402

TRIGGERS = ["EINSAETZE_FREIGABE_EM", "EINSAETZE_FREIGABE_INSERT", "EINSAETZE_FREIGABE_UPDATE"]
RECEIVE = ["REinsatz", "REAbschl", "RRueck", "RVerlauf", "RMass", "RRess", "RScha", "RPat", "RAbschn",
           "REreignisse", "REMDisp", "REMStatus", "REMPos", "REMBesEa", "RLagekarte", "RFoto"]
SEND = ["SEinsatz", "SEinsatzStatus", "SEAbschl", "SRueck", "SVerlauf", "SMass", "SRess", "SScha", "SPat",
        "SAbschn", "SEreignisse", "SEMDisp", "SEMStatus", "SEMPos", "SEMBesEa", "SLagekarte", "SFoto"]
DEFAULTS = [(k, 1) for k in RECEIVE] + [(k, 0 if k == "SEinsatzStatus" else 1) for k in SEND] + \
    [("EinsatzAbschlussRes", 1), ("Doku", 0), ("DispoToRueck", 0)]

# No Senden; "2" counts as on, a word takes the default.
SECOND_INI = ("[Empfangen]\r\nEinsaetze=2\r\nLagekarte=0\r\nFotos=ja\r\n"
              "[Allgemein]\r\nDokumentation=2\r\nDispoToRueck=nein\r\nEinsatzAbschlussRes=0\r\n")


class InterfaceStart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = TestDatabase(demo=True)
        cls.db.exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('RUMINETB', '1')")
        cls.folder = RunFolder(cls.db, [("API", "Aktiv", "1")])
        os.remove(os.path.join(cls.folder.path, "vekapi.ini"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.remove()
        cls.db.drop()

    def start(self):
        """Runs the service once; gives the log lines written by this start."""
        before = self.log()
        Vekweb(self.folder).stop()
        after = self.log()  # a new file when the log is rotated at start
        return (after[len(before):] if after.startswith(before) else after).splitlines()

    def log(self):
        return service_log(self.folder)

    @staticmethod
    def konfig(lines):
        out = []
        for line in lines:
            at = line.find("[Konfig] ")
            if at >= 0:
                key, value = line[at + 9:].split(": ")
                out.append((key, int(value)))
        return out

    def triggers(self):
        return self.db.rows("SELECT TRIGGER_NAME, CREATED FROM information_schema.TRIGGERS "
                            "WHERE TRIGGER_SCHEMA = DATABASE() ORDER BY TRIGGER_NAME")

    def option(self, name):
        return self.db.rows("SELECT WERT FROM OPTIONEN WHERE NAME = '%s'" % name)

    def releases(self, enr):
        return self.db.rows("SELECT BENUTZERROLLE, FREIGABE_HAUPTORT FROM einsatz_freigabe "
                            "WHERE EINSATZNUMMER = %d ORDER BY ID" % enr)

    def insert_operation(self, ort, user):
        self.db.exec("INSERT INTO EINSAETZE (ORT, EROEFF_BENUTZER, STICHWORT) VALUES (%s, '%s', 'Test')"
                     % ("NULL" if ort is None else "'%s'" % ort, user))
        return int(self.db.scalar("SELECT MAX(EINSATZNUMMER) FROM EINSAETZE"))

    def test_starts(self):
        # First start without vekapi.ini: every default, the triggers, the options.
        lines = self.start()
        self.assertTrue(any("API ist aktiviert, aber es konnte keine vekapi.ini Datei eingelesen werden. "
                            "Bitte Datei prüfen." in l for l in lines), lines)
        self.assertEqual(self.konfig(lines), DEFAULTS)
        self.assertTrue(any('Die Einstellung "Maßn. + Rückm. in ETB" aus den VEK-Einstellungen wurde '
                            'deaktiviert, da diese nicht bei der Verwendung von VEKsync aktiv sein darf.' in l
                            for l in lines))
        self.assertFalse(any("[ERROR]" in l for l in lines), lines)
        self.assertEqual(self.option("RUMINETB"), [["0"]])
        self.assertEqual(self.option("WEB_API_KARTE_REC"), [["1"]])
        self.assertEqual(self.option("WEB_API_KARTE_SEND"), [["1"]])
        created = self.triggers()
        self.assertEqual([t[0] for t in created], TRIGGERS)

        self.check_triggers()

        # Second start: a file without Senden, "2" and words; the triggers stay.
        with open(os.path.join(self.folder.path, "vekapi.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(SECOND_INI)
        self.db.exec("DELETE FROM OPTIONEN WHERE NAME = 'RUMINETB'")
        self.db.exec("DELETE FROM OPTIONEN WHERE NAME = 'WEB_API_KARTE_SEND'")
        lines = self.start()
        expected = dict(DEFAULTS)
        expected.update({"RLagekarte": 0, "Doku": 1, "EinsatzAbschlussRes": 0})
        self.assertEqual(self.konfig(lines), [(k, expected[k]) for k, _ in DEFAULTS])
        self.assertFalse(any("vekapi.ini" in l or "Maßn. + Rückm." in l for l in lines), lines)
        self.assertEqual(self.triggers(), created)
        self.assertEqual(self.option("WEB_API_KARTE_REC"), [["0"]])
        self.assertEqual(self.option("WEB_API_KARTE_SEND"), [["1"]])
        self.assertEqual(self.option("RUMINETB"), [])

    def check_triggers(self):
        db = self.db
        db.exec("INSERT INTO BENUTZER (BENUTZERNAME, PASSWORT, API_USER, API_ORTSFELD) "
                "VALUES ('api_test', 'x', 1, 'Kreis Ost')")
        cases = [  # place, opening user, releases
            ("Südheim", "api_test", [["Südheim", "1"], ["Kreis Ost", "0"]]),
            ("Kreis Ost", "api_test", [["Kreis Ost", "1"]]),
            ("Südheim", "admin", [["Südheim", "1"]]),
            ("", "api_test", []),
            (None, "api_test", []),
        ]
        for ort, user, want in cases:
            with self.subTest(ort=ort, user=user):
                self.assertEqual(self.releases(self.insert_operation(ort, user)), want)

        # The place moved and moved back: the second move adds nothing.
        enr = self.insert_operation("Nordheim", "admin")
        db.exec("UPDATE EINSAETZE SET ORT = 'Südheim' WHERE EINSATZNUMMER = %d" % enr)
        moved = [["Nordheim", "0"], ["Südheim", "1"]]
        self.assertEqual(self.releases(enr), moved)
        db.exec("UPDATE EINSAETZE SET ORT = 'Nordheim' WHERE EINSATZNUMMER = %d" % enr)
        self.assertEqual(self.releases(enr), moved)
        db.exec("UPDATE EINSAETZE SET STICHWORT = 'Anders' WHERE EINSATZNUMMER = %d" % enr)
        self.assertEqual(self.releases(enr), moved)
        # A place given later to an operation without one.
        late = self.insert_operation(None, "admin")
        db.exec("UPDATE EINSAETZE SET ORT = 'Nordheim' WHERE EINSATZNUMMER = %d" % late)
        self.assertEqual(self.releases(late), [["Nordheim", "1"]])

        # A unit dispatched twice releases its home place once; one without a place none.
        db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STANDORT) VALUES ('Test 1/44-1', 'Wache Ost'), "
                "('Test 1/44-2', '')")
        for call_sign in ("Test 1/44-1", "Test 1/44-1", "Test 1/44-2"):
            db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER) VALUES ('%s', %d)" % (call_sign, late))
        self.assertEqual(self.releases(late), [["Nordheim", "1"], ["Wache Ost", "0"]])


if __name__ == "__main__":
    unittest.main()
