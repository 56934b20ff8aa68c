"""Creating, saving and closing operations through the real program, on the
demo database, with the stand-in central server receiving the telegrams."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402


def operation_form(**fields):
    form = {"target": "einsatzinfo", "fieldSTICHWORT": "B 1", "fieldEINSATZART": "B",
            "fieldSTICHWORT_KLARTEXT": "Kleinbrand", "fieldMELDUNG": "Mülltonne brennt",
            "fieldORT": "Nordheim", "fieldORTSTEIL": "Altstadt", "fieldSTRASSE": "Marktplatz",
            "fieldHAUSNUMMER": "3", "fieldOBJEKTNAME": ""}
    form.update(fields)
    return form


class CreateOperation(outside_peers.QuietCentral):

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def count(self):
        return int(self.db.scalar("SELECT COUNT(*) FROM EINSAETZE"))

    def row(self, number, columns):
        return self.db.rows("SELECT %s FROM EINSAETZE WHERE EINSATZNUMMER = %d" % (columns, number))[0]

    def test_new_operation_row_users_post_code_and_telegrams(self):
        before = self.count()
        last = int(self.db.scalar("SELECT MAX(EINSATZNUMMER) FROM EINSAETZE"))
        mark = self.central.mark()
        # The client's lines for the key and the author lose to the handler's.
        page = self.action(self.elw, "createeinsatz", keyvalue="1", **operation_form(
            fieldLASTCHANGE_USER="mallory", fieldEROEFF_BENUTZER="mallory"))
        self.assertEqual(page.status, 303)
        self.assertEqual(self.count(), before + 1)
        number = int(self.db.scalar("SELECT MAX(EINSATZNUMMER) FROM EINSAETZE"))
        self.assertGreater(number, last)
        # The form post is sent on to the new operation's page: a reload shows it, creating nothing.
        self.assertEqual(page.header("Location"), "service.html?showsite=einsatzinfo&einsatznummer=%d" % number)
        self.assertEqual(self.get(page.header("Location").replace("service.html", "/service.html"), self.elw).status,
                         200)
        self.assertEqual(self.count(), before + 1)
        status, eroeff, meldung_by, last_user, plz, x, y, source, section, text = self.row(
            number, "STATUS, EROEFF_BENUTZER, MELDUNGSEINGANG_BENUTZER, LASTCHANGE_USER, PLZ,"
                    " KOORDX, KOORDY, KOORD_SOURCE, COALESCE(ABSCHNITT_ID, ''), MELDUNG")
        self.assertEqual((status, last_user, plz, source, section, text),
                         ("Erfasst", "einsatzleiter", "65001", "Straßendaten VEK", "", "Mülltonne brennt"))
        # Authors are the system's, whatever the form sends.
        self.assertEqual((eroeff, meldung_by), ("einsatzleiter", "einsatzleiter"))
        self.assertEqual((float(x), float(y)), (8.65, 50.1225))
        # Operation 1, named by the client's keyvalue, is untouched.
        self.assertEqual(self.row(1, "LASTCHANGE_USER")[0], "einsatzleiter")
        self.assertNotIn("mallory", self.db.scalar(
            "SELECT GROUP_CONCAT(LASTCHANGE_USER) FROM EINSAETZE"))
        n = str(number)
        self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|" + n]),
                         ["MAP|EINSATZ|" + n, "EINSATZ|NEW|" + n, "ALARM|AUFGABEN|START|" + n,
                          "EINSATZ|UPDATE|" + n])
        # The target page shows the new operation.
        self.assertIn("Einsatz %d:" % number, page.body)
        self.assertIn("Straßendaten VEK", page.body)

    def test_section_user_joins_the_open_section_first(self):
        abschnitt = self.session("abschnitt", "vek", "Abschnitt Nord")
        mark = self.central.mark()
        page = self.action(abschnitt, "createeinsatz", **operation_form(
            fieldSTRASSE="Am Sportplatz", fieldORTSTEIL="Neubaugebiet", fieldHAUSNUMMER="9",
            fieldMELDUNG="Keller voll"))
        self.assertEqual(page.status, 303)
        number = int(self.db.scalar("SELECT MAX(EINSATZNUMMER) FROM EINSAETZE"))
        # The form reached the row: the save's guard saw the section row.
        self.assertEqual(self.row(number, "MELDUNG, ABSCHNITT_ID, EROEFF_BENUTZER"),
                         ["Keller voll", "1", "abschnitt"])
        self.assertEqual(self.db.rows(
            "SELECT TYP, PARENT, ADD_USER, COALESCE(CLOSE_TIME, '') FROM ABSCHNITTSVERWALTUNG"
            " WHERE BEZEICHNUNG = '%d'" % number), [["Einsatz", "1", "abschnitt", ""]])
        n = str(number)
        self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|" + n]),
                         ["MAP|EINSATZ|" + n, "UPDATE|ABSCHN|EINSATZ|" + n, "EINSATZ|NEW|" + n,
                          "ALARM|AUFGABEN|START|" + n, "EINSATZ|UPDATE|" + n])
        # Another function's operation is not the section user's to save.
        mark = self.central.mark()
        refused = self.action(abschnitt, "createeinsatz", einsatznummer="2",
                              **operation_form(fieldMELDUNG="fremd"))
        self.assertIn("<h1>Fehler bei der Einsatzerstellung</h1>", refused.body)
        self.assertNotEqual(self.row(2, "MELDUNG")[0], "fremd")
        self.assertEqual(self.central.settle(mark), [])

    def test_existing_operation_saved_and_district_compared_strictly(self):
        # Operation 2 lies in Südheim, whose streets have no district: the
        # post code is not taken (NULL matches nothing), the house number is.
        self.db.exec("UPDATE EINSAETZE SET PLZ = NULL, KOORD_SOURCE = NULL WHERE EINSATZNUMMER = 2")
        mark = self.central.mark()
        page = self.action(self.elw, "createeinsatz", einsatznummer="2", **operation_form(
            fieldORT="Südheim", fieldORTSTEIL="", fieldSTRASSE="Lindenweg", fieldMELDUNG="Baum entfernt"))
        self.assertEqual((page.status, page.header("Location")), (303, "service.html?showsite=einsatzinfo&einsatznummer=2"))
        self.assertEqual(self.row(2, "MELDUNG, LASTCHANGE_USER, COALESCE(PLZ, 'NULL'), KOORD_SOURCE, STATUS"),
                         ["Baum entfernt", "einsatzleiter", "NULL", "Hausnummerdaten VEK", "Erfasst"])
        self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|2"]), ["MAP|EINSATZ|2", "EINSATZ|UPDATE|2"])

    def test_closed_operation_keeps_its_form_but_gets_coordinates(self):
        self.db.exec("UPDATE EINSAETZE SET KOORDX = 1, KOORDY = 2, KOORD_SOURCE = 'Hand' WHERE EINSATZNUMMER = 4")
        before = self.row(4, "MELDUNG, LASTCHANGE_USER")
        mark = self.central.mark()
        self.action(self.elw, "createeinsatz", einsatznummer="4", **operation_form(
            fieldMELDUNG="geändert", fieldORT="Südheim", fieldORTSTEIL="", fieldSTRASSE="Schulstraße",
            fieldHAUSNUMMER="5", fieldOBJEKTNAME="Grundschule Südheim"))
        self.assertEqual(self.row(4, "MELDUNG, LASTCHANGE_USER"), before)
        self.assertEqual(self.row(4, "KOORDX, KOORDY, KOORD_SOURCE"), ["8.639", "50.1075", "Objektdaten VEK"])
        self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|4"]), ["MAP|EINSATZ|4", "EINSATZ|UPDATE|4"])

    def test_number_that_is_not_whole_is_refused_with_the_message_escaped(self):
        before = self.count()
        mark = self.central.mark()
        page = self.action(self.elw, "createeinsatz", einsatznummer="1|<b>X",
                           **operation_form(fieldMELDUNG="nie"))
        self.assertIn("<h1>Fehler bei der Einsatzerstellung</h1><p>", page.body)
        self.assertIn("1|&lt;b&gt;X", page.body)
        self.assertNotIn("<b>X", page.body)
        self.assertEqual(self.count(), before)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSAETZE WHERE MELDUNG = 'nie'"), "0")
        self.assertEqual(self.central.settle(mark), [])

    def test_faulty_entry_is_closed_and_announced_nowhere(self):
        mark = self.central.mark()
        page = self.action(self.elw, "createeinsatz",
                           **operation_form(fdateUWTIMESTAMP="kein Datum", fieldMELDUNG="fehlerhaft"))
        self.assertEqual(page.body, "<h1>Fehler</h1><p>Der Einsatz konnte wegen einer fehlerhaften "
                                    "Dateneingabe nicht erstellt werden.</p>")
        number = int(self.db.scalar("SELECT MAX(EINSATZNUMMER) FROM EINSAETZE"))
        self.assertEqual(self.row(number, "STATUS, EINSATZART, STICHWORT, STICHWORT_KLARTEXT, ENDE_BENUTZER,"
                                          " ENDE IS NOT NULL, COALESCE(MELDUNG, '')"),
                         ["Geschlossen", "E", "0", "Fehleingabe", "VEKweb", "1", ""])
        self.assertEqual(self.central.settle(mark), [])

    def test_a_section_users_faulty_entry_stays_out_of_the_section(self):
        abschnitt = self.session("abschnitt", "vek", "Abschnitt Nord")
        rows = self.db.scalar("SELECT COUNT(*) FROM ABSCHNITTSVERWALTUNG")
        mark = self.central.mark()
        page = self.action(abschnitt, "createeinsatz",
                           **operation_form(fdateUWTIMESTAMP="kein Datum", fieldMELDUNG="fehlerhaft"))
        self.assertIn("fehlerhaften Dateneingabe", page.body)
        number = int(self.db.scalar("SELECT MAX(EINSATZNUMMER) FROM EINSAETZE"))
        self.assertEqual(self.row(number, "STATUS, STICHWORT_KLARTEXT, COALESCE(ABSCHNITT_ID, '')"),
                         ["Geschlossen", "Fehleingabe", ""])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM ABSCHNITTSVERWALTUNG"), rows)
        self.assertEqual(self.central.settle(mark), [])


class CloseOperation(outside_peers.QuietCentral):
    NUMBER = 50

    @classmethod
    def seed(cls, number, unit_assigned=False):
        n = number
        cls.db.exec(
            "INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, EROEFF) VALUES (%d, 'Alarmiert', NOW());"
            "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER) VALUES ('Test %d/1', '2', %s, %d);"
            "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZNUMMER) VALUES ('Test %d/2', '2', 1);"
            "INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('Test %d/1', %d, 1);"
            "INSERT INTO CHECKLISTEN (EINSATZNUMMER, BEZEICHNUNG, AKTIV) VALUES (%d, 'Brand', 1);"
            "INSERT INTO OPTIONEN (NAME, WERT) VALUES ('EINSATZANZEIGE_%d_A', '%d'), ('EINSATZANZEIGE_%d_B', '1');"
            "INSERT INTO HELFER (EINSATZNUMMER, NAME) VALUES (%d, 'offen');"
            "INSERT INTO HELFER (EINSATZNUMMER, NAME, ENDE) VALUES (%d, 'fertig', '2020-01-01 10:00:00');"
            "INSERT INTO ERINNERUNGEN (EINSATZNUMMER, BETREFF) VALUES (%d, 'offen');"
            "INSERT INTO ERINNERUNGEN (EINSATZNUMMER, BETREFF, QUITTUNG_TIMESTAMP, QUITTUNG_USER, AKTIVIERUNG_SERVER)"
            " VALUES (%d, 'quittiert', '2020-01-01 10:00:00', 'frueher', '2020-01-01 09:00:00');"
            "INSERT INTO ABSCHNITTSVERWALTUNG (TYP, BEZEICHNUNG, PARENT) VALUES ('Einsatz', '%d', 1);"
            % (n, n, n if unit_assigned else "NULL", n, n, n, n, n, n, n, n, n, n, n, n, n))

    @classmethod
    def prepare(cls):
        super().prepare()
        cls.seed(cls.NUMBER)
        cls.seed(cls.NUMBER + 1, unit_assigned=True)

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def test_close_releases_everything_once(self):
        n = self.NUMBER
        mark = self.central.mark()
        self.assertEqual(self.action(self.elw, "closeeinsatz", einsatznummer=str(n)).body, "OK")
        q = self.db.rows
        self.assertEqual(q("SELECT STATUS, ENDE_BENUTZER, ENDE IS NOT NULL FROM EINSAETZE WHERE EINSATZNUMMER = %d" % n),
                         [["Geschlossen", "einsatzleiter", "1"]])
        self.assertEqual(q("SELECT RUFNAME, COALESCE(EINSATZNUMMER, 'NULL') FROM EINSATZMITTEL"
                           " WHERE RUFNAME LIKE 'Test %d/%%' ORDER BY RUFNAME" % n),
                         [["Test %d/1" % n, "NULL"], ["Test %d/2" % n, "1"]])
        self.assertEqual(q("SELECT AKTIV FROM EM_EINSAETZE WHERE EINSATZNUMMER = %d" % n), [["0"]])
        self.assertEqual(q("SELECT AKTIV FROM CHECKLISTEN WHERE EINSATZNUMMER = %d" % n), [["0"]])
        self.assertEqual(q("SELECT NAME FROM OPTIONEN WHERE NAME LIKE 'EINSATZANZEIGE_%d_%%'" % n),
                         [["EINSATZANZEIGE_%d_B" % n]])
        self.assertEqual(q("SELECT NAME, ENDE > '2021-01-01' FROM HELFER WHERE EINSATZNUMMER = %d ORDER BY NAME" % n),
                         [["fertig", "0"], ["offen", "1"]])
        self.assertEqual(q("SELECT BETREFF, QUITTUNG_USER, QUITTUNG_TIMESTAMP > '2021-01-01',"
                           " AKTIVIERUNG_SERVER > '2021-01-01' FROM ERINNERUNGEN WHERE EINSATZNUMMER = %d"
                           " ORDER BY BETREFF" % n),
                         [["offen", "einsatzleiter", "1", "1"], ["quittiert", "frueher", "0", "0"]])
        self.assertEqual(q("SELECT CLOSE_USER, CLOSE_TIME IS NOT NULL FROM ABSCHNITTSVERWALTUNG"
                           " WHERE BEZEICHNUNG = '%d'" % n), [["einsatzleiter", "1"]])
        self.assertEqual(self.sent(mark, ["ALARM|AUFGABEN|ENDE|%d" % n]),
                         ["EINSATZ|UPDATE|%d|ABSCHL" % n, "UPDATE|CHECKLIST|-1", "ALARM|AUFGABEN|ENDE|%d" % n])
        mark = self.central.mark()
        self.assertEqual(self.action(self.elw, "closeeinsatz", einsatznummer=str(n)).body,
                         "Einsatz ist bereits geschlossen!")
        self.assertEqual(self.central.settle(mark), [])

    def test_refusals_change_nothing(self):
        n = self.NUMBER + 1
        cases = [("", "Keine Einsatznummer"),
                 (str(n), "In diesem Einsatz sind noch Fahrzeuge aktiv!"),
                 ("999999", "Einsatz ist bereits geschlossen!"),
                 ("4", "Einsatz ist bereits geschlossen!"),
                 ("%d|X" % n, "")]
        mark = self.central.mark()
        for number, answer in cases:
            with self.subTest(number=number):
                self.assertEqual(self.action(self.elw, "closeeinsatz", einsatznummer=number).body, answer)
        self.assertEqual(self.db.rows("SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = %d" % n), [["Alarmiert"]])
        self.assertEqual(self.db.scalar("SELECT AKTIV FROM EM_EINSAETZE WHERE EINSATZNUMMER = %d" % n), "1")
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM OPTIONEN WHERE WERT = '%d'" % n), "1")
        self.assertEqual(self.central.settle(mark), [])
        self.assertIn("Fehler CloseEinsatz: '%d|X' ist kein gültiger Integerwert" % n, self.service.log())


if __name__ == "__main__":
    unittest.main()
