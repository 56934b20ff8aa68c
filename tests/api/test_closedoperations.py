"""A closed operation stays closed when its last unit leaves it, through the
real service on the demo database with the stand-in central server: the
unit's last status set in the browser (setstatus) and sent on the WebSocket
channel, and the unit dispatched elsewhere from the browser (emdispo) and
through /api/dispoem. The same roads end an operation that is still open
("Beendet", with its telegram); a closed one keeps "Geschlossen" and no
telegram announces it."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402


class ClosedOperations(apipost.APIPostCase):
    vekapi = "[Debug]\r\nLevel=0\r\n"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.target = cls.add(cls, "co-target", STATUS="Alarmiert")
        cls.release(cls, cls.target, "Nordheim")

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def seed(self, name, status, road):
        """Operation in the status with the unit as its last one: on it for
        a status change, released from it (status 1) for a dispatch."""
        uid = "co-" + name
        n = self.add(uid, STATUS=status)
        cs = "CO " + name
        dispatch = road.endswith("dispatch")
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL, EINSATZ, EINSATZNUMMER, STANDORT)"
                     " VALUES ('%s', '%s', NOW(), %s, %s, 'Nordheim')" % (cs, "1" if dispatch else "3",
                                                                          "NULL" if dispatch else n, n))
        self.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('%s', %s, 1)" % (cs, n))
        return n, cs

    def run_road(self, road, cs):
        """Takes the unit off its operation on the road; the telegrams sent."""
        mark = self.central.mark()
        if road == "browser status":
            self.assertEqual(self.action(self.elw, "setstatus", rufname=cs, status="2").body, "OK")
            return self.sent(mark, ["EM|%s|2" % cs])
        if road == "interface status":
            self.send_ws("Nordheim", json.dumps({"Typ": "EM", "Art": "STATUS", "Rufname": cs, "Status": "2"}))
            return self.sent(mark, ["EM|%s|2|API_MASTER" % cs])
        if road == "browser dispatch":
            self.assertEqual(self.action(self.elw, "emdispo", einsatznummer=self.target, rufname=cs).body, "ok")
            return self.sent(mark, ["EINSATZ|UPDATE|%s" % self.target])
        self.assertAnswered(self.post("/api/dispoem", [{"RUFNAME": cs, "EINSATZ_UNIQUE_ID": "co-target"}]))
        return self.sent(mark, ["EINSATZ|UPDATE|%s|API_MASTER" % self.target])

    def test_the_last_unit_leaves(self):
        roads = ("browser status", "interface status", "browser dispatch", "interface dispatch")
        # status before, status after, its telegram sent
        outcomes = (("Geschlossen", "Geschlossen", False), ("Alarmiert", "Beendet", True))
        for i, road in enumerate(roads):
            for j, (before, after, announced) in enumerate(outcomes):
                with self.subTest(road=road, status=before):
                    n, cs = self.seed("%d%d" % (i, j), before, road)
                    telegrams = self.run_road(road, cs)
                    self.assertEqual(self.operation("EINSATZNUMMER = %s" % n, "STATUS"), [[after]])
                    ended = [t for t in telegrams if t.split("|")[:3] == ["EINSATZ", "UPDATE", n]]
                    self.assertEqual(len(ended), 1 if announced else 0, telegrams)
                    # The unit's row of the operation it left has ended either way.
                    self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EM_EINSAETZE WHERE RUFNAME = '%s'"
                                                    " AND EINSATZNUMMER = %s AND AKTIV = 1" % (cs, n)), "0")
                    if road.endswith("dispatch"):
                        self.assertEqual(self.db.scalar("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = '%s'"
                                                        % cs), self.target)
        # Nothing of the above took the closed operations back into the lists.
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSAETZE WHERE UNIQUE_ID LIKE 'co-_0'"
                                        " AND STATUS = 'Geschlossen'"), "4")


if __name__ == "__main__":
    unittest.main()
