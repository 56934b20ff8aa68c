"""The rights of an interface role other than "*" through the real service
on the demo database: a Nordheim token (api_nordheim) and, for comparison,
the "*" token (api_zentrale) act with every unit writer, with status and
position messages and with receipts on units and operations of Nordheim and
of Suedheim. A unit bound to an operation (EINSATZ, else the EINSATZNUMMER
it remembers) is Nordheim's to act on when the operation is released to
Nordheim, a free unit when its place is Nordheim; a place is changed only on
a unit of Nordheim's place; a receipt needs an open operation released to
Nordheim. A refused record is skipped with its log line, the body's other
records are written."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402
from test_wsmessages import MARK, MessageCase, status  # noqa: E402

CREW = {"BESATZUNG_1": 1, "BESATZUNG_2": 1, "BESATZUNG_3": 2, "BESATZUNG_PA": 0, "BESATZUNG_GES": 4}
# kind of unit: EINSATZ, EINSATZNUMMER ("N" Nordheim's operation, "S"
# Suedheim's, None), STANDORT
KINDS = {
    "bound to Nordheim's operation": ("N", "N", "Suedheim"),
    "bound to Suedheim's operation": ("S", "S", "Nordheim"),
    "remembering Suedheim's operation": (None, "S", "Nordheim"),
    "remembering Nordheim's operation": (None, "N", "Suedheim"),
    "free of Nordheim": (None, None, "Nordheim"),
    "free of Suedheim": (None, None, "Suedheim"),
}
NORDHEIM_MAY = {"bound to Nordheim's operation", "remembering Nordheim's operation", "free of Nordheim"}
USERS = {"Nordheim": "api_nordheim", "*": "api_zentrale"}


def refusal(cs):
    return "[ERROR] Keine Berechtigung der Rolle Nordheim für Einsatzmittel %s, übersprungen" % cs


class RoleRights(MessageCase):
    url_client = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.db.exec("UPDATE einsatz_freigabe SET push_timestamp = NOW()")
        # The marker's unit is one every sender may move.
        cls.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, STANDORT) VALUES ('MARK', '2', 'Nordheim')")
        cls.ops = {"N": cls.released("rr-nord", "Nordheim"), "S": cls.released("rr-sued", "Suedheim")}
        cls.count = 0

    @classmethod
    def released(cls, uid, role, **columns):
        n = cls.add(cls, uid, **columns)
        cls.db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, push_timestamp)"
                    " VALUES (%s, '%s', NOW())" % (n, role))
        return n

    def unit(self, kind):
        """A new unit of the kind with a task (no assignment row: its
        insert would release the operation to the unit's place)."""
        RoleRights.count += 1
        cs = "RR %d" % self.count
        einsatz, nummer, standort = KINDS[kind]
        einsatz, nummer = (self.ops[v] if v else "NULL" for v in (einsatz, nummer))
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER, STANDORT, AUFTRAG)"
                     " VALUES ('%s', '2', %s, %s, '%s', 'alt')" % (cs, einsatz, nummer, standort))
        self.db.exec("INSERT INTO AUFGABEN (EINSATZNUMMER, RUFNAME, TEXT) VALUES (1, '%s', 'a')" % cs)
        return cs

    def column(self, cs, name):
        return self.db.scalar("SELECT COALESCE(%s, 'NULL') FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % (name, cs))

    def check(self, role, kind, cs, done, allowed, log):
        self.assertEqual(done, allowed, "%s on a unit %s" % (role, kind))
        if role == "Nordheim":
            self.assertEqual(refusal(cs) in log, not allowed, log[-2000:])

    def test_1_unit_writers(self):
        # writer, the kinds it is tried on, the record, whether it was done
        writers = [
            ("/api/postembesatzung", KINDS, lambda cs: [dict(CREW, RUFNAME=cs, AUFTRAG="neu")],
             lambda cs: self.column(cs, "AUFTRAG") == "neu"),
            ("/api/postemabschnitt", KINDS, lambda cs: [{"RUFNAME": cs, "AUFTRAG": "neu"}],
             lambda cs: self.column(cs, "AUFTRAG") == "neu"),
            ("/api/postembesea", KINDS, lambda cs: [dict(CREW, RUFNAME=cs, AUFTRAG="neu")],
             lambda cs: self.column(cs, "AUFTRAG") == "neu"),
            # A free unit is skipped by the withdrawal before its rights
            # matter (tests/api/test_postskipped.py).
            ("/api/postementz", [k for k in KINDS if KINDS[k][0]], lambda cs: [{"RUFNAME": cs}],
             lambda cs: self.db.scalar("SELECT COUNT(*) FROM AUFGABEN WHERE RUFNAME = '%s'" % cs) == "0"),
            # Only a unit not bound yet is dispatched, here to Nordheim's operation.
            ("/api/dispoem", [k for k in KINDS if not KINDS[k][0]],
             lambda cs: [{"RUFNAME": cs, "EINSATZ_UNIQUE_ID": "rr-nord"}],
             lambda cs: self.column(cs, "EINSATZ") == self.ops["N"]),
        ]
        for path, kinds, body, done in writers:
            for role, user in USERS.items():
                for kind in kinds:
                    with self.subTest(path=path, role=role, kind=kind):
                        cs = self.unit(kind)
                        self.assertAnswered(self.post(path, body(cs), user))
                        self.check(role, kind, cs, done(cs), role == "*" or kind in NORDHEIM_MAY,
                                   self.service.log())

    def test_2_places_operations_and_bodies(self):
        nord, sued = self.ops["N"], self.ops["S"]
        # kind, record members, whether Nordheim may write it
        cases = [
            ("free of Nordheim", {"STANDORT": "Suedheim"}, True),
            ("bound to Nordheim's operation", {"STANDORT": "Nordheim"}, False),
            ("bound to Nordheim's operation", {"STANDORT": "Suedheim"}, True),   # no change
            ("bound to Nordheim's operation", {"STANDORT": None}, False),
            ("free of Nordheim", {"EINSATZ": sued, "EINSATZNUMMER": sued}, False),
            ("free of Nordheim", {"EINSATZNUMMER": sued}, False),
            ("free of Nordheim", {"EINSATZ": nord, "EINSATZNUMMER": nord}, True),
            ("free of Nordheim", {"EINSATZ": "NULL"}, True),
        ]
        for kind, members, allowed in cases:
            for role, user in USERS.items():
                with self.subTest(kind=kind, members=members, role=role):
                    cs = self.unit(kind)
                    self.assertAnswered(self.post("/api/postembesatzung",
                                                  [dict(CREW, RUFNAME=cs, AUFTRAG="neu", **members)], user))
                    self.check(role, kind, cs, self.column(cs, "AUFTRAG") == "neu", role == "*" or allowed,
                               self.service.log())
        # The unit named by its UNIQUE_ID, whatever call sign the record carries.
        cs = self.unit("bound to Suedheim's operation")
        uid = self.db.scalar("SELECT UNIQUE_ID FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % cs)
        self.assertAnswered(self.post("/api/postemabschnitt", [{"UNIQUE_ID": uid, "RUFNAME": "MARK", "AUFTRAG": "neu"}]))
        self.assertEqual(self.column(cs, "AUFTRAG"), "alt")
        self.assertIn(refusal(cs), self.service.log())
        # A refused record between two allowed ones: the body is written but
        # for it, and answered 200.
        units = [self.unit("free of Nordheim"), self.unit("free of Suedheim"), self.unit("free of Nordheim")]
        self.assertAnswered(self.post("/api/postembesatzung",
                                      [dict(CREW, RUFNAME=cs, AUFTRAG="neu", STANDORT="Nordheim") for cs in units]))
        self.assertEqual([self.column(cs, "AUFTRAG") for cs in units], ["neu", "alt", "neu"])
        self.assertEqual(self.column(units[1], "STANDORT"), "Suedheim")
        # A call sign no unit has: nothing to withdraw, skipped with its line.
        self.assertAnswered(self.post("/api/postementz", [{"RUFNAME": "RR fehlt"}]))
        self.assertIn("Einsatzmittel RR fehlt ist nicht vorhanden, Entzug übersprungen", self.service.log())
        # An unknown call sign dispatched to Nordheim's operation becomes an
        # outside unit; to Suedheim's it is not made.
        self.assertAnswered(self.post("/api/dispoem", [{"RUFNAME": "RR neu", "EINSATZ_UNIQUE_ID": "rr-nord"},
                                                       {"RUFNAME": "RR neu 2", "EINSATZ_UNIQUE_ID": "rr-sued"}]))
        self.assertEqual(self.db.rows("SELECT RUFNAME, EINSATZ, FREMDFAHRZEUG FROM EINSATZMITTEL"
                                      " WHERE RUFNAME LIKE 'RR neu%' ORDER BY RUFNAME"), [["RR neu", nord, "1"]])
        self.assertIn("[ERROR] Keine Berechtigung der Rolle Nordheim für den Einsatz %s, übersprungen" % sued,
                      self.service.log())
        self.events()

    def test_3_status_and_position(self):
        self.events()
        messages = [
            ("status", lambda cs: status(cs, "3"),
             lambda cs: self.db.scalar("SELECT COUNT(*) FROM HISTORY WHERE RUFNAME = '%s' AND KANAL = 'VEKsync'"
                                       % cs) == "1"),
            ("position", lambda cs: json.dumps({"Typ": "EM", "Art": "POS", "Rufname": cs, "KoordX": 8.5,
                                                "KoordY": 50.1, "Zeit": 1767225600}),
             lambda cs: self.column(cs, "KOORDX") != "NULL"),
        ]
        for name, text, done in messages:
            for role in USERS:
                for kind in KINDS:
                    with self.subTest(message=name, role=role, kind=kind):
                        cs = self.unit(kind)
                        sent = text(cs)
                        telegrams, events, failures = self.exchange(role, sent)
                        allowed = role == "*" or kind in NORDHEIM_MAY
                        self.check(role, kind, cs, done(cs), allowed, self.service.log())
                        self.assertEqual(failures, 0)
                        # A refused message is neither passed on nor announced.
                        self.assertEqual(events, {r: [sent] if allowed else [] for r in self.texts})
                        self.assertEqual(bool(telegrams), allowed, telegrams)

    def test_4_receipts(self):
        self.events()
        closed = self.released("rr-zu", "Nordheim", STATUS="Geschlossen")
        # operation, whether Nordheim's receipt is taken, whether the "*" one is
        cases = [(self.ops["N"], True, True), (self.ops["S"], False, True), (closed, False, False)]
        for n, nordheim, anyone in cases:
            for role, user in USERS.items():
                with self.subTest(operation=n, role=role):
                    log = len(self.service.log())
                    telegrams, events, failures = self.exchange(role, '{"Typ": "EINSATZ", "Art": "ACK", "Enr": %s}' % n)
                    allowed = nordheim if role == "Nordheim" else anyone
                    self.assertEqual(telegrams, ["EINSATZ|ACK|%s" % n, "EINSATZ|RUECKM|%s|API_MASTER" % n]
                                     if allowed else [])
                    self.assertEqual(self.db.scalar(
                        "SELECT COUNT(*) FROM RUECKMELDUNGEN WHERE EINSATZNUMMER = %s AND MELDUNG = "
                        "'Der Einsatzeingang wurde von %s bestätigt!'" % (n, user)), "1" if allowed else "0")
                    self.assertEqual(failures, 0)
                    if not allowed and role == "Nordheim":
                        self.assertRegex(self.service.log()[log:],
                                         r"\[ERROR\] (Keine Berechtigung der Rolle Nordheim für die Quittung des"
                                         r" Einsatzes %s,|Quittung des geschlossenen Einsatzes %s) übersprungen"
                                         % (n, n))
        self.assertEqual(self.db.rows("SELECT BENUTZERROLLE, COALESCE(QUITTUNG_USER, '') FROM einsatz_freigabe"
                                      " WHERE EINSATZNUMMER IN (%s, %s) ORDER BY ID" % (self.ops["S"], closed)),
                         [["Suedheim", ""], ["Nordheim", ""]])


if __name__ == "__main__":
    unittest.main()
