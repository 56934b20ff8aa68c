"""Crews, unit details and counted section resources through the real
program on the demo database, with the stand-in central server: the crew in
the unit row and its active assignment, the section stamp, location and
type, crew values that are no whole numbers, and adding, changing and
removing counted resources with the duplicate test."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

CREW = "SELECT BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_PA, BESATZUNG_GES FROM %s WHERE RUFNAME = '%s'"
DUPLICATE = "In diesem Abschnitt ist bereits eine Ressource dieses Typs vorhanden. Bitte ändern Sie diese."
FAILED = "Fehler: Ressourcen nicht gespeichert."


class Besatzung(outside_peers.QuietCentral):

    @classmethod
    def prepare(cls):
        super().prepare()
        cls.db.exec(
            "INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES (90, 'Alarmiert'), (91, 'Geschlossen');"
            "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER, ABSCHNITT, ABSCHNITTZEITSTEMPEL,"
            " STANDORT, TYP) VALUES"
            " ('Crew 1', '3', 90, 90, '7', '2026-01-01 10:00:00', 'Wache', 'HLF'),"
            " ('Crew Frei', '2', NULL, NULL, NULL, '2026-01-01 10:00:00', 'Wache', 'MTW'),"
            " ('Crew Süd', '2', NULL, NULL, NULL, NULL, NULL, NULL);"
            "INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV, BESATZUNG_GES) VALUES"
            " ('Crew 1', 90, 1, 0), ('Crew 1', 4, 0, 5), ('Crew Frei', 4, 0, 5);"
            "INSERT INTO EINSATZABSCHNITTE (ID, EINSATZNUMMER, BEZEICHNUNG) VALUES"
            " (900, 90, 'Nord'), (901, 90, 'Süd');")

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def crew(self, action, rufname, bes=("1", "2", "6", "4"), **extra):
        form = {"rufname": rufname, "bes1": bes[0], "bes2": bes[1], "bes3": bes[2], "bespa": bes[3]}
        form.update(extra)
        return self.action(self.elw, action, **form).body

    def unit(self, rufname, columns="ABSCHNITT, ABSCHNITTZEITSTEMPEL, AUFTRAG, STANDORT, TYP"):
        return self.db.rows("SELECT %s FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % (columns, rufname))[0]

    def test_crew_goes_to_the_unit_and_its_active_assignment(self):
        for action, telegram in (("savebesatzung", "BES"), ("saveemdlg", "BESEA")):
            with self.subTest(action=action):
                self.db.exec("UPDATE EINSATZMITTEL SET BESATZUNG_GES = 0 WHERE RUFNAME = 'Crew 1';"
                             "UPDATE EM_EINSAETZE SET BESATZUNG_GES = 0 WHERE RUFNAME = 'Crew 1' AND AKTIV = 1")
                mark = self.central.mark()
                self.assertEqual(self.crew(action, "Crew 1", abschnitt="7"), "ok")
                self.assertEqual(self.db.rows(CREW % ("EINSATZMITTEL", "Crew 1")), [["1", "2", "6", "4", "9"]])
                self.assertEqual(self.db.rows(CREW % ("EM_EINSAETZE", "Crew 1") + " ORDER BY AKTIV DESC"),
                                 [["1", "2", "6", "4", "9"], ["0", "0", "0", "0", "5"]])
                self.assertEqual(self.sent(mark, ["UPDATE|EMITTEL|Crew 1|" + telegram]),
                                 ["UPDATE|EMITTEL|Crew 1|" + telegram])
        # Without an active assignment only the unit row changes.
        self.assertEqual(self.crew("savebesatzung", "Crew Frei", ("0", "1", "2", "0")), "ok")
        self.assertEqual(self.db.rows(CREW % ("EINSATZMITTEL", "Crew Frei")), [["0", "1", "2", "0", "3"]])
        self.assertEqual(self.db.rows(CREW % ("EM_EINSAETZE", "Crew Frei")), [["0", "0", "0", "0", "5"]])
        # The call sign of the crew dialog is repaired when it came as single bytes.
        mark = self.central.mark()
        self.assertEqual(self.crew("savebesatzung", "Crew SÃ¼d", ("1", "0", "0", "0")), "ok")
        self.assertEqual(self.db.rows(CREW % ("EINSATZMITTEL", "Crew Süd")), [["1", "0", "0", "0", "1"]])
        self.assertEqual(self.sent(mark, ["UPDATE|EMITTEL|Crew Süd|BES"]), ["UPDATE|EMITTEL|Crew Süd|BES"])

    def test_unit_dialog_section_stamp_location_and_type(self):
        # The same section: the stamp stays; task and location as given.
        self.assertEqual(self.crew("saveemdlg", "Crew 1", abschnitt="7", auftrag="Riegel", standort="Hof", typ=""),
                         "ok")
        self.assertEqual(self.unit("Crew 1"), ["7", "2026-01-01 10:00:00", "Riegel", "Hof", ""])
        # Neither location nor type: both stay.
        self.assertEqual(self.crew("saveemdlg", "Crew 1", abschnitt="7", auftrag=""), "ok")
        self.assertEqual(self.unit("Crew 1"), ["7", "2026-01-01 10:00:00", "", "Hof", ""])
        # Only the type; another section moves the stamp.
        self.assertEqual(self.crew("saveemdlg", "Crew 1", abschnitt="8", typ="DLK"), "ok")
        row = self.unit("Crew 1", "ABSCHNITT, ABSCHNITTZEITSTEMPEL > NOW() - INTERVAL 1 MINUTE, STANDORT, TYP")
        self.assertEqual(row, ["8", "1", "", "DLK"])
        # A stored NULL reads as empty: an empty section is no change.
        self.assertEqual(self.crew("saveemdlg", "Crew Frei", abschnitt=""), "ok")
        self.assertEqual(self.unit("Crew Frei")[:2], ["", "2026-01-01 10:00:00"])

    def test_crew_values_that_are_no_whole_numbers_fail(self):
        cases = [("x", "0", "0"), ("", "0", "0"), ("1.5", "0", "0"), ("0", "2 ", "0"), ("0", "0", "1|2")]
        before = self.db.rows(CREW % ("EINSATZMITTEL", "Crew Frei"))
        mark = self.central.mark()
        for action in ("saveemdlg", "savebesatzung"):
            for bes in cases:
                with self.subTest(action=action, bes=bes):
                    self.assertEqual(self.crew(action, "Crew Frei", bes + ("0",)), "Fehler!")
            self.assertEqual(self.crew(action, "", abschnitt="1"), "Es wurde kein Rufname übermittelt")
        self.assertEqual(self.db.rows(CREW % ("EINSATZMITTEL", "Crew Frei")), before)
        self.assertEqual(self.central.settle(mark), [])
        log = self.service.log()
        self.assertIn("Fehler bei saveemdlg: ", log)
        self.assertIn("Fehler bei savebesatzung: ", log)

    # ---- saveressource ----

    def resource(self, number="90", abschnitt="900", typ="Personal", bezeichnung="Helfer", anzahl="3", **extra):
        form = {"einsatznummer": number, "abschnitt": abschnitt, "typ": typ, "anzahl": anzahl}
        form.update(extra)
        form["bezeichnung"] = bezeichnung
        return self.action(self.elw, "saveressource", **form).body

    def resources(self):
        return self.db.rows("SELECT ID, ABSCHNITT_ID, TYP, BEZEICHNUNG, ANZAHL FROM RESSOURCEN_EINSATZ"
                            " WHERE EINSATZNUMMER = 90 ORDER BY ID")

    def syslog(self):
        return self.db.rows("SELECT BENUTZER, EINTRAG FROM SYSLOG_EINSAETZE WHERE EINSATZNUMMER = 90 ORDER BY ID")[-1]

    def test_resource_added_changed_and_removed(self):
        mark = self.central.mark()
        self.assertEqual(self.resource(bezeichnung="Sanitäter", anzahl="4"), "ok")
        id = self.resources()[-1][0]
        self.assertEqual(self.resources()[-1][1:], ["900", "Personal", "Sanitäter", "4"])
        self.assertEqual(self.syslog(), ["einsatzleiter", 'Ressource "Sanitäter" vom Typ Personal mit der Anzahl 4'
                                         ' in Einsatzabschnitt "Nord" (DB-ID: 900) hinzugefügt. (DB-ID: %s)' % id])
        self.assertEqual(self.sent(mark, ["EINSATZ|RESSOURCE|90|" + id]), ["EINSATZ|RESSOURCE|90|" + id])

        self.db.exec("UPDATE RESSOURCEN_EINSATZ SET LASTCHANGE = '2026-01-01 00:00:00' WHERE ID = %s" % id)
        self.assertEqual(self.resource(abschnitt="901", bezeichnung="Sanitäter", anzahl="6", id=id), "ok")
        self.assertEqual(self.resources()[-1][1:], ["901", "Personal", "Sanitäter", "6"])
        self.assertEqual(self.db.scalar("SELECT LASTCHANGE > '2026-01-01 00:00:00' FROM RESSOURCEN_EINSATZ"
                                        " WHERE ID = %s" % id), "1")
        self.assertEqual(self.syslog()[1], 'Ressource "Sanitäter" vom Typ Personal mit der Anzahl 6'
                                           ' in Einsatzabschnitt "Süd" (DB-ID: 901) gespeichert. (DB-ID: %s)' % id)

        mark = self.central.mark()
        self.assertEqual(self.resource(abschnitt="901", bezeichnung="Sanitäter", anzahl="0", id=id), "ok")
        self.assertEqual([r for r in self.resources() if r[0] == id], [])
        self.assertEqual(self.syslog()[1], 'Ressource "Sanitäter" aus Einsatzabschnitt "Süd" (DB-ID: 901) gelöscht.')
        self.assertEqual(self.sent(mark, ["EINSATZ|RESSOURCE|90|" + id]), ["EINSATZ|RESSOURCE|90|" + id])

        # A new row may count 0.
        self.assertEqual(self.resource(bezeichnung="Reserve", anzahl="0"), "ok")
        self.assertEqual(self.resources()[-1][3:], ["Reserve", "0"])

    def test_duplicates_are_refused_removals_included(self):
        self.assertEqual(self.resource(typ="Fahrzeuge", bezeichnung="RTW"), "ok")
        first = self.resources()[-1][0]
        count = len(self.resources())
        self.assertEqual(self.resource(typ="Fahrzeuge", bezeichnung="rtw"), DUPLICATE)
        self.assertEqual(len(self.resources()), count)
        # Another section or kind is no duplicate; a row is not its own.
        self.assertEqual(self.resource(abschnitt="901", typ="Fahrzeuge", bezeichnung="rtw"), "ok")
        self.assertEqual(self.resource(typ="Geräte", bezeichnung="RTW"), "ok")
        self.assertEqual(self.resource(typ="Fahrzeuge", bezeichnung="RTW", anzahl="5", id=first), "ok")
        # Two rows that differ in letter case only (written elsewhere): the
        # removal of one is refused too.
        self.db.exec("INSERT INTO RESSOURCEN_EINSATZ (EINSATZNUMMER, ABSCHNITT_ID, TYP, BEZEICHNUNG, ANZAHL)"
                     " VALUES (90, 900, 'Fahrzeuge', 'Rtw', 1)")
        self.assertEqual(self.resource(typ="Fahrzeuge", bezeichnung="RTW", anzahl="0", id=first), DUPLICATE)
        self.assertIn(first, [r[0] for r in self.resources()])

    def test_refusals_and_rows_of_other_operations(self):
        self.db.exec("INSERT INTO RESSOURCEN_EINSATZ (EINSATZNUMMER, ABSCHNITT_ID, TYP, BEZEICHNUNG, ANZAHL)"
                     " VALUES (1, 2, 'Fremd', 'Fremd', 7)")
        foreign = self.db.scalar("SELECT ID FROM RESSOURCEN_EINSATZ WHERE TYP = 'Fremd'")
        cases = [
            ({"number": ""}, "Fehlerhafte Daten."),
            ({"abschnitt": ""}, "Fehlerhafte Daten."),
            ({"typ": ""}, "Fehlerhafte Daten."),
            ({"anzahl": ""}, "Fehlerhafte Daten."),
            ({"number": "91"}, "Der Einsatz ist bereits abgeschlossen!"),
            ({"anzahl": "drei"}, FAILED),
            ({"abschnitt": "900 OR 1"}, FAILED),
            # another operation's row is neither changed nor removed
            ({"id": foreign, "anzahl": "9"}, FAILED),
            ({"id": foreign, "anzahl": "0"}, FAILED),
        ]
        before = self.resources()
        mark = self.central.mark()
        for extra, answer in cases:
            with self.subTest(extra=extra):
                self.assertEqual(self.resource(bezeichnung="Neu", **extra), answer)
        self.assertEqual(self.resources(), before)
        self.assertEqual(self.db.rows("SELECT EINSATZNUMMER, ANZAHL FROM RESSOURCEN_EINSATZ WHERE ID = %s" % foreign),
                         [["1", "7"]])
        self.assertEqual(self.central.settle(mark), [])
        self.assertIn("Fehler bei SaveRessource: ", self.service.log())


if __name__ == "__main__":
    unittest.main()
