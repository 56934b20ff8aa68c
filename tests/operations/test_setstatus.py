"""Statuses set by hand (setstatus) through the real program on the demo
database, with the stand-in central server receiving the telegrams: a unit
walks the status order of its operation step by step; the two ways of
counting the units left on an operation; suppressed pairs; call signs and
statuses that are not there."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

# 25 characters: LASTCHANGE_USER takes the first 20 (characters, not bytes).
UNIT = "Florian Südheim 83/1 Test"
ORDER = "347812"
KLARTEXT = {"3": "Einsatz übernommen", "4": "Am Einsatzort", "5": "Sprechwunsch", "7": "Patient aufgenommen",
            "8": "Am Transportziel", "1": "Einsatzbereit über Funk", "2": "Einsatzbereit auf Wache"}


class StatusCase(outside_peers.QuietCentral):
    SUFFIX = "S"

    @classmethod
    def seed_unit(cls, rufname, number, status="2"):
        cls.db.exec(
            "INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES (%d, 'Erfasst');"
            "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL, EINSATZ, EINSATZNUMMER, ABSCHNITT, AUFTRAG,"
            " S6_GRUND, S6_TIME, BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA)"
            " VALUES ('%s', '%s', '2026-01-01 00:00:00', %d, %d, 'Abschnitt 1', 'Auftrag', 'Werkstatt', NOW(),"
            " 1, 2, 3, 6, 2);"
            "INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER) VALUES ('%s', %d);"
            % (number, rufname, status, number, number, rufname, number))

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def set_status(self, rufname, status):
        mark = self.central.mark()
        answer = self.action(self.elw, "setstatus", rufname=rufname, status=status)
        self.assertEqual(answer.body, "OK")
        return self.central.settle(mark, quiet=0.4)

    def stamps(self, rufname):
        """Per place of the order: (stamped, manual, check value verifies)."""
        cols = ", ".join(
            "STATUS%d IS NOT NULL, COALESCE(STATUS%d_MANUELL, '-'),"
            " COALESCE(SHA2(CONCAT(STATUS%d, '%s', '%s'), 256) = STATUS%d_CHECKSUM, '-')"
            % (p, p, p, ORDER[p - 1], self.SUFFIX, p) for p in range(1, 7))
        row = self.db.rows("SELECT %s, AKTIV FROM EM_EINSAETZE WHERE RUFNAME = '%s'" % (cols, rufname))[0]
        return [tuple(row[i:i + 3]) for i in range(0, 18, 3)], row[18]

    def stamp_values(self, rufname):
        return self.db.rows("SELECT %s FROM EM_EINSAETZE WHERE RUFNAME = '%s'" % (
            ", ".join("COALESCE(STATUS%d, '-'), COALESCE(STATUS%d_CHECKSUM, '-')" % (p, p) for p in range(1, 7)),
            rufname))[0]

    def unit(self, rufname):
        return self.db.rows(
            "SELECT STATUS, COALESCE(EINSATZ, '-'), COALESCE(EINSATZNUMMER, '-'), COALESCE(ABSCHNITT, '-'),"
            " COALESCE(AUFTRAG, '-'), COALESCE(S6_GRUND, '-'), BESATZUNG_GES, BESATZUNG_PA, ZEITSTEMPEL > '2026-01-02'"
            " FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % rufname)[0]

    def operation(self, number):
        return self.db.rows("SELECT STATUS, COALESCE(LASTCHANGE_USER, '-') FROM EINSAETZE"
                            " WHERE EINSATZNUMMER = %d" % number)[0]

    def history(self, rufname):
        return self.db.rows("SELECT MELDUNG, MELDUNG_KURZ, KANAL FROM HISTORY WHERE RUFNAME = '%s' ORDER BY ID"
                            % rufname)

    def syslog(self, number):
        return self.db.rows("SELECT BENUTZER, EINTRAG FROM SYSLOG_EINSAETZE WHERE EINSATZNUMMER = %d ORDER BY ID"
                            % number)


class StatusSequence(StatusCase):
    NUMBER = 70

    @classmethod
    def prepare(cls):
        super().prepare()
        cls.seed_unit(UNIT, cls.NUMBER)
        cls.seed_unit("Zweiter 1", cls.NUMBER + 1)
        cls.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES ('Frei 1', '2')")

    def test_a_unit_walks_the_order(self):
        n, u, cut = self.NUMBER, UNIT, UNIT[:20]
        upd, op, em = "UPDATE|EMITTEL|" + u, "EINSATZ|UPDATE|%d" % n, lambda s: "EM|%s|%s" % (u, s)
        none, yes = ("0", "-", "-"), ("1", "1", "1")
        steps = [
            # status, stamped places, AKTIV, unit (status, EINSATZ, EINSATZNUMMER, ABSCHNITT, AUFTRAG,
            # S6_GRUND, crew, PA, time changed), operation, telegrams
            ("3", [1], "1", ["3", str(n), str(n), "Abschnitt 1", "Auftrag", "Werkstatt", "6", "2", "1"],
             ["Alarmiert", cut], [upd, op, em("3")]),
            ("3", [1], "1", ["3", str(n), str(n), "Abschnitt 1", "Auftrag", "Werkstatt", "6", "2", "1"],
             ["Alarmiert", cut], [upd, em("3")]),
            # 5 is outside the order and not shown: history and telegram only
            ("5", [1], "1", ["3", str(n), str(n), "Abschnitt 1", "Auftrag", "Werkstatt", "6", "2", "1"],
             ["Alarmiert", cut], [em("5")]),
            ("4", [1, 2], "1", ["4", str(n), str(n), "Abschnitt 1", "Auftrag", "Werkstatt", "6", "2", "1"],
             ["Alarmiert", cut], [upd, em("4")]),
            ("7", [1, 2, 3], "1", ["7", str(n), str(n), "Abschnitt 1", "Auftrag", "Werkstatt", "6", "2", "1"],
             ["Alarmiert", cut], [upd, em("7")]),
            ("8", [1, 2, 3, 4], "1", ["8", str(n), str(n), "Abschnitt 1", "Auftrag", "Werkstatt", "6", "2", "1"],
             ["Alarmiert", cut], [upd, em("8")]),
            # 1 releases: EINSATZ cleared, EINSATZNUMMER kept, the not-ready reason ends;
            # counted by its active row the operation stays open
            ("1", [1, 2, 3, 4, 5], "1", ["1", "-", str(n), "-", "-", "-", "6", "2", "1"],
             ["Alarmiert", cut], [upd, em("1")]),
            # 2 ends the row, frees the unit, clears the crew; the operation ends
            ("2", [1, 2, 3, 4, 5, 6], "0", ["2", "-", "-", "-", "-", "-", "0", "0", "1"],
             ["Beendet", cut], [upd, op, em("2")]),
        ]
        first = None
        for i, (status, places, aktiv, unit, operation, telegrams) in enumerate(steps):
            with self.subTest(step=i, status=status):
                self.assertEqual(self.set_status(u, status), telegrams)
                stamps, active = self.stamps(u)
                self.assertEqual(stamps, [yes if p in places else none for p in range(1, 7)])
                self.assertEqual(active, aktiv)
                self.assertEqual(self.unit(u), unit)
                self.assertEqual(self.operation(n), operation)
                self.assertEqual(self.history(u)[-1], ["%s - %s" % (status, KLARTEXT[status]), status, "man."])
                if i == 0:
                    first = self.stamp_values(u)[:2]
                # A stamp is set once: the second 3 leaves time and check value.
                self.assertEqual(self.stamp_values(u)[:2], first)
        self.assertEqual(len(self.history(u)), len(steps))
        # One log line per stamp written, none for the second 3 or for 5.
        self.assertEqual(self.syslog(n), [["einsatzleiter", "Status %s für EM %s manuell via VEKweb gesetzt." % (s, u)]
                                          for s in "347812"])

    def test_not_ready_status_of_a_free_unit_changes_the_row_only(self):
        self.assertEqual(self.set_status("Frei 1", "6"), ["UPDATE|EMITTEL|Frei 1", "EM|Frei 1|6"])
        self.assertEqual(self.db.scalar("SELECT STATUS FROM EINSATZMITTEL WHERE RUFNAME = 'Frei 1'"), "6")
        self.assertEqual(self.history("Frei 1"), [["6 - Nicht einsatzbereit", "6", "man."]])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EM_EINSAETZE WHERE RUFNAME = 'Frei 1'"), "0")

    def test_a_status_the_database_refuses_is_not_answered_ok_and_leaves_nothing(self):
        # The database itself fails the history insert of one unit and the
        # unit row's update of another (after its history row was written).
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES ('Defekt 1', '2'), ('Defekt 2', '2');"
                     "CREATE TRIGGER HISTORY_DEFEKT BEFORE INSERT ON HISTORY FOR EACH ROW SET NEW.RUFNAME ="
                     " IF(NEW.RUFNAME = 'Defekt 1', (SELECT 1 UNION SELECT 2), NEW.RUFNAME);"
                     "CREATE TRIGGER EM_DEFEKT BEFORE UPDATE ON EINSATZMITTEL FOR EACH ROW SET NEW.STATUS ="
                     " IF(NEW.RUFNAME = 'Defekt 2', (SELECT 1 UNION SELECT 2), NEW.STATUS)")
        self.addCleanup(self.db.exec, "DROP TRIGGER HISTORY_DEFEKT; DROP TRIGGER EM_DEFEKT")
        for unit in ("Defekt 1", "Defekt 2"):
            with self.subTest(unit=unit):
                mark = self.central.mark()
                answer = self.action(self.elw, "setstatus", rufname=unit, status="6")
                self.assertEqual((answer.status, answer.body), (500, "Fehler: Die Daten wurden nicht gespeichert."))
                self.assertEqual(self.history(unit), [])
                self.assertEqual(self.db.scalar("SELECT STATUS FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % unit), "2")
                self.assertEqual(self.central.settle(mark, quiet=0.4), [])
        self.assertIn("Fehler bei SetStatus: ", self.service.log())

    def test_suppressed_pairs_write_and_send_nothing(self):
        rufname, n = "Zweiter 1", self.NUMBER + 1
        self.assertEqual(self.set_status(rufname, "3")[-1], "EM|%s|3" % rufname)
        self.db.exec("UPDATE OPTIONEN SET WERT = '3-4,4-3' WHERE NAME = 'UNTERDRSTATUS'")
        try:
            history = self.history(rufname)
            self.assertEqual(self.set_status(rufname, "4"), [])
            self.assertEqual(self.history(rufname), history)
            self.assertEqual(self.db.scalar("SELECT STATUS FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % rufname), "3")
            self.assertEqual(self.stamps(rufname)[0][1], ("0", "-", "-"))
            # 3 to 7 is no suppressed pair
            self.assertEqual(self.set_status(rufname, "7"), ["UPDATE|EMITTEL|" + rufname, "EM|%s|7" % rufname])
            self.assertEqual(self.stamps(rufname)[0][2], ("1", "1", "1"))
        finally:
            self.db.exec("UPDATE OPTIONEN SET WERT = '' WHERE NAME = 'UNTERDRSTATUS'")
        self.assertEqual(self.operation(n)[0], "Alarmiert")

    def test_unknown_empty_and_invalid_input_changes_nothing(self):
        history = self.db.scalar("SELECT COUNT(*) FROM HISTORY")
        units = self.db.rows("SELECT RUFNAME, STATUS FROM EINSATZMITTEL ORDER BY RUFNAME")
        cases = [("Gibt es nicht", "3"), ("", "3"), ("Frei 1", "34"), ("Frei 1", ""), ("Frei 1", "x"),
                 ("Frei 1", "3|X"), ("Frei 1", "STATUS1 = NULL")]
        for rufname, status in cases:
            with self.subTest(rufname=rufname, status=status):
                self.assertEqual(self.set_status(rufname, status), [])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM HISTORY"), history)
        self.assertEqual(self.db.rows("SELECT RUFNAME, STATUS FROM EINSATZMITTEL ORDER BY RUFNAME"), units)
        self.assertIn('Status "34" für EM Frei 1 ist kein Statuszeichen und wurde nicht gesetzt.', self.service.log())


class StatusCountingUnits(StatusCase):
    """EINSATZENDESTAT1 = 1 counts the units bound to the operation, a crew is
    kept with DELETE_BESATZUNG 0, and the check values take the installation's
    own character."""

    NUMBER = 80
    SUFFIX = "W"
    options = {"EINSATZENDESTAT1": "1", "DELETE_BESATZUNG": "0"}
    settings = [("Pruefsumme", "Statuszeichen", "W")]

    @classmethod
    def prepare(cls):
        super().prepare()
        cls.seed_unit(UNIT, cls.NUMBER, status="3")
        cls.db.exec("UPDATE EINSAETZE SET STATUS = 'Alarmiert' WHERE EINSATZNUMMER = %d" % cls.NUMBER)

    def test_released_unit_ends_the_operation_and_keeps_its_crew(self):
        n, u = self.NUMBER, UNIT
        self.assertEqual(self.set_status(u, "1"), ["UPDATE|EMITTEL|" + u, "EINSATZ|UPDATE|%d" % n, "EM|%s|1" % u])
        self.assertEqual(self.operation(n), ["Beendet", u[:20]])
        self.assertEqual(self.unit(u)[:3], ["1", "-", str(n)])
        self.assertEqual(self.stamps(u)[0][4], ("1", "1", "1"))
        # The ended operation stays as it is; the crew stays.
        self.assertEqual(self.set_status(u, "2"), ["UPDATE|EMITTEL|" + u, "EM|%s|2" % u])
        self.assertEqual(self.unit(u)[:3] + self.unit(u)[6:8], ["2", "-", "-", "6", "2"])
        stamps, active = self.stamps(u)
        self.assertEqual((stamps[5], active), (("1", "1", "1"), "0"))


class StatusLongOrder(StatusCase):
    """An order longer than the six stamp columns: its seventh place stamps
    nothing, and says so in the log."""

    NUMBER = 90
    options = {"STATUSREIHENFOLGE": "34781290", "DARGESTELLTERSTATUS": "12345678"}

    @classmethod
    def prepare(cls):
        super().prepare()
        cls.seed_unit(UNIT, cls.NUMBER, status="2")

    def test_seventh_place_stamps_nothing(self):
        u = UNIT
        self.assertEqual(self.set_status(u, "9"), ["EINSATZ|UPDATE|%d" % self.NUMBER, "EM|%s|9" % u])
        stamps, active = self.stamps(u)
        self.assertEqual([s[0] for s in stamps], ["0"] * 6)
        self.assertEqual(active, "1")
        self.assertEqual(self.history(u)[-1], ["9 - Handquittung", "9", "man."])
        self.assertIn("Status 9 für EM %s steht an Stelle 7 der Statusreihenfolge: keine Statusspalte." % u,
                      self.service.log())
        # 1 is at place 5 of this order: stamped, and the not-ready reason ends; not released
        self.assertEqual(self.set_status(u, "1"), ["UPDATE|EMITTEL|" + u, "EM|%s|1" % u])
        self.assertEqual(self.stamps(u)[0][4], ("1", "1", "1"))
        self.assertEqual(self.unit(u)[:3] + [self.unit(u)[5]], ["1", str(self.NUMBER), str(self.NUMBER), "-"])


if __name__ == "__main__":
    unittest.main()
