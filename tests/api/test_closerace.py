"""The browser's close of an operation ("closeeinsatz") racing what takes
its last unit away, through the real service on the demo database with the
stand-in central server: the unit's status 1 or 2 sent on the WebSocket
channel, its dispatch to another operation (browser and /api/dispoem) and
its withdrawal (/api/postementz). Whatever order the two meet in, a close
answered "OK" leaves the operation "Geschlossen" with no unit bound to it,
and a close refused leaves it open."""

import json
import os
import random
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402

ROUNDS = 40
CLOSE_ANSWERS = ("OK", "In diesem Einsatz sind noch Fahrzeuge aktiv!", "Einsatz ist bereits geschlossen!")


class CloseRace(apipost.APIPostCase):
    vekapi = "[Debug]\r\nLevel=0\r\n"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.target = cls.add(cls, "cr-target", STATUS="Alarmiert")
        cls.release(cls, cls.target, "Nordheim")

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def seed(self, name, unit_status, bound):
        """An open operation released to Nordheim with one unit of
        Nordheim: bound to it, or released from it (EINSATZ empty, its row
        still active)."""
        uid = "cr-" + name
        n = self.add(uid, STATUS="Alarmiert")
        self.release(n, "Nordheim")
        cs = "CR " + name
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL, EINSATZ, EINSATZNUMMER, STANDORT)"
                     " VALUES ('%s', '%s', NOW(), %s, %s, 'Nordheim')" % (cs, unit_status, n if bound else "NULL", n))
        self.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('%s', %s, 1)" % (cs, n))
        return n, cs

    def race(self, n, other):
        """The close and the other road started together, each after a
        small random pause; the close's answer."""
        start = threading.Barrier(2)
        answers = {}
        errors = []

        def close():
            try:
                start.wait(30)
                threading.Event().wait(random.uniform(0, 0.01))
                answers["close"] = self.action(self.elw, "closeeinsatz", einsatznummer=str(n)).body
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)

        def road():
            try:
                start.wait(30)
                threading.Event().wait(random.uniform(0, 0.01))
                other()
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)

        threads = [threading.Thread(target=close), threading.Thread(target=road)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        self.assertFalse(any(t.is_alive() for t in threads), "a request hangs")
        self.assertEqual(errors, [])
        self.assertIn(answers["close"], CLOSE_ANSWERS)
        return answers["close"]

    def assertClosedStays(self, n, answer):
        status = self.db.scalar("SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = %s" % n)
        bound = self.db.scalar("SELECT COUNT(*) FROM EINSATZMITTEL WHERE EINSATZ = %s" % n)
        if answer == "OK":
            self.assertEqual((status, bound), ("Geschlossen", "0"))
        else:
            self.assertNotEqual(status, "Geschlossen")

    def close_settled(self, n, answer):
        """The state after the race, and once the other road is done, a
        close refused in the race succeeds and stays."""
        self.assertClosedStays(n, answer)
        if answer != "OK":
            self.assertEqual(self.action(self.elw, "closeeinsatz", einsatznummer=str(n)).body, "OK")
            self.assertClosedStays(n, "OK")

    def run_rounds(self, name, unit_status, bound, other):
        """ROUNDS races of the close with other(i, cs, mark), which returns
        once its effect is stored."""
        for i in range(ROUNDS):
            with self.subTest(road=name, round=i):
                n, cs = self.seed("%s%d" % (name, i), unit_status(i), bound)
                mark = self.central.mark()
                self.close_settled(n, self.race(n, lambda: other(i, cs, mark)))

    def test_close_and_channel_status(self):
        # Released by status 1: its status 2 ends the row; or its status 1 again
        # after status 8.
        def status(i, cs, mark):
            s = "2" if i % 2 == 0 else "1"
            self.send_ws("Nordheim", json.dumps({"Typ": "EM", "Art": "STATUS", "Rufname": cs, "Status": s}))
            self.central.wait_telegram("EM|%s|%s|API_MASTER" % (cs, s), mark, timeout=30)

        self.run_rounds("s", lambda i: "1" if i % 2 == 0 else "8", False, status)

    def test_close_and_dispatch_elsewhere(self):
        def dispatch(i, cs, mark):
            if i % 2 == 0:
                self.assertEqual(self.action(self.elw, "emdispo", einsatznummer=self.target, rufname=cs).body, "ok")
            else:
                self.assertAnswered(self.post("/api/dispoem", [{"RUFNAME": cs, "EINSATZ_UNIQUE_ID": "cr-target"}]))

        self.run_rounds("d", lambda i: "1", False, dispatch)

    def test_close_and_dispatch_to_it(self):
        # A free unit dispatched to the operation being closed: the close and
        # the binding never both win.
        def dispatch(i, cs, mark):
            number = self.db.scalar("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = 'cr-t%d'" % i)
            if i % 2 == 0:
                body = self.action(self.elw, "emdispo", einsatznummer=number, rufname=cs).body
                # closed before the request: "error"; closed while it ran: its refusal
                self.assertIn(body, ("ok", "error", "Der Einsatz #%s ist bereits abgeschlossen!" % number))
            else:
                self.assertAnswered(self.post("/api/dispoem", [{"RUFNAME": cs, "EINSATZ_UNIQUE_ID": "cr-t%d" % i}]))

        for i in range(ROUNDS):
            with self.subTest(road="dispatch to it", round=i):
                n, cs = self.seed("t%d" % i, "2", False)
                self.db.exec("UPDATE EINSATZMITTEL SET EINSATZNUMMER = NULL WHERE RUFNAME = '%s'" % cs)
                self.db.exec("UPDATE EM_EINSAETZE SET AKTIV = 0 WHERE RUFNAME = '%s'" % cs)
                answer = self.race(n, lambda: dispatch(i, cs, None))
                self.assertClosedStays(n, answer)
                if answer != "OK":
                    # the unit won: it is bound, and the close keeps refusing
                    self.assertEqual(self.db.scalar("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % cs), n)

    def test_close_and_withdrawal(self):
        def withdraw(i, cs, mark):
            self.assertAnswered(self.post("/api/postementz", [{"RUFNAME": cs}]))

        self.run_rounds("w", lambda i: "3", True, withdraw)


if __name__ == "__main__":
    unittest.main()
