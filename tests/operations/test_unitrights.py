"""Units, operations and patients of other places through the real service:
department and section sessions set the status, crew and place of units of
operations they may see, or of free units of their own place, and nothing
else; their operation files bind only units of their own place; a
collection point discharges, reinstates and writes the history of its own
patients only."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from multipartform import multipart, BOUNDARY  # noqa: E402
import vekweb_run  # noqa: E402

NO_RIGHT = "Keine Berechtigung!"


class UnitRights(vekweb_run.ServiceTestCase):
    @classmethod
    def prepare(cls):
        # The section role may run the unit actions too, to show that its
        # limits come from the operation rule, not from actions.dat.
        ini = os.path.join(cls.folder.path, "actions.dat")
        with open(ini, encoding="utf-8-sig") as f:
            text = f.read()
        for key in ("setstatus", "saveemdlg", "savebesatzung", "saveressource"):
            text = vekweb_run.set_ini(text, "abschnitt", key, "1")
        with open(ini, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        # Operation 9001 of Südheim with its unit RTW 2: Nordheim's department
        # does not see it. Operation 3 belongs to the section "Abschnitt Nord".
        cls.db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, EROEFF_BENUTZER, EINSATZART, STICHWORT, ORT)"
                    " VALUES (9001, 'Alarmiert', 'admin', 'R', 'RD 1', 'Südheim')")
        cls.db.exec("UPDATE EINSATZMITTEL SET EINSATZ = 9001, EINSATZNUMMER = 9001 WHERE RUFNAME = 'RTW 2'")
        cls.db.exec("INSERT INTO EM_EINSAETZE (EINSATZNUMMER, RUFNAME, AKTIV) VALUES (9001, 'RTW 2', 1)")
        cls.db.exec("UPDATE EINSAETZE SET ABSCHNITT_ID = 1 WHERE EINSATZNUMMER = 3")
        cls.db.exec("UPDATE EINSATZMITTEL SET EINSATZ = 3, EINSATZNUMMER = 3 WHERE RUFNAME = 'KTW 1'")
        cls.db.exec("INSERT INTO EM_EINSAETZE (EINSATZNUMMER, RUFNAME, AKTIV) VALUES (3, 'KTW 1', 1)")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sessions = {
            "abteilung": cls.login("abteilung", "vek", "Abteilung Nordheim").cookie(),
            "abschnitt": cls.login("abschnitt", "vek", "Abschnitt Nord").cookie(),
            "elw": cls.login("einsatzleiter", "vek", "ELW 1").cookie(),
        }
        assert all(cls.sessions.values()), cls.sessions

    def unit(self, rufname, column):
        return self.db.scalar("SELECT COALESCE(%s, '') FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % (column, rufname))

    def act(self, role, form):
        return self.request("POST", "/service.html", form, self.sessions[role])

    def test_unit_actions_per_role_and_unit(self):
        # (role, unit, allowed): HLF 20-1 and ELW 1 are Nordheim's on operation
        # 1, DLK 23-1 Nordheim's and free, RTW 1 Südheim's released from
        # operation 1 (which Nordheim sees), RTW 2 Südheim's on 9001, NEF 1
        # Südheim's and free, KTW 1 on the section's operation 3.
        cases = [
            ("abteilung", "HLF 20-1", True), ("abteilung", "DLK 23-1", True), ("abteilung", "RTW 1", True),
            ("abteilung", "RTW 2", False), ("abteilung", "NEF 1", False),
            ("abteilung", "GIBTS 1", False), ("abteilung", "KTW 1", True),
            ("abschnitt", "KTW 1", True), ("abschnitt", "HLF 20-1", False), ("abschnitt", "DLK 23-1", False),
            ("abschnitt", "NEF 1", False),
            ("elw", "RTW 2", True), ("elw", "NEF 1", True),
        ]
        n = 0
        for role, rufname, allowed in cases:
            n += 1
            crew = str(10 + n)
            actions = [
                ("setstatus", {"rufname": rufname, "status": "6"}, "STATUS", "6"),
                ("savebesatzung", {"rufname": rufname, "bes1": crew, "bes2": "0", "bes3": "0", "bespa": "0"},
                 "BESATZUNG_1", crew),
                ("saveemdlg", {"rufname": rufname, "bes1": "0", "bes2": crew, "bes3": "0", "bespa": "0",
                               "abschnitt": "", "auftrag": "Auftrag " + crew,
                               "standort": self.unit(rufname, "STANDORT"), "typ": self.unit(rufname, "TYP")},
                 "AUFTRAG", "Auftrag " + crew),
            ]
            for action, fields, column, value in actions:
                with self.subTest(role=role, unit=rufname, action=action):
                    self.db.exec("UPDATE EINSATZMITTEL SET STATUS = '2' WHERE RUFNAME = '%s'" % rufname)
                    before = self.unit(rufname, column)
                    a = self.act(role, dict(fields, action=action))
                    after = self.unit(rufname, column)
                    if allowed:
                        self.assertEqual(a.status, 200, a.body)
                        self.assertEqual(after, value)
                    else:
                        self.assertEqual(a.status, 403, a.body)
                        self.assertEqual(a.body, NO_RIGHT)
                        self.assertEqual(after, before)

    def test_a_unit_moves_to_another_place_only_from_its_own(self):
        # The attack: another place's unit set to the department's place
        # would open its operations to the department.
        cases = [
            ("abteilung", "RTW 1", "Nordheim", False),   # Südheim's, on an operation Nordheim sees
            ("abteilung", "HLF 20-1", "Südheim", True),  # its own
            ("abschnitt", "KTW 1", "Nordheim", False),   # the section has no place of its own
            ("elw", "RTW 1", "Mitte", True),
        ]
        for role, rufname, place, allowed in cases:
            with self.subTest(role=role, unit=rufname, place=place):
                before = self.unit(rufname, "STANDORT")
                a = self.act(role, {"action": "saveemdlg", "rufname": rufname, "bes1": "1", "bes2": "0",
                                    "bes3": "0", "bespa": "0", "standort": place, "typ": "X"})
                self.assertEqual(a.status, 200 if allowed else 403, a.body)
                self.assertEqual(self.unit(rufname, "STANDORT"), place if allowed else before)
                self.db.exec("UPDATE EINSATZMITTEL SET STANDORT = '%s' WHERE RUFNAME = '%s'" % (before, rufname))
        # Operation 9001 stays closed to Nordheim.
        a = self.get("/service.html?showsite=elweinsatz&einsatznummer=9001", self.sessions["abteilung"])
        self.assertIn("Keine Berechtigung", a.body)

    def test_the_place_of_a_free_unit_compares_as_the_database_compares(self):
        # DLK 23-1 is free; its place as another spelling of Nordheim's, or
        # as another place. The database itself says which are the same.
        cases = ["NORDHEIM", "nordheim", "Nördheim", "Nordheim ", "Nordheim 2", "Nord heim", "Südheim"]
        try:
            for i, place in enumerate(cases):
                with self.subTest(place=place):
                    self.db.exec("UPDATE EINSATZMITTEL SET STANDORT = '%s', STATUS = '2' WHERE RUFNAME = 'DLK 23-1'"
                                 % place)
                    same = self.db.scalar("SELECT COUNT(*) FROM EINSATZMITTEL WHERE RUFNAME = 'DLK 23-1'"
                                          " AND STANDORT = 'Nordheim'") == "1"
                    crew = str(30 + i)
                    a = self.act("abteilung", {"action": "savebesatzung", "rufname": "DLK 23-1", "bes1": crew,
                                               "bes2": "0", "bes3": "0", "bespa": "0"})
                    self.assertEqual(a.status, 200 if same else 403, a.body)
                    self.assertEqual(self.unit("DLK 23-1", "BESATZUNG_1") == crew, same)
            # Both answers occurred.
            self.assertEqual(sorted({self.db.scalar("SELECT '%s' = 'Nordheim'" % p) for p in cases}), ["0", "1"])
        finally:
            self.db.exec("UPDATE EINSATZMITTEL SET STANDORT = 'Nordheim' WHERE RUFNAME = 'DLK 23-1'")

    def test_counted_resources_of_an_operation_not_seen(self):
        for number, allowed in (("1", True), ("9001", False)):
            with self.subTest(number=number):
                self.db.exec("DELETE FROM RESSOURCEN_EINSATZ")
                a = self.act("abteilung", {"action": "saveressource", "einsatznummer": number, "abschnitt": "1",
                                           "typ": "Fahrzeug", "bezeichnung": "Anhänger", "anzahl": "2"})
                rows = self.db.scalar("SELECT COUNT(*) FROM RESSOURCEN_EINSATZ")
                self.assertEqual((a.status, rows), (200, "1") if allowed else (403, "0"), a.body)

    def upload(self, role, name, data):
        body = multipart([("datei", name, data)])
        return self.request("POST", "/einsatzexport", cookie=self.sessions[role], body=body,
                            headers={"Content-Type": "multipart/form-data; boundary=" + BOUNDARY})

    def test_operation_files_bind_only_units_of_the_own_place(self):
        self.db.exec("UPDATE EINSATZMITTEL SET EINSATZ = NULL, EINSATZNUMMER = NULL WHERE RUFNAME IN ('MTW 1', 'NEF 1')")
        ief = json.dumps({"basicData": {"keyword": "Import Ort"},
                          "units": [{"callsign": "MTW 1"}, {"callsign": "NEF 1"}, {"callsign": "FREMD 9"}]})
        xml = ('<?xml version="1.0" encoding="UTF-8"?><einsatzdaten><einsatzkopf><stichwort>X</stichwort>'
               '<stichwort_klartext>Import XML</stichwort_klartext></einsatzkopf>'
               '<einsatzmittel><rufname>MTW 1</rufname><aktiv>1</aktiv></einsatzmittel>'
               '<einsatzmittel><rufname>NEF 1</rufname><aktiv>1</aktiv></einsatzmittel></einsatzdaten>')
        for name, data, keyword in (("einsatz.json", ief, "Import Ort"), ("einsatz.xml", xml, "Import XML")):
            with self.subTest(file=name):
                self.db.exec("UPDATE EINSATZMITTEL SET EINSATZ = NULL, EINSATZNUMMER = NULL"
                             " WHERE RUFNAME IN ('MTW 1', 'NEF 1')")
                a = self.upload("abteilung", name, data)
                self.assertEqual(a.status, 200, a.body[:300])
                number = self.db.scalar("SELECT MAX(EINSATZNUMMER) FROM EINSAETZE WHERE STICHWORT_KLARTEXT = '%s'"
                                        % keyword)
                self.assertTrue(number)
                self.assertEqual(self.unit("MTW 1", "EINSATZ"), number)
                self.assertEqual(self.unit("NEF 1", "EINSATZ"), "")
                self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSATZMITTEL WHERE RUFNAME = 'FREMD 9'"), "0")
                self.assertIn("Nicht gebunden", a.body)
                self.assertIn("NEF 1", a.body)
        # Users without a place bind every free unit of the file.
        self.db.exec("UPDATE EINSATZMITTEL SET EINSATZ = NULL, EINSATZNUMMER = NULL WHERE RUFNAME IN ('MTW 1', 'NEF 1')")
        a = self.upload("elw", "einsatz.json", ief)
        self.assertEqual(a.status, 200)
        self.assertNotIn("Nicht gebunden", a.body)
        self.assertNotEqual(self.unit("NEF 1", "EINSATZ"), "")
        self.db.exec("UPDATE EINSATZMITTEL SET EINSATZ = NULL, EINSATZNUMMER = NULL WHERE RUFNAME IN ('MTW 1', 'NEF 1')")


class CollectionPoints(vekweb_run.ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.uhs = cls.login("uhs", "uhs", "*UHS*UHS Nordheim").cookie()
        assert cls.uhs

    def setUp(self):
        self.db.exec("DELETE FROM PATIENTENVERLAUF")
        self.db.exec("DELETE FROM PATIENTEN WHERE ID IN (8001, 8002)")
        self.db.exec("INSERT INTO PATIENTEN (ID, NAME, UHS_PAT, UHS_NAME, UHS_EINGANG, UHS_AUSGANG) VALUES"
                     " (8001, 'Eigen', 1, 'UHS Nordheim', NOW(), NULL),"
                     " (8002, 'Fremd', 1, 'UHS Südheim', NOW(), NULL)")

    def history(self, patient):
        return int(self.db.scalar("SELECT COUNT(*) FROM PATIENTENVERLAUF WHERE PATID = %d" % patient))

    def test_discharge_reinstatement_and_history_of_own_patients_only(self):
        for patient, own in ((8002, False), (8001, True)):
            with self.subTest(patient=patient):
                a = self.request("POST", "/service.html", {"action": "patentlassen", "id": str(patient),
                                                            "zeit": "", "ziel": "Heim"}, self.uhs)
                left = self.db.scalar("SELECT UHS_AUSGANG IS NOT NULL FROM PATIENTEN WHERE ID = %d" % patient)
                self.assertEqual((a.status, left, self.history(patient)), (200, "1", 1) if own else (403, "0", 0))
                self.db.exec("UPDATE PATIENTEN SET UHS_AUSGANG = NOW() WHERE ID = %d" % patient)
                b = self.request("POST", "/service.html", {"action": "patientlassstorno", "id": str(patient)}, self.uhs)
                back = self.db.scalar("SELECT UHS_AUSGANG IS NULL FROM PATIENTEN WHERE ID = %d" % patient)
                self.assertEqual((b.status, back), (200, "1") if own else (403, "0"))
                c = self.request("POST", "/service.html", {"action": "addpatverlauf", "id": str(patient),
                                                            "eintrag": "Notiz", "typ": "x"}, self.uhs)
                notes = int(self.db.scalar("SELECT COUNT(*) FROM PATIENTENVERLAUF WHERE PATID = %d"
                                           " AND EINTRAG = 'Notiz'" % patient))
                self.assertEqual((c.status, notes), (200, 1) if own else (403, 0))
                if not own:
                    self.assertEqual(self.history(patient), 0)

    def test_birth_dates_that_are_no_calendar_date_are_refused(self):
        cases = [
            # (typed, stored or None for refused)
            ("-3", None), ("320190", None), ("unbekannt", None), ("31.02.1990", None), ("1.1.1990 12:00", None),
            ("", ""), ("1.1.1990", "1.1.1990"), ("010190", "01.01.1990"), ("01011990", "01.01.1990"),
        ]
        for typed, stored in cases:
            with self.subTest(typed=typed):
                self.db.exec("DELETE FROM PATIENTEN WHERE NAME = 'Geburt'")
                a = self.request("POST", "/service.html", {
                    "action": "savepatientuhs", "fieldNAME": "Geburt", "fieldGEBDATUM": typed,
                    "fieldUHS_PRIO": "T3", "fdateUHS_EINGANG": "01.06.2025 10:00"}, self.uhs)
                rows = self.db.rows("SELECT COALESCE(GEBDATUM, '') FROM PATIENTEN WHERE NAME = 'Geburt'")
                if stored is None:
                    self.assertEqual(a.status, 400)
                    self.assertIn("Ung\u00fcltiges Geburtsdatum", a.body)
                    self.assertEqual(rows, [])
                else:
                    self.assertEqual(a.status, 302, a.body[:200])
                    self.assertEqual(rows, [[stored]])


if __name__ == "__main__":
    unittest.main()
