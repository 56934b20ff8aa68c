"""Casualties of a mass-casualty incident and the board of reported figures
per section, through the real program with the stand-in central server
recording the telegrams."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

# The stored tactical signs of the four casualty lines, as the other
# programs of the family read them.
SIGNS = {
    "Patient ROT": "VEKTZ_PHBlcnNvbiBzY2hhZGVuPSJwZXJzb252ZXJsZXR6dCIgZmdjb2xvcj0iI2Y1MWQxZCIgYmdjb2xvcj0iI2ZmZmZmZiI+",
    "Patient GELB": "VEKTZ_PHBlcnNvbiBzY2hhZGVuPSJwZXJzb252ZXJsZXR6dCIgZmdjb2xvcj0iI2NmY2QxMyIgYmdjb2xvcj0iI2ZmZmZmZiI+",
    "Patient GRÜN": "VEKTZ_PHBlcnNvbiBzY2hhZGVuPSJwZXJzb252ZXJsZXR6dCIgZmdjb2xvcj0iIzA3YmYwNyIgYmdjb2xvcj0iI2ZmZmZmZiI+",
    "Tote Person": "VEKTZ_PHBlcnNvbiBzY2hhZGVuPSJwZXJzb250b3QiIGZnY29sb3I9IiMwMDAwMDAiIGJnY29sb3I9IiNmZmZmZmYiIGZvbnRzaXplPSI1NSI+",
}
CASUALTY_FIELD = {"Patient ROT": "ROT", "Patient GELB": "GELB", "Patient GRÜN": "GRUEN", "Tote Person": "TOT"}


class ManvCase(outside_peers.QuietCentral):

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def counts(self):
        return [self.db.scalar("SELECT COUNT(*) FROM %s" % t)
                for t in ("PATIENTEN", "PATIENTENVERLAUF", "EA_SCHAEDEN", "RESSOURCEN_EINSATZ")]


class Casualties(ManvCase):

    def history(self, patient):
        return self.db.rows("SELECT ADD_USER, EINTRAG FROM PATIENTENVERLAUF WHERE PATID = %s ORDER BY ID" % patient)

    def test_add_then_edit_a_casualty(self):
        mark = self.central.mark()
        answer = self.action(self.elw, "addmanvpatient", einsatznummer="1", fieldNAME="Kaiser",
                             fieldVORNAME="Ida", fieldSICHTUNGSKATEGORIE="II", fieldRMI="RMI-4711",
                             fieldEINSATZNUMMER="2")
        self.assertEqual((answer.status, answer.body), (200, "ok"))
        patient = self.db.scalar("SELECT MAX(ID) FROM PATIENTEN")
        # The operation is the request's, not the form line's.
        self.assertEqual(self.db.rows("SELECT EINSATZNUMMER, NAME, VORNAME, SICHTUNGSKATEGORIE, RMI FROM PATIENTEN"
                                      " WHERE ID = %s" % patient), [["1", "Kaiser", "Ida", "II", "RMI-4711"]])
        self.assertEqual(self.history(patient),
                         [["einsatzleiter", 'Sichtung mit der Kategorie "II" gespeichert.']])
        self.assertEqual(self.sent(mark, ["EINSATZ|PAT|1|%s" % patient]), ["EINSATZ|PAT|1|%s" % patient])

        mark = self.central.mark()
        answer = self.action(self.elw, "editmanvpatient", einsatznummer="1", keyvalue=patient,
                             fieldSICHTUNGSKATEGORIE="I", fieldVERLETZUNG="Fraktur Unterschenkel")
        self.assertEqual(answer.body, "ok")
        self.assertEqual(self.db.rows("SELECT SICHTUNGSKATEGORIE, VERLETZUNG, NAME FROM PATIENTEN WHERE ID = %s"
                                      % patient), [["I", "Fraktur Unterschenkel", "Kaiser"]])
        self.assertEqual(self.history(patient)[1:], [["einsatzleiter", 'Sichtung mit der Kategorie "I" gespeichert.']])
        self.assertEqual(self.sent(mark, ["EINSATZ|PAT|1|%s" % patient]), ["EINSATZ|PAT|1|%s" % patient])

    def test_birth_dates_through_the_shortcut_reader(self):
        self.assertEqual(self.action(self.elw, "addmanvpatient", einsatznummer="1", fieldNAME="Datum",
                                     fieldGEBDATUM="010190").body, "ok")
        patient = self.db.scalar("SELECT MAX(ID) FROM PATIENTEN")
        birth = lambda: self.db.scalar("SELECT COALESCE(GEBDATUM, 'NULL') FROM PATIENTEN WHERE ID = %s" % patient)
        self.assertEqual(birth(), "01.01.1990")
        today = time.strftime("%d.%m.%Y")
        steps = [({"fieldGEBDATUM": "h"}, today),
                 ({"fieldVERLETZUNG": "Prellung"}, today),     # not sent: stays
                 ({"fieldGEBDATUM": "12.03.1956"}, "12.03.1956"),
                 ({"fieldGEBDATUM": ""}, "")]
        for form, expected in steps:
            with self.subTest(form=form):
                self.assertEqual(self.action(self.elw, "editmanvpatient", einsatznummer="1", keyvalue=patient,
                                             **form).body, "ok")
                self.assertEqual(birth(), expected)

    def test_casualty_without_a_category_gets_empty_quotes(self):
        self.assertEqual(self.action(self.elw, "addmanvpatient", einsatznummer="2", fieldNAME="Ohne").body, "ok")
        patient = self.db.scalar("SELECT MAX(ID) FROM PATIENTEN")
        self.assertEqual(self.history(patient), [["einsatzleiter", 'Sichtung mit der Kategorie "" gespeichert.']])

    def test_refused_requests_write_nothing(self):
        existing = self.db.scalar("SELECT MIN(ID) FROM PATIENTEN WHERE EINSATZNUMMER = 1")
        cases = [
            ("addmanvpatient", {"einsatznummer": "4"}),             # closed operation
            ("addmanvpatient", {}),                                 # no operation
            ("addmanvpatient", {"einsatznummer": ""}),
            ("addmanvpatient", {"einsatznummer": "1|EINSATZ"}),     # not a whole number
            ("addmanvpatient", {"einsatznummer": "1.0"}),
            ("editmanvpatient", {"einsatznummer": "4", "keyvalue": existing}),
            ("editmanvpatient", {"einsatznummer": "1"}),            # no key
            ("editmanvpatient", {"einsatznummer": "1", "keyvalue": ""}),
            ("editmanvpatient", {"einsatznummer": "1", "keyvalue": existing + "|X"}),
            ("editmanvpatient", {"keyvalue": existing}),
        ]
        before = self.counts()
        category = self.db.scalar("SELECT SICHTUNGSKATEGORIE FROM PATIENTEN WHERE ID = %s" % existing)
        mark = self.central.mark()
        for action, form in cases:
            with self.subTest(action=action, form=form):
                answer = self.action(self.elw, action, fieldSICHTUNGSKATEGORIE="IV", fieldNAME="Abgelehnt", **form)
                self.assertEqual(answer.body, "Fehler")
        self.assertEqual(self.counts(), before)
        self.assertEqual(self.db.scalar("SELECT SICHTUNGSKATEGORIE FROM PATIENTEN WHERE ID = %s" % existing), category)
        self.assertEqual(self.central.settle(mark), [])

    def test_a_failing_save_is_logged_and_answers_fehler(self):
        before = self.counts()
        mark = self.central.mark()
        answer = self.action(self.elw, "addmanvpatient", einsatznummer="1", fieldKEINESPALTE="x")
        self.assertEqual(answer.body, "Fehler")
        self.assertIn("Fehler bei addmanvpatient: ", self.service.log())
        self.assertEqual(self.counts(), before)
        self.assertEqual(self.central.settle(mark), [])

    def test_a_role_without_the_actions_is_refused(self):
        section = self.session("abschnitt", "vek", "Abschnitt Nord")
        before = self.counts()
        answer = self.action(section, "addmanvpatient", einsatznummer="1", fieldNAME="X")
        self.assertNotEqual(answer.body, "ok")
        self.assertEqual(self.counts(), before)


class StartTile(ManvCase):

    def test_the_start_page_tile_opens_the_mass_casualty_page(self):
        # The tile of the start page that vekkonfig writes from its template.
        with open(os.path.join(self.folder.path, "html", "start.htm.tpl"), encoding="utf-8-sig") as f:
            # (only roles that have the page see it)
            tile = re.search(r'\{MANV\}(?:\{if\}.*?\{then\})?<a class="kachel" href="([^"]+)"', f.read())
        self.assertIsNotNone(tile)
        admin = self.session("admin", "admin", "Administrator")
        for who, cookie in (("elw", self.elw), ("admin", admin)):
            with self.subTest(who):
                page = self.get("/" + tile.group(1), cookie)
                self.assertEqual(page.status, 200)
                self.assertIn("<h2>MANV</h2><p>Es wurde kein Einsatz ausgewählt.", page.body)
                self.assertIn('id="verletztform"', page.body)
                chosen = self.get("/" + tile.group(1) + "&einsatznummer=1", cookie)
                self.assertIn("MANV – Einsatz 1:", chosen.body)


class Board(ManvCase):
    """One operation (1) with its sections 1 and 2; a step sends one board
    and names the lines it inserts (new), changes (upd) or deletes (del)."""

    def board(self, section, **counts):
        form = {"einsatznummer": "1", "abschnitt": str(section)}
        for line in ("ROT", "GELB", "GRUEN", "TOT", "RTW", "KTW", "NEF", "RTH"):
            form["fieldGEMELDET_" + line] = counts.get(line, "0")
        return self.action(self.elw, "savemanvboard", **form)

    def lines(self):
        """(table, section, name) -> (ID, UNIQUE_ID, ANZAHL) of operation 1's board rows."""
        out = {}
        for i, s, name, n, u, sign in self.db.rows(
                "SELECT ID, EA_ID, BESCHREIBUNG, ANZAHL, UNIQUE_ID, TAKTZEICHEN FROM EA_SCHAEDEN WHERE EINSATZNUMMER = 1"):
            self.assertEqual(sign, SIGNS[name])
            out[("S", s, name)] = (i, u, n)
        for i, s, name, n, u in self.db.rows(
                "SELECT ID, ABSCHNITT_ID, BEZEICHNUNG, ANZAHL, UNIQUE_ID FROM RESSOURCEN_EINSATZ"
                " WHERE EINSATZNUMMER = 1 AND TYP = 'Einsatzmittel'"):
            out[("R", s, name)] = (i, u, n)
        return out

    def telegram(self, table, section, change, row):
        i, u, _ = row
        if table == "S":
            return "UPDATE|EA_SCHADEN|%s|%s|%s" % (section, i, u)
        return "EINSATZ|RESSOURCE|1|%s|%s" % (i, u) if change == "del" else "EINSATZ|RESSOURCE|1|%s" % i

    def test_transitions(self):
        self.db.exec("DELETE FROM EA_SCHAEDEN; DELETE FROM RESSOURCEN_EINSATZ WHERE TYP = 'Einsatzmittel'")
        # A vehicle row of section 2 written by hand in lower case.
        steps = [
            ("insert three lines", 1, {"ROT": "3", "GRUEN": "2", "RTW": "1"},
             [("S", "Patient ROT", "new"), ("S", "Patient GRÜN", "new"), ("R", "RTW", "new")]),
            ("update, delete, insert", 1, {"ROT": "5", "GELB": "0", "NEF": "2"},
             [("S", "Patient ROT", "upd"), ("S", "Patient GRÜN", "del"), ("R", "RTW", "del"), ("R", "NEF", "new")]),
            ("another section keeps its own rows", 2, {"ROT": "1", "TOT": "4", "RTH": "1"},
             [("S", "Patient ROT", "new"), ("S", "Tote Person", "new"), ("R", "RTH", "new")]),
            ("the kind is compared without letter case", 2, {"ROT": "1", "TOT": "4", "RTH": "1", "RTW": "7"},
             [("S", "Patient ROT", "upd"), ("S", "Tote Person", "upd"), ("R", "rtw", "upd"), ("R", "RTH", "upd")]),
            ("the same count sends the telegram again", 1, {"ROT": "5", "NEF": "2", "GELB": "12", "KTW": "3"},
             [("S", "Patient ROT", "upd"), ("S", "Patient GELB", "new"), ("R", "KTW", "new"), ("R", "NEF", "upd")]),
            ("all zeros clear section 1", 1, {},
             [("S", "Patient ROT", "del"), ("S", "Patient GELB", "del"), ("R", "KTW", "del"), ("R", "NEF", "del")]),
            ("all zeros on an empty section", 1, {}, []),
        ]
        for name, section, counts, changes in steps:
            with self.subTest(step=name):
                if name.startswith("the kind"):
                    self.db.exec("INSERT INTO RESSOURCEN_EINSATZ (EINSATZNUMMER, ABSCHNITT_ID, TYP, BEZEICHNUNG, ANZAHL)"
                                 " VALUES (1, 2, 'Einsatzmittel', 'rtw', 2)")
                before = self.lines()
                mark = self.central.mark()
                self.assertEqual(self.board(section, **counts).body, "ok")
                after = self.lines()
                expected = []
                for table, text, change in changes:
                    key = (table, str(section), text)
                    if change == "del":
                        self.assertNotIn(key, after)
                        expected.append(self.telegram(table, section, change, before[key]))
                        continue
                    self.assertIn(key, after)
                    self.assertEqual(after[key][2], counts[CASUALTY_FIELD.get(text, text.upper())])
                    if change == "upd":
                        self.assertEqual(after[key][:2], before[key][:2])
                    else:
                        self.assertNotIn(key, before)
                    expected.append(self.telegram(table, section, change, after[key]))
                # Rows of the other section and lines not named stay as they were.
                for key, row in before.items():
                    if key[1] != str(section) or not any(key == (t, str(section), x) for t, x, _ in changes):
                        self.assertEqual(after.get(key), row)
                self.assertEqual(self.central.settle(mark), expected)
        # The green line's text is stored byte for byte.
        self.board(1, GRUEN="1")
        self.assertEqual(self.db.scalar("SELECT HEX(BESCHREIBUNG) FROM EA_SCHAEDEN WHERE EA_ID = 1"),
                         "Patient GRÜN".encode("utf-8").hex().upper())

    def test_a_refused_count_keeps_the_lines_before_it(self):
        self.db.exec("DELETE FROM EA_SCHAEDEN WHERE EA_ID = 3; DELETE FROM RESSOURCEN_EINSATZ WHERE ABSCHNITT_ID = 3")
        mark = self.central.mark()
        answer = self.board(3, ROT="2", GELB="viele", RTW="1")
        self.assertEqual(answer.body, "Fehler")
        self.assertIn("Fehler bei SaveManvBoard: ", self.service.log())
        rows = self.db.rows("SELECT ID, BESCHREIBUNG, ANZAHL, UNIQUE_ID FROM EA_SCHAEDEN WHERE EA_ID = 3")
        self.assertEqual([r[1:3] for r in rows], [["Patient ROT", "2"]])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM RESSOURCEN_EINSATZ WHERE ABSCHNITT_ID = 3"), "0")
        self.assertEqual(self.central.settle(mark), ["UPDATE|EA_SCHADEN|3|%s|%s" % (rows[0][0], rows[0][3])])

    def test_refused_boards_write_nothing(self):
        cases = [
            {"einsatznummer": "4", "abschnitt": "1"},           # closed operation
            {"abschnitt": "1"},                                 # no operation
            {"einsatznummer": "1"},                             # no section
            {"einsatznummer": "1", "abschnitt": "1|EINSATZ"},  # not whole numbers
            {"einsatznummer": "1 ", "abschnitt": "1"},
            {"einsatznummer": "1", "abschnitt": "x"},
        ]
        before = self.counts()
        mark = self.central.mark()
        for form in cases:
            with self.subTest(form=form):
                form = dict(form, fieldGEMELDET_ROT="9", fieldGEMELDET_RTW="9")
                self.assertEqual(self.action(self.elw, "savemanvboard", **form).body, "Fehler")
        self.assertEqual(self.counts(), before)
        self.assertEqual(self.central.settle(mark), [])


if __name__ == "__main__":
    unittest.main()
