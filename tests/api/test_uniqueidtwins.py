"""Rows that share one UNIQUE_ID from before (twins) through the real
service on the demo database without the claim table: the start makes the
table, lists the twins in its log and in the view INBOUND_UNIQUE_ID_DOPPELT
and changes none; a record matched by its own UNIQUE_ID writes the first
row of the key and the body goes on; an operation matched by EXTERNAL_ID
that would take a key another operation holds is skipped with its log line
(200), the body's other records are written; a new key is claimed in
INBOUND_UNIQUE_IDS."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402

USER = "api_zentrale"


class UniqueIDTwins(apipost.APIPostCase):

    @classmethod
    def prepare(cls):
        super().prepare()
        # A database of before: no claim table, twins in three tables.
        db = cls.db
        db.exec("DROP TABLE INBOUND_UNIQUE_IDS")
        for ext in ("tw-ext-1", "tw-ext-2"):
            db.exec("INSERT INTO EINSAETZE (UNIQUE_ID, EXTERNAL_ID, EROEFF, STATUS, MELDUNG)"
                    " VALUES ('tw-op', '%s', NOW(), 'Erfasst', 'alt')" % ext)
        ops = [r[0] for r in db.rows("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = 'tw-op' ORDER BY 1")]
        cls.twins = ops
        for _ in range(3):
            db.exec("INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG, UNIQUE_ID) VALUES (%s, 'alt', 'tw-ea')"
                    % ops[0])
        for _ in range(2):
            db.exec("INSERT INTO EREIGNISSE (BEZEICHNUNG, UNIQUE_ID) VALUES ('alt', 'tw-ev')")

    def column(self, table, column, uid, key="ID"):
        return [r[0] for r in self.db.rows("SELECT COALESCE(%s, '') FROM %s WHERE UNIQUE_ID = '%s' ORDER BY %s"
                                           % (column, table, uid, key))]

    def posted(self, path, body, telegrams):
        """Posts as "*": 200 and exactly these telegrams (a function of
        nothing gives them once the answer is there)."""
        mark = self.central.mark()
        self.assertAnswered(self.post(path, body, USER))
        if callable(telegrams):
            telegrams = telegrams()
        self.assertEqual(self.sent(mark, telegrams[-1:]), telegrams)

    def test_1_start_reports_twins_and_keeps_them(self):
        log = self.service.log()
        for table, keys, rows in (("einsaetze", 1, 2), ("einsatzabschnitte", 1, 3), ("ereignisse", 1, 2)):
            self.assertIn("[WARNUNG] In %s tragen %d UNIQUE_IDs mehr als eine Zeile (%d Zeilen)" % (table, keys, rows),
                          log)
        self.assertIn("[WARNUNG] einsaetze: UNIQUE_ID tw-op in 2 Zeilen (%s)" % ",".join(self.twins), log)
        self.assertEqual(self.db.rows("SELECT TABELLE, UNIQUE_ID, ANZAHL FROM INBOUND_UNIQUE_ID_DOPPELT"
                                      " ORDER BY TABELLE"),
                         [["einsaetze", "tw-op", "2"], ["einsatzabschnitte", "tw-ea", "3"],
                          ["ereignisse", "tw-ev", "2"]])

    def test_2_a_twin_matched_by_its_key_writes_the_first_row(self):
        first, second = self.twins
        # The twin's update and a new operation in one body: both written.
        def telegrams():
            new = self.db.scalar("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = 'tw-new'")
            return ["EINSATZ|UPDATE|%s|API_MASTER" % first, "EINSATZ|NEW|%s|API_MASTER" % new,
                    "ALARM|AUFGABEN|START|%s_MASTER" % new, "ALARM|AUFGABEN|AAO|%s_MASTER" % new,
                    "ALARM|AUSLOESEN_MASTER"]
        self.posted("/api/posteinsaetze", [{"UNIQUE_ID": "tw-op", "MELDUNG": "neu"},
                                          {"UNIQUE_ID": "tw-new", "MELDUNG": "neu"}], telegrams)
        self.assertEqual(self.column("EINSAETZE", "MELDUNG", "tw-op", "EINSATZNUMMER"), ["neu", "alt"])
        self.assertEqual(self.column("EINSAETZE", "MELDUNG", "tw-new", "EINSATZNUMMER"), ["neu"])
        self.assertEqual(self.db.rows("SELECT TABELLE, ANZAHL FROM INBOUND_UNIQUE_IDS WHERE UNIQUE_ID = 'tw-new'"),
                         [["einsaetze", "1"]])
        # Records of the twin operation: its section twins and event twins.
        ea = self.db.scalar("SELECT MIN(ID) FROM EINSATZABSCHNITTE WHERE UNIQUE_ID = 'tw-ea'")
        self.posted("/api/posteinsatzabschnitte",
                    [{"UNIQUE_ID": "tw-ea", "EINSATZ_UNIQUE_ID": "tw-op", "BEZEICHNUNG": "neu"}],
                    ["UPDATE|ABSCHNITT|%s|API_MASTER" % ea, "EINSATZ|ABSCHNITTE|%s|API_MASTER" % first])
        self.assertEqual(self.column("EINSATZABSCHNITTE", "BEZEICHNUNG", "tw-ea"), ["neu", "alt", "alt"])
        self.posted("/api/postereignisse", [{"UNIQUE_ID": "tw-ev", "BEZEICHNUNG": "neu"}],
                    ["UPDATE|EREIGNIS|API_MASTER"])
        self.assertEqual(self.column("EREIGNISSE", "BEZEICHNUNG", "tw-ev"), ["neu", "alt"])
        # Matched by the EXTERNAL_ID of the second twin, which holds the key
        # itself: written there, no new twin.
        self.posted("/api/posteinsaetze", [{"EXTERNAL_ID": "tw-ext-2", "UNIQUE_ID": "tw-op", "MELDUNG": "zwei"}],
                    ["EINSATZ|UPDATE|%s|API_MASTER" % second])
        self.assertEqual(self.column("EINSAETZE", "MELDUNG", "tw-op", "EINSATZNUMMER"), ["neu", "zwei"])
        self.events()

    def test_3_a_key_another_operation_holds_is_not_copied(self):
        a = self.add("tw-a", EXTERNAL_ID="tw-ext-a", MELDUNG="alt")
        b = self.add("tw-b", MELDUNG="alt")
        log = len(self.service.log())
        # A's EXTERNAL_ID with B's key: skipped; the record after it is written.
        self.posted("/api/posteinsaetze", [{"EXTERNAL_ID": "tw-ext-a", "UNIQUE_ID": "tw-b", "MELDUNG": "neu"},
                                          {"UNIQUE_ID": "tw-b", "MELDUNG": "b neu"}],
                    ["EINSATZ|UPDATE|%s|API_MASTER" % b])
        self.assertEqual(self.operation("EINSATZNUMMER IN (%s, %s) ORDER BY 1" % (a, b), "UNIQUE_ID, MELDUNG"),
                         [["tw-a", "alt"], ["tw-b", "b neu"]])
        self.assertIn("[ERROR] Die UNIQUE_ID tw-b gehört in einsaetze bereits zu %s, der Datensatz zu %s wird"
                      " übersprungen" % (b, a), self.service.log()[log:])
        # A key nobody holds: A takes it over, claimed.
        self.posted("/api/posteinsaetze", [{"EXTERNAL_ID": "tw-ext-a", "UNIQUE_ID": "tw-a2", "MELDUNG": "neu"}],
                    ["EINSATZ|UPDATE|%s|API_MASTER" % a])
        self.assertEqual(self.operation("EINSATZNUMMER = %s" % a, "UNIQUE_ID, MELDUNG"), [["tw-a2", "neu"]])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM INBOUND_UNIQUE_IDS WHERE UNIQUE_ID = 'tw-a2'"), "1")
        self.events()


if __name__ == "__main__":
    unittest.main()
