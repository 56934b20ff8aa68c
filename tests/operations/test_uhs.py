"""The casualty collection point through the real program: patients recorded
with birth-date shortcuts, saved, sorted and transferred only by the
collection point that holds them, discharged with the protocol file in
Windows-1252, reinstated, their history and minor cases."""

import datetime
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

NORD = "UHS Nordheim"
SUED = "UHS Südheim"
NOT_SAVED = "Patientendaten konnten wegen eines Fehlers in den Daten nicht gespeichert werden."


class CollectionPoint(outside_peers.QuietCentral):

    @classmethod
    def prepare(cls):
        super().prepare()
        # 50, 51 present at Nordheim; 52 discharged there; 53 present at
        # Südheim; 54 present at the triage point.
        cls.db.exec(
            "INSERT INTO PATIENTEN (ID, NAME, VORNAME, UHS_PAT, UHS_NAME, UHS_PRIO, UHS_PLATZ, UHS_EINGANG,"
            " UHS_AUSGANG, UHS_VERBLEIB, ZIELORT) VALUES"
            " (50, 'Becker', 'Lena', 1, 'UHS Nordheim', 'GELB', 'Liege 7', NOW() - INTERVAL 30 MINUTE, NULL, NULL, NULL),"
            " (51, 'Wolf', 'Jan', 1, 'UHS Nordheim', 'GRÜN', 'Stuhl 4', NOW() - INTERVAL 25 MINUTE, NULL, NULL, NULL),"
            " (52, 'Krause', 'Eva', 1, 'UHS Nordheim', 'GRÜN', NULL, NOW() - INTERVAL 90 MINUTE,"
            "  NOW() - INTERVAL 60 MINUTE, 'Entlassen', 'nach Hause'),"
            " (53, 'Lange', 'Tim', 1, 'UHS Südheim', 'ROT', 'Liege 1', NOW() - INTERVAL 10 MINUTE, NULL, NULL, NULL),"
            " (54, 'Roth', 'Ida', 1, 'Triage', 'GELB', 'Zelt 2', NOW() - INTERVAL 5 MINUTE, NULL, NULL, NULL)")
        # For the transfers (60-62), discharges (70-74), protocols (80, 81) and
        # the reinstatement (90); made before the service inserts its own.
        cls.db.exec("INSERT INTO PATIENTEN (ID, NAME, UHS_PAT, UHS_NAME, UHS_PRIO, UHS_PLATZ, UHS_EINGANG) VALUES"
                    " (60, 'Verlegt', 1, 'UHS Nordheim', 'GELB', 'Liege 2', NOW()),"
                    " (61, 'Fremd', 1, 'UHS Südheim', 'GELB', 'Liege 5', NOW()),"
                    " (62, 'Weg', 1, 'UHS Nordheim', 'GELB', NULL, NOW())")
        cls.db.exec("UPDATE PATIENTEN SET UHS_AUSGANG = NOW() WHERE ID = 62")
        cls.db.exec("INSERT INTO PATIENTEN (ID, NAME, UHS_PAT, UHS_NAME, UHS_PLATZ, UHS_EINGANG) VALUES"
                    " (70, 'A', 1, 'UHS Nordheim', 'L1', NOW()), (71, 'B', 1, 'UHS Nordheim', 'L2', NOW()),"
                    " (72, 'C', 1, 'UHS Nordheim', 'L3', NOW()), (73, 'D', 1, 'UHS Nordheim', 'L4', NOW()),"
                    " (74, 'E', 1, 'UHS Nordheim', 'L5', NOW())")
        cls.db.exec("INSERT INTO PATIENTEN (ID, NAME, VORNAME, UHS_PAT, UHS_NAME, UHS_EINGANG, UHS_DIAGNOSE) VALUES"
                    " (80, 'Jäger', 'Łukasz', 1, 'UHS Nordheim', NOW(), 'Prellung <Knie>')")
        cls.db.exec("INSERT INTO PATIENTEN (ID, NAME, UHS_PAT, UHS_NAME, UHS_EINGANG) VALUES"
                    " (81, 'Ohne', 1, 'UHS Nordheim', NOW())")
        cls.db.exec("INSERT INTO PATIENTEN (ID, NAME, UHS_PAT, UHS_NAME, UHS_EINGANG, UHS_AUSGANG, UHS_VERBLEIB,"
                    " ZIELORT) VALUES (90, 'Zurück', 1, 'UHS Nordheim', NOW(), NOW(), 'Transport', 'Klinik')")

    def setUp(self):
        self.nord = self.session("uhs", "uhs", "*UHS*" + NORD)

    # ---- helpers -------------------------------------------------------

    def row(self, patient, columns):
        return self.db.rows("SELECT %s FROM PATIENTEN WHERE ID = %d" % (
            ", ".join("COALESCE(%s, 'NULL')" % c for c in columns), patient))[0]

    def history(self, patient, since=0):
        return [r[0] for r in self.db.rows(
            "SELECT CONCAT_WS('|', ADD_USER, EINTRAG, COALESCE(TYP, 'NULL'), COALESCE(WERT_1, 'NULL'),"
            " COALESCE(WERT_2, 'NULL')) FROM PATIENTENVERLAUF WHERE PATID = %d AND ID > %d ORDER BY ID"
            % (patient, since))]

    def last_history_id(self):
        return int(self.db.scalar("SELECT COALESCE(MAX(ID), 0) FROM PATIENTENVERLAUF"))

    def save(self, cookie, **form):
        return self.action(cookie, "savepatientuhs", **form)

    def assert_redirect_to_start(self, answer):
        self.assertEqual(answer.status, 302, answer.body)
        self.assertEqual(answer.header("Location"), "service.html?showsite=start")

    # ---- new patients --------------------------------------------------

    def test_new_patient_with_a_shortcut_birth_date(self):
        mark = self.central.mark()
        before = self.last_history_id()
        answer = self.save(self.nord, fdateUHS_EINGANG="16.12.2026 09:30", fieldNAME="Neumann", fieldVORNAME="Ole",
                           fieldGEBDATUM="010190", fieldUHS_PRIO="ROT", fieldUHS_PLATZ="Liege 9",
                           # the handler's values win over the form's
                           fieldUHS_NAME=SUED, fieldUHS_LAGE="7", fieldUHS_PAT="0")
        self.assert_redirect_to_start(answer)
        patient = int(self.db.scalar("SELECT MAX(ID) FROM PATIENTEN WHERE NAME = 'Neumann'"))
        self.assertEqual(self.row(patient, ["VORNAME", "GEBDATUM", "UHS_NAME", "UHS_LAGE", "UHS_PAT", "UHS_PRIO",
                                            "UHS_PLATZ", "UHS_EINGANG", "UHS_AUSGANG"]),
                         ["Ole", "01.01.1990", NORD, "-1", "1", "ROT", "Liege 9", "2026-12-16 09:30:00", "NULL"])
        self.assertEqual(self.history(patient, before), ['uhs|Patient mit der Kategorie "ROT" erfasst.|NULL|NULL|NULL'])
        self.assertEqual(self.sent(mark, ["UPDATE|PATUHS|%d|%s" % (patient, NORD)]),
                         ["UPDATE|PATUHS|%d|%s" % (patient, NORD)])

    def test_birth_dates_as_sent(self):
        today = datetime.date.today()
        cases = [
            ("h", today.strftime("%d.%m.%Y")),
            ("-", (today - datetime.timedelta(days=1)).strftime("%d.%m.%Y")),
            ("01011990", "01.01.1990"),
            ("1.1.1990", "1.1.1990"),
            ("", ""),
            # No calendar date: refused, nothing stored.
            ("320190", None),
            ("-3", None),
        ]
        for typed, stored in cases:
            with self.subTest(typed=typed):
                self.save(self.nord, fdateUHS_EINGANG="16.12.2026 10:00", fieldNAME="Geburt " + typed,
                          fieldGEBDATUM=typed)
                rows = self.db.rows("SELECT GEBDATUM FROM PATIENTEN WHERE NAME = 'Geburt %s'" % typed)
                self.assertEqual(rows, [] if stored is None else [[stored]])
        # Without the field the column stays NULL; a date line is no shortcut.
        self.save(self.nord, fdateUHS_EINGANG="16.12.2026 10:00", fieldNAME="Ohne Geburt")
        self.assertEqual(self.db.scalar("SELECT COALESCE(GEBDATUM, 'NULL') FROM PATIENTEN WHERE NAME = 'Ohne Geburt'"),
                         "NULL")

    def test_new_patient_without_arrival_time_is_not_saved(self):
        count = self.db.scalar("SELECT COUNT(*) FROM PATIENTEN")
        mark = self.central.mark()
        self.assert_redirect_to_start(self.save(self.nord, fieldNAME="Ohne Eingang", fdateUHS_EINGANG=""))
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM PATIENTEN"), count)
        self.assertEqual(self.central.settle(mark), [])

    def test_faulty_data_answer_the_error_page_and_log(self):
        cases = [
            dict(fdateUHS_EINGANG="kein Datum", fieldNAME="Fehler 1"),
            dict(fdateUHS_EINGANG="16.12.2026 10:00", fieldGIBTESNICHT="x"),
            dict(keyvalue="50 OR 1=1", fieldNAME="Fehler 3"),
        ]
        for form in cases:
            with self.subTest(form=form):
                answer = self.save(self.nord, **form)
                self.assertEqual(answer.status, 400)
                self.assertIn(NOT_SAVED, answer.body)
                self.assertIn("Fehler savepatuhs (", self.service.log())
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM PATIENTEN WHERE NAME LIKE 'Fehler%'"), "0")
        self.assertEqual(self.row(50, ["NAME"]), ["Becker"])

    # ---- saving and transfers ------------------------------------------

    def test_saves_of_own_foreign_triage_and_discharged_patients(self):
        triage = self.session("uhsleitung", "vek", "*UHS*Triage")
        cases = [
            # (session, patient, form, row afterwards, history rows, telegram)
            (self.nord, 51, dict(fieldUHS_PRIO="ROT", fieldVORNAME="Jana", fieldGEBDATUM="311299"),
             ["Jana", "31.12.1999", "ROT", NORD, "Stuhl 4"],
             ['uhs|Sichtung mit der Kategorie "ROT" gespeichert.|NULL|NULL|NULL'], NORD),
            # another collection point's patient: nothing changes, yet the
            # category row and the telegram are written
            (self.nord, 53, dict(fieldUHS_PRIO="GRÜN", fieldVORNAME="Anders", fieldUHS_NAME=NORD),
             ["Tim", "NULL", "ROT", SUED, "Liege 1"],
             ['uhs|Sichtung mit der Kategorie "GRÜN" gespeichert.|NULL|NULL|NULL'], NORD),
            # discharged: not changed
            (self.nord, 52, dict(fieldUHS_PRIO="ROT", fieldVORNAME="Anders"),
             ["Eva", "NULL", "GRÜN", NORD, "NULL"],
             ['uhs|Sichtung mit der Kategorie "ROT" gespeichert.|NULL|NULL|NULL'], NORD),
            # the triage point sorts into another collection point without a
            # transfer row, the place stays
            (triage, 54, dict(fieldUHS_PRIO="ROT", fieldUHS_NAME=SUED),
             ["Ida", "NULL", "ROT", SUED, "Zelt 2"],
             ['uhsleitung|Sichtung mit der Kategorie "ROT" gespeichert.|NULL|NULL|NULL'], "Triage"),
        ]
        for cookie, patient, form, row, rows, funktion in cases:
            with self.subTest(patient=patient):
                mark = self.central.mark()
                before = self.last_history_id()
                self.assert_redirect_to_start(self.save(cookie, keyvalue=str(patient), **form))
                self.assertEqual(self.row(patient, ["VORNAME", "GEBDATUM", "UHS_PRIO", "UHS_NAME", "UHS_PLATZ"]), row)
                self.assertEqual(self.history(patient, before), rows)
                telegram = "UPDATE|PATUHS|%d|%s" % (patient, funktion)
                self.assertEqual(self.sent(mark, [telegram]), [telegram])

    def test_transfer_of_an_own_present_patient_only(self):
        before = self.last_history_id()
        for patient in (60, 61, 62):
            self.save(self.nord, keyvalue=str(patient), fieldUHS_PRIO="GELB", fieldUHS_NAME=SUED)
        self.assertEqual(self.row(60, ["UHS_NAME", "UHS_PLATZ"]), [SUED, "NULL"])
        self.assertEqual(self.history(60, before),
                         ['uhs|Sichtung mit der Kategorie "GELB" gespeichert.|NULL|NULL|NULL',
                          'uhs|Patient von UHS "UHS Nordheim" nach "UHS Südheim" verlegt.|NULL|NULL|NULL'])
        # Not held here before the save: no transfer row, no change.
        self.assertEqual(self.row(61, ["UHS_NAME", "UHS_PLATZ"]), [SUED, "Liege 5"])
        self.assertEqual(self.row(62, ["UHS_NAME", "UHS_PLATZ", "UHS_AUSGANG IS NULL"]), [NORD, "NULL", "0"])
        for patient in (61, 62):
            self.assertEqual(self.history(patient, before),
                             ['uhs|Sichtung mit der Kategorie "GELB" gespeichert.|NULL|NULL|NULL'])
        # The new collection point holds it now, Nordheim no more.
        self.save(self.nord, keyvalue="60", fieldUHS_PRIO="ROT")
        self.assertEqual(self.row(60, ["UHS_PRIO"]), ["GELB"])
        sued = self.session("uhs2", "uhs2", "*UHS*" + SUED)
        self.save(sued, keyvalue="60", fieldUHS_PRIO="ROT", fieldUHS_PLATZ="Liege 8")
        self.assertEqual(self.row(60, ["UHS_PRIO", "UHS_PLATZ", "UHS_NAME"]), ["ROT", "Liege 8", SUED])

    # ---- discharge -----------------------------------------------------

    def discharge(self, cookie=None, **form):
        return self.action(cookie or self.nord, "patentlassen", **form)

    def test_discharges(self):
        cases = [
            # (patient, form, UHS_AUSGANG, UHS_VERBLEIB, ZIELORT, history text)
            (70, dict(zeit="16.12.2026 11:15", ziel="Transport", zielort="Klinikum Nordheim", em="RTW 1"),
             "2026-12-16 11:15:00", "Transport", "Klinikum Nordheim / EM: RTW 1", "Patient entlassen (16.12.2026 11:15)."),
            (71, dict(zeit="16.12.2026 11:20", ziel="Übergabe an Rettungsdienst", em="RTW 2"),
             "2026-12-16 11:20:00", "Übergabe an Rettungsdienst", " / EM: RTW 2", "Patient entlassen (16.12.2026 11:20)."),
            (72, dict(zeit="16.12.2026 11:25", ziel="Entlassen"),
             "2026-12-16 11:25:00", "Entlassen", "", "Patient entlassen (16.12.2026 11:25)."),
        ]
        for patient, form, out, verbleib, zielort, entry in cases:
            with self.subTest(patient=patient):
                mark = self.central.mark()
                before = self.last_history_id()
                answer = self.discharge(id=str(patient), **form)
                self.assertEqual(answer.body, "OK")
                self.assertEqual(self.row(patient, ["UHS_AUSGANG", "UHS_VERBLEIB", "ZIELORT", "UHS_PLATZ"]),
                                 [out, verbleib, zielort, "NULL"])
                self.assertEqual(self.history(patient, before), ["uhs|%s|NULL|NULL|NULL" % entry])
                telegram = "UPDATE|PATUHS|%d|%s" % (patient, NORD)
                self.assertEqual(self.sent(mark, [telegram]), [telegram])

        # An empty or unreadable time is the moment of the discharge.
        for patient, zeit in ((73, ""), (74, "gleich")):
            start = time.time()
            self.assertEqual(self.discharge(id=str(patient), zeit=zeit, ziel="Entlassen").body, "OK")
            stored = datetime.datetime.strptime(self.row(patient, ["UHS_AUSGANG"])[0], "%Y-%m-%d %H:%M:%S")
            self.assertLess(abs(stored.timestamp() - start), 5)
            self.assertEqual(self.history(patient, self.last_history_id() - 1),
                             ["uhs|Patient entlassen (%s).|NULL|NULL|NULL" % zeit])

        # Another collection point's patient is refused and keeps its values
        # and history; one discharged before keeps its values, the history
        # row is written all the same.
        before = self.last_history_id()
        refused = self.discharge(id="53", zeit="16.12.2026 12:00", ziel="Weg")
        self.assertEqual((refused.status, refused.body), (403, "Keine Berechtigung!"))
        self.assertEqual(self.discharge(id="70", zeit="16.12.2026 12:00", ziel="Weg").body, "OK")
        self.assertEqual(self.row(53, ["UHS_AUSGANG", "UHS_PLATZ"]), ["NULL", "Liege 1"])
        self.assertEqual(self.row(70, ["UHS_AUSGANG", "UHS_VERBLEIB"]), ["2026-12-16 11:15:00", "Transport"])
        self.assertEqual((len(self.history(53, before)), len(self.history(70, before))), (0, 1))

        # An id that is no number is a failure.
        answer = self.discharge(id="70 OR 1=1", zeit="")
        self.assertTrue(answer.body.startswith("Fehler: "), answer.body)
        self.assertIn("Fehler doaction (", self.service.log())

    def protocol(self, patient):
        return os.path.join(self.folder.path, "protokolle", "protokoll_%s.htm" % patient)

    def test_protocol_file_in_windows_1252(self):
        self.assertFalse(os.path.exists(os.path.join(self.folder.path, "protokolle", "protokoll_80.htm")))
        self.assertEqual(self.discharge(id="80", zeit="16.12.2026 13:00", ziel="Entlassen").body, "OK")
        with open(self.protocol(80), "rb") as f:
            data = f.read()
        self.assertIn("Jäger, ?ukasz".encode("cp1252"), data)
        self.assertIn(b"Prellung &lt;Knie&gt;", data)
        self.assertIn("Patient entlassen (16.12.2026 13:00).".encode("cp1252"), data)
        self.assertIn(b'<meta charset="windows-1252">', data)
        self.assertNotIn("ä".encode("utf-8"), data)
        self.assertNotIn(b"{sql}", data)

        # The same discharge again replaces the file.
        os.utime(self.protocol(80), (0, 0))
        self.discharge(id="80", zeit="16.12.2026 13:05", ziel="Entlassen")
        self.assertGreater(os.path.getmtime(self.protocol(80)), 0)

        # Only a patient of the collection point names a file.
        before = set(os.listdir(os.path.join(self.folder.path, "protokolle")))
        self.assertEqual(self.discharge(id="-80", zeit="", ziel="Entlassen").status, 403)
        self.assertEqual(set(os.listdir(os.path.join(self.folder.path, "protokolle"))), before)

    def test_no_protocol_without_the_setting(self):
        self.set_ini("UHS", "Protokollpfad", "")
        try:
            self.assertEqual(self.discharge(id="81", zeit="", ziel="Entlassen").body, "OK")
        finally:
            self.set_ini("UHS", "Protokollpfad", "protokolle")
        self.assertFalse(os.path.exists(self.protocol(81)))
        self.assertEqual(self.row(81, ["UHS_VERBLEIB"]), ["Entlassen"])

    # ---- pages -----------------------------------------------------------

    def test_patient_pages_of_the_collection_point(self):
        start = self.get("/service.html?showsite=start", self.nord).body
        # The new-patient form: no key, the arrival time filled in.
        form = start[start.index('id="neuerpatient"'):]
        self.assertIn('name="keyvalue" value=""', form)
        self.assertRegex(form, r'name="fdateUHS_EINGANG" id="eingang" size="19" value="\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d"')
        self.assertNotIn('id="verlauf"', form[:form.index("</form>")])
        self.assertIn('id="bagatelleform"', start)

        own = self.get("/service.html?showsite=editpatuhs&id=50", self.nord).body
        self.assertIn('name="keyvalue" value="50"', own)
        self.assertIn('<option selected>GELB</option>', own)
        self.assertIn('value="Liege 7"', own)
        self.assertIn('<option value="UHS Südheim">UHS Südheim</option>', own)
        self.assertNotIn('<option value="UHS Nordheim">', own[own.index('id="verlegenform"'):])
        self.assertIn('id="entlassform"', own)
        # Discharged: no discharge form, the protocol link instead.
        gone = self.get("/service.html?showsite=editpatuhs&id=52", self.nord).body
        self.assertIn('id="entlassung"', gone)
        self.assertNotIn('id="entlassform"', gone)
        self.assertIn("showsite=printprotokoll&amp;id=52", gone)
        # Another collection point's patient is not shown.
        foreign = self.get("/service.html?showsite=editpatuhs&id=53", self.nord).body
        self.assertNotIn('id="patientform"', foreign)
        self.assertNotIn("Lange", foreign)
        protocol = self.get("/service.html?showsite=printprotokoll&id=53", self.nord).body
        self.assertNotIn("Lange", protocol)


    def test_reinstatement(self):
        listing = self.get("/service.html?showsite=uhs_gesamtsuche", self.nord).body
        self.assertIn('id="storno-90"', listing)
        self.assertNotIn('id="storno-50"', listing)
        self.assertIn('id="bearbeiten-50"', listing)
        self.assertNotIn("Lange", listing)  # Südheim's patient
        mark = self.central.mark()
        before = self.last_history_id()
        page = self.action(self.nord, "patientlassstorno", id="90")
        self.assertEqual(page.status, 200)
        self.assertIn('id="gesamtliste"', page.body)
        self.assertIn('id="bearbeiten-90"', page.body)
        self.assertEqual(self.row(90, ["UHS_AUSGANG", "UHS_VERBLEIB", "ZIELORT"]), ["NULL", "NULL", "Klinik"])
        self.assertEqual(self.history(90, before), ["uhs|Entlassung des Patienten storniert.|NULL|NULL|NULL"])
        self.assertEqual(self.central.settle(mark), [])
        # The search by name.
        found = self.get("/service.html?showsite=uhs_gesamtsuche&suche=Zur", self.nord).body
        self.assertIn('id="patient-90"', found)
        self.assertNotIn('id="patient-50"', found)

    def test_history_entries(self):
        mark = self.central.mark()
        before = self.last_history_id()
        answer = self.action(self.nord, "addpatverlauf", id="50", eintrag="Blutdruck gemessen", typ="Vitalwerte",
                             wert_1="120/80", wert_2="72")
        self.assertEqual(answer.body, "ok")
        page = self.action(self.nord, "addpatverlauf", id="50", eintrag="Zeile 1\nZeile 2 <b>")
        self.assertIn('id="verlaufform"', page.body)
        self.assertIn("Zeile 1<br>Zeile 2 &lt;b&gt;", page.body)
        self.assertIn("Blutdruck gemessen", page.body)
        manv = self.action(self.nord, "addpatverlauf", id="50", eintrag="Aus dem MANV", target="MANV")
        self.assertEqual(manv.status, 200)
        self.assertNotIn('id="verlaufform"', manv.body)
        self.assertEqual(self.history(50, before),
                         ["uhs|Blutdruck gemessen|Vitalwerte|120/80|72",
                          # the client writes the line feed as \n
                          "uhs|Zeile 1\\nZeile 2 <b>|NULL|NULL|NULL",
                          "uhs|Aus dem MANV|NULL|NULL|NULL"])
        self.assertEqual(self.central.settle(mark), [])

    def test_minor_case(self):
        mark = self.central.mark()
        before = self.last_history_id()
        self.assertEqual(self.action(self.nord, "savebagatelle", diagnose="Pflaster Knie").body, "Erfassung gespeichert.")
        rows = self.db.rows("SELECT ID, NAME, VORNAME, UHS_PAT, UHS_NAME, TIMESTAMPDIFF(SECOND, UHS_EINGANG, UHS_AUSGANG),"
                            " UHS_VERBLEIB, ABS(TIMESTAMPDIFF(SECOND, UHS_EINGANG, NOW())) < 10 FROM PATIENTEN"
                            " WHERE UHS_DIAGNOSE = 'Pflaster Knie'")
        self.assertEqual([r[1:] for r in rows],
                         [["Unbekannt", "Bagatelle", "1", NORD, "60", "Zurück in Veranstaltung", "1"]])
        self.assertEqual(self.history(int(rows[0][0])), [])
        self.assertEqual(self.last_history_id(), before)
        self.assertEqual(self.central.settle(mark), [])


if __name__ == "__main__":
    unittest.main()
