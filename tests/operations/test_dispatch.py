"""Dispatching units to operations (emdispo) through the real program on the
demo database, with the stand-in central server receiving the telegrams:
the refusals in their order, the dialog for an unknown call sign and its
creation, the status time of the new row, the operation the unit came from,
and many users dispatching one unit at the same moment."""

import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402


class Dispatch(outside_peers.QuietCentral):

    @classmethod
    def prepare(cls):
        super().prepare()
        # An installation that lets section users dispatch.
        path = os.path.join(cls.folder.path, "actions.dat")
        with open(path, "rb") as f:
            text = f.read()
        with open(path, "wb") as f:
            f.write(text.replace(b"[abschnitt]\r\n", b"[abschnitt]\r\nemdispo=1\r\n"))
        cls.db.exec(
            "INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES"
            " (60, 'Termin'), (61, 'Alarmiert'), (62, 'Alarmiert'), (63, 'Alarmiert'), (64, 'Beendet'),"
            " (65, 'Alarmiert'), (66, 'Alarmiert');"
            # units with a known status time
            "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL, PERSONAL, BESATZUNG_1, BESATZUNG_2,"
            " BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA, ABSCHNITT, AUFTRAG, VORDISPONIERT) VALUES"
            " ('Zeit 3', '3', '2026-01-02 03:04:05', 'Meier, Kurz', 1, 2, 3, 6, 2, 'A', 'B', 'C'),"
            " ('Zeit 4', '4', '2026-01-02 03:04:06', NULL, 0, 0, 1, 1, 0, NULL, NULL, NULL),"
            " ('Zeit 2', '2', '2026-01-02 03:04:07', NULL, 0, 0, 0, 0, 0, NULL, NULL, NULL),"
            " ('Ohne Zeit', '2', NULL, NULL, 0, 0, 0, 0, 0, NULL, NULL, NULL),"
            " ('Belegt 6', '6', NOW(), NULL, 0, 0, 0, 0, 0, NULL, NULL, NULL);"
            "UPDATE EINSATZMITTEL SET EINSATZ = 1, EINSATZNUMMER = 1 WHERE RUFNAME = 'Belegt 6';"
            # released units: back to their own operation, to another one
            # where they were the last, where others remain, from an ended one
            "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL, EINSATZNUMMER) VALUES"
            " ('Zurueck 1', '1', NOW(), 61), ('Letzter 1', '1', NOW(), 62), ('Bleibt 1', '1', NOW(), 63),"
            " ('Bleibt 2', '3', NOW(), 63), ('Beendet 1', '1', NOW(), 64);"
            "UPDATE EINSATZMITTEL SET EINSATZ = 63 WHERE RUFNAME = 'Bleibt 2';"
            "INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES"
            " ('Zurueck 1', 61, 1), ('Letzter 1', 62, 1), ('Bleibt 1', 63, 1), ('Bleibt 2', 63, 1),"
            " ('Beendet 1', 64, 1);")

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def dispo(self, number, rufname, cookie=None, **extra):
        return self.action(cookie or self.elw, "emdispo", einsatznummer=number, rufname=rufname, **extra).body

    def units(self):
        return int(self.db.scalar("SELECT COUNT(*) FROM EINSATZMITTEL"))

    def rows(self):
        return int(self.db.scalar("SELECT COUNT(*) FROM EM_EINSAETZE"))

    def test_refusals_in_their_order_write_and_send_nothing(self):
        abschnitt = self.session("abschnitt", "vek", "Abschnitt Nord")
        cases = [
            # (operation, call sign, extra, session, answer)
            ("", "DLK 23-1", {}, None, "error"),
            ("2", "", {}, None, "error"),
            ("2x", "DLK 23-1", {}, None, "error"),
            ("2|1", "DLK 23-1", {}, None, "error"),
            (" 2", "DLK 23-1", {}, None, "error"),
            ("4", "DLK 23-1", {}, None, "error"),  # closed
            ("2", "DLK 23-1", {}, abschnitt, "error"),  # not the section user's operation
            ("3", "DLK 23-1", {}, abschnitt, "Einem Unwettereinsatz kann kein Einsatzmittel zugeteilt werden!"),
            # Termin and Unwetter refuse before the unit is looked at: no foreign vehicle
            ("60", "Neu Termin", {"createnew": "1"}, None,
             "Einem Termineinsatz kann kein Einsatzmittel zugeteilt werden!"),
            ("3", "Neu Unwetter", {"createnew": "1"}, None,
             "Einem Unwettereinsatz kann kein Einsatzmittel zugeteilt werden!"),
            ("2", "KTW 1", {}, None, "Das Einsatzmittel <KTW 1> ist nicht einsatzklar!"),
            # not ready is tested before assigned
            ("2", "Belegt 6", {}, None, "Das Einsatzmittel <Belegt 6> ist nicht einsatzklar!"),
            ("2", "ELW 1", {}, None, "Das Einsatzmittel <ELW 1> ist bereits einem Einsatz zugeteilt!"),
            # the stored spelling of the call sign
            ("2", "elw 1", {}, None, "Das Einsatzmittel <ELW 1> ist bereits einem Einsatz zugeteilt!"),
            # call signs become telegram fields
            ("2", "Neu|X", {"createnew": "1"}, None, "Fehler beim Zuteilen des EM."),
            ("2", "Neu\tX", {"createnew": "1"}, None, "Fehler beim Zuteilen des EM."),
            # a unit without a status time
            ("2", "Ohne Zeit", {}, None, "Fehler beim Zuteilen des EM."),
        ]
        units, rows = self.units(), self.rows()
        history = self.db.scalar("SELECT COUNT(*) FROM HISTORY")
        mark = self.central.mark()
        for number, rufname, extra, cookie, answer in cases:
            with self.subTest(number=number, rufname=rufname):
                self.assertEqual(self.dispo(number, rufname, cookie, **extra), answer)
        self.assertEqual((self.units(), self.rows()), (units, rows))
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM HISTORY"), history)
        self.assertEqual(self.db.rows("SELECT RUFNAME, COALESCE(EINSATZ, '-') FROM EINSATZMITTEL"
                                      " WHERE RUFNAME IN ('DLK 23-1', 'KTW 1', 'Ohne Zeit') ORDER BY RUFNAME"),
                         [["DLK 23-1", "-"], ["KTW 1", "-"], ["Ohne Zeit", "-"]])
        self.assertEqual(self.central.settle(mark), [])
        self.assertIn("Fehler bei EMZuTeilen: ", self.service.log())

    def test_unknown_call_sign_gets_the_dialog_then_is_created(self):
        rufname = 'Fremd <"1">'
        units = self.units()
        mark = self.central.mark()
        page = self.dispo("2", rufname)
        self.assertIn('id="dispodlg"', page)
        self.assertIn('data-rufname="Fremd &lt;&quot;1&quot;&gt;"', page)
        self.assertNotIn(rufname, page)
        self.assertEqual(self.units(), units)
        self.assertEqual(self.central.settle(mark), [])

        self.assertEqual(self.dispo("2", rufname, createnew="1"), "ok")
        self.assertEqual(self.db.rows("SELECT FREMDFAHRZEUG, EINSATZ, EINSATZNUMMER, COALESCE(STATUS, '-')"
                                      " FROM EINSATZMITTEL WHERE RUFNAME = 'Fremd <\"1\">'"),
                         [["1", "2", "2", "-"]])
        self.assertEqual(self.db.rows("SELECT EINSATZNUMMER, AKTIV FROM EM_EINSAETZE"
                                      " WHERE RUFNAME = 'Fremd <\"1\">'"), [["2", "1"]])
        self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|2"]),
                         ["UPDATE|EMITTEL|%s|DISPO" % rufname, "EINSATZ|UPDATE|2"])
        # A second dispatch of the now known unit is refused.
        self.assertEqual(self.dispo("2", rufname, createnew="1"),
                         "Das Einsatzmittel <%s> ist bereits einem Einsatz zugeteilt!" % rufname)

    def test_new_row_takes_the_status_time_for_3_and_4_only(self):
        cases = [("Zeit 3", "61", "2026-01-02 03:04:05", "-"),
                 ("Zeit 4", "65", "-", "2026-01-02 03:04:06"),
                 ("Zeit 2", "66", "-", "-")]
        for rufname, number, status1, status2 in cases:
            with self.subTest(rufname=rufname):
                mark = self.central.mark()
                self.assertEqual(self.dispo(number, rufname), "ok")
                self.assertEqual(self.db.rows(
                    "SELECT COALESCE(STATUS1, '-'), COALESCE(STATUS2, '-'), COALESCE(STATUS3, '-'), AKTIV"
                    " FROM EM_EINSAETZE WHERE RUFNAME = '%s'" % rufname), [[status1, status2, "-", "1"]])
                self.assertEqual(self.db.rows(
                    "SELECT MELDUNG, MELDUNG_KURZ, KANAL FROM HISTORY WHERE RUFNAME = '%s'" % rufname),
                    [[number + " +", number, "#"]])
                self.assertEqual(self.db.rows(
                    "SELECT BENUTZER, TYP, EINTRAG FROM SYSLOG_EINSAETZE WHERE EINSATZNUMMER = %s"
                    " AND EINTRAG LIKE '%%%s%%'" % (number, rufname)),
                    [["einsatzleiter", "1", "EM <%s> zugeteilt" % rufname]])
                self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|" + number]),
                                 ["UPDATE|EMITTEL|%s|DISPO" % rufname, "EINSATZ|UPDATE|" + number])
        # Crew and the unit row as the assignment leaves them.
        self.assertEqual(self.db.rows(
            "SELECT PERSONAL, BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA"
            " FROM EM_EINSAETZE WHERE RUFNAME = 'Zeit 3'"), [["Meier, Kurz", "1", "2", "3", "6", "0"]])
        self.assertEqual(self.db.rows(
            "SELECT STATUS, EINSATZ, EINSATZNUMMER, COALESCE(ABSCHNITT, '-'), COALESCE(AUFTRAG, '-'),"
            " COALESCE(VORDISPONIERT, '-'), ABSCHNITTZEITSTEMPEL IS NOT NULL FROM EINSATZMITTEL"
            " WHERE RUFNAME = 'Zeit 3'"), [["3", "61", "61", "-", "-", "-", "1"]])

    def test_previous_operation_same_other_and_ended(self):
        def active(rufname):
            return self.db.rows("SELECT EINSATZNUMMER, AKTIV FROM EM_EINSAETZE WHERE RUFNAME = '%s'"
                                " ORDER BY ID" % rufname)

        def status(number):
            return self.db.scalar("SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = %d" % number)

        # Sent back to its own operation: only the older row ends.
        mark = self.central.mark()
        self.assertEqual(self.dispo("61", "Zurueck 1"), "ok")
        self.assertEqual(active("Zurueck 1"), [["61", "0"], ["61", "1"]])
        self.assertEqual(status(61), "Alarmiert")
        self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|61"]),
                         ["UPDATE|EMITTEL|Zurueck 1|DISPO", "EINSATZ|UPDATE|61"])
        # To another operation where it was the last: that one ends first.
        mark = self.central.mark()
        self.assertEqual(self.dispo("2", "Letzter 1"), "ok")
        self.assertEqual(active("Letzter 1"), [["62", "0"], ["2", "1"]])
        self.assertEqual(status(62), "Beendet")
        self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|2"]),
                         ["EINSATZ|UPDATE|62", "UPDATE|EMITTEL|Letzter 1|DISPO", "EINSATZ|UPDATE|2"])
        # Another unit is still on the old operation: it keeps its status.
        mark = self.central.mark()
        self.assertEqual(self.dispo("2", "Bleibt 1"), "ok")
        self.assertEqual(active("Bleibt 1"), [["63", "0"], ["2", "1"]])
        self.assertEqual(status(63), "Alarmiert")
        self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|2"]),
                         ["UPDATE|EMITTEL|Bleibt 1|DISPO", "EINSATZ|UPDATE|2"])
        # The old operation has ended already: its rows stay as they are.
        mark = self.central.mark()
        self.assertEqual(self.dispo("2", "Beendet 1"), "ok")
        self.assertEqual(active("Beendet 1"), [["64", "1"], ["2", "1"]])
        self.assertEqual(status(64), "Beendet")
        self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|2"]),
                         ["UPDATE|EMITTEL|Beendet 1|DISPO", "EINSATZ|UPDATE|2"])


class ParallelDispatch(outside_peers.QuietCentral):
    """Sixteen users dispatch one free unit to sixteen operations at once."""

    USERS = 16
    ROUNDS = 8

    @classmethod
    def prepare(cls):
        super().prepare()
        values = ", ".join("(%d, 'Alarmiert')" % (100 + i) for i in range(cls.USERS))
        cls.db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES %s;"
                    "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL) VALUES ('Umkaempft 1', '2', NOW())"
                    % values)

    def test_exactly_one_wins_every_round(self):
        cookies = [self.session("einsatzleiter", "vek", "ELW 1") for _ in range(self.USERS)]
        for round_ in range(self.ROUNDS):
            barrier = threading.Barrier(self.USERS)
            answers = [None] * self.USERS
            mark = self.central.mark()

            def run(i):
                barrier.wait()
                answers[i] = self.action(cookies[i], "emdispo", einsatznummer=str(100 + i),
                                         rufname="Umkaempft 1").body

            threads = [threading.Thread(target=run, args=(i,)) for i in range(self.USERS)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            with self.subTest(round=round_):
                self.assertEqual(answers.count("ok"), 1, answers)
                self.assertEqual(answers.count("Das Einsatzmittel <Umkaempft 1> ist bereits einem Einsatz zugeteilt!"),
                                 self.USERS - 1, answers)
                winner = 100 + answers.index("ok")
                self.assertEqual(self.db.rows("SELECT EINSATZNUMMER FROM EM_EINSAETZE WHERE AKTIV = 1"
                                              " AND RUFNAME = 'Umkaempft 1'"), [[str(winner)]])
                self.assertEqual(self.db.scalar("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = 'Umkaempft 1'"),
                                 str(winner))
                self.central.wait_telegram("EINSATZ|UPDATE|%d" % winner, mark)
                sent = self.central.settle(mark, quiet=0.3)
                self.assertEqual(sent.count("UPDATE|EMITTEL|Umkaempft 1|DISPO"), 1, sent)
                self.assertEqual(len(sent), 2, sent)
            self.db.exec("UPDATE EM_EINSAETZE SET AKTIV = 0 WHERE RUFNAME = 'Umkaempft 1';"
                         "UPDATE EINSATZMITTEL SET EINSATZ = NULL, EINSATZNUMMER = NULL WHERE RUFNAME = 'Umkaempft 1'")


if __name__ == "__main__":
    unittest.main()
