"""The POST endpoints of units and events through the real service on the
demo database, with the stand-in central server receiving the telegrams and
WebSocket clients of the roles Nordheim, Suedheim and "*" receiving the
events: the dispatch of /api/dispoem as a table of cases, two dispatches of
one unit at once, the crew and section records, the withdrawal and events
posted twice; rows, telegrams and events checked in order."""

import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402

STAMP = "2026-01-02 03:04:05"


def em_event(art, cs, user="api_nordheim"):
    return {"Typ": "EM", "Art": art, "Rufname": cs, "Benutzer": user}


class UnitPosts(apipost.APIPostCase):
    vekapi = ("[Debug]\r\nLevel=1\r\n[Benutzer]\r\nNameModus=0\r\n"
              "[Allgemein]\r\nDispoToRueck=1\r\nRueckMeldeweg=Funk\r\n")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The demo's releases are announced already: only new ones are pending.
        cls.db.exec("UPDATE einsatz_freigabe SET push_timestamp = NOW()")

    # The units are of Nordheim's place, which the token's role may act on
    # (tests/api/test_rolerights.py has the rights).
    def unit(self, cs, status, einsatz="NULL", einsatznummer="NULL", standort="Nordheim"):
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL, EINSATZ, EINSATZNUMMER, STANDORT,"
                     " BESATZUNG_1, BESATZUNG_GES) VALUES ('%s', '%s', '%s', %s, %s, '%s', 1, 4)"
                     % (cs, status, STAMP, einsatz, einsatznummer, standort))

    def operation_for(self, uid, role="Nordheim", **columns):
        n = self.add(uid, **columns)
        self.db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, push_timestamp)"
                     " VALUES (%s, '%s', NOW())" % (n, role))
        return n

    def assignments(self, cs):
        return self.db.rows("SELECT EINSATZNUMMER, COALESCE(STATUS1, ''), COALESCE(STATUS2, ''), AKTIV,"
                            " BESATZUNG_GES FROM EM_EINSAETZE WHERE RUFNAME = '%s' ORDER BY ID" % cs)

    def dispo_telegrams(self, cs, n):
        return ["UPDATE|EMITTEL|%s|DISPO|API_MASTER" % cs, "EINSATZ|UPDATE|%s|API_MASTER" % n,
                "EINSATZ|RUECKM|%s|API_MASTER" % n]

    def test_1_dispatch_cases(self):
        op = self.operation_for("d-op")
        for uid, status in (("d-closed", "Geschlossen"), ("d-termin", "Termin"), ("d-unwetter", "Unwetter")):
            self.operation_for(uid, STATUS=status)
        self.operation_for("d-foreign", role="Suedheim")
        prev = self.operation_for("d-prev", STATUS="Alarmiert")
        self.unit("D prev", "1", einsatznummer=prev)
        self.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('D prev', %s, 1)" % prev)
        self.db.exec("INSERT INTO STANDARD_AUFGABEN (RUFNAME, in_status, AUTOADD, ANSTEUERUNG_ID, NAME, DATEN)"
                     " VALUES ('D task3', '34', '1', 0, 'Alarm-SDS', 'x'), ('D task2', '34', '1', 0, 'Alarm-SDS', 'x')")
        for cs, status in (("D six", "6"), ("D six b", "6"), ("D three", "3"), ("D four", "4"), ("D one", "1"),
                           ("D task3", "3"), ("D task2", "2"), ("D closed", "2"), ("D foreign", "2")):
            self.unit(cs, status)
        self.unit("D busy", "3", einsatz=op, einsatznummer=op)
        # The operation is released to the units' place and to Suedheim
        # already, so a dispatch adds none (the release trigger); the setup's
        # are announced.
        self.db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES (%s, 'Suedheim')" % op)
        self.db.exec("UPDATE einsatz_freigabe SET push_timestamp = NOW() WHERE push_timestamp IS NULL")
        dispatched = ("dispatched",)
        # name, record, option NICHTEINSATZKLAR (None: no row), expected:
        # ("dispatched", STATUS1, STATUS2, telegrams before the dispatch's own) or ("skipped",)
        cases = [
            ("an unknown call sign becomes an outside unit", {"RUFNAME": "D neu"}, "6", dispatched + ("", "", [])),
            ("status 6 while NICHTEINSATZKLAR is missing", {"RUFNAME": "D six"}, None, ("skipped",)),
            ("status 6 while NICHTEINSATZKLAR is 9", {"RUFNAME": "D six b"}, "9", dispatched + ("", "", [])),
            ("status 3 stamps STATUS1", {"RUFNAME": "D three"}, "6", dispatched + (STAMP, "", [])),
            ("status 4 stamps STATUS2", {"RUFNAME": "D four"}, "6", dispatched + ("", STAMP, [])),
            ("status 1 stamps neither", {"RUFNAME": "D one"}, "6", dispatched + ("", "", [])),
            ("the previous operation ends first", {"RUFNAME": "D prev"}, "6",
             dispatched + ("", "", ["EINSATZ|UPDATE|%s|API_MASTER" % prev])),
            ("a task for 34 runs in status 3", {"RUFNAME": "D task3"}, "6",
             dispatched + (STAMP, "", ["EINSATZ|AUFGABEN|%s_MASTER" % op, "ALARM|AUSLOESEN_MASTER"])),
            ("a task for 34 does not run in status 2", {"RUFNAME": "D task2"}, "6", dispatched + ("", "", [])),
            ("an already assigned unit", {"RUFNAME": "D busy"}, "6", ("skipped",)),
            ("an unknown operation", {"RUFNAME": "D closed", "EINSATZ_UNIQUE_ID": "d-none"}, "6", ("skipped",)),
            ("a record without RUFNAME", {"EINSATZ_UNIQUE_ID": "d-op"}, "6", ("skipped",)),
            ("a call sign with a bar is not made", {"RUFNAME": "D|x"}, "6", ("skipped",)),
        ] + [("an operation in status " + s, {"RUFNAME": "D closed", "EINSATZ_UNIQUE_ID": uid}, "6", ("skipped",))
             for uid, s in (("d-closed", "Geschlossen"), ("d-termin", "Termin"), ("d-unwetter", "Unwetter"))] + [
            ("an operation not released to the role", {"RUFNAME": "D foreign", "EINSATZ_UNIQUE_ID": "d-foreign"}, "6",
             ("skipped",)),
        ]
        for name, record, option, expect in cases:
            with self.subTest(name):
                if option is None:
                    self.db.exec("DELETE FROM OPTIONEN WHERE NAME = 'NICHTEINSATZKLAR'")
                else:
                    self.db.exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('NICHTEINSATZKLAR', '%s')"
                                 " ON DUPLICATE KEY UPDATE WERT = VALUES(WERT)" % option)
                record = dict({"EINSATZ_UNIQUE_ID": "d-op"}, **record)
                cs = record.get("RUFNAME", "")
                before = self.assignments(cs)
                unit_before = self.db.rows("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % cs)
                mark = self.central.mark()
                self.assertAnswered(self.post("/api/dispoem", [record]))
                event = em_event("DISPO", cs)
                if expect[0] == "skipped":
                    self.assertEqual(self.central.settle(mark, 0.3), [])
                    self.assertEqual(self.assignments(cs), before)
                    self.assertEqual(self.db.rows("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % cs),
                                     unit_before)
                    # A record not dispatched is not announced either.
                    self.assertEqual(self.events(), {r: [] for r in self.texts})
                    continue
                _, status1, status2, first = expect
                want = first + self.dispo_telegrams(cs, op)
                self.assertEqual(self.sent(mark, want[-1:]), want)
                self.assertEqual(self.assignments(cs)[-1], [op, status1, status2, "1", "4" if cs != "D neu" else "0"])
                self.assertEqual(self.db.rows("SELECT EINSATZ, EINSATZNUMMER, FREMDFAHRZEUG FROM EINSATZMITTEL"
                                              " WHERE RUFNAME = '%s'" % cs),
                                 [[op, op, "1" if cs == "D neu" else "0"]])
                self.assertEqual(self.db.rows("SELECT MELDUNG, MELDUNG_KURZ, KANAL FROM HISTORY WHERE RUFNAME = '%s'"
                                              " ORDER BY ID DESC LIMIT 1" % cs), [[op, op, "#"]])
                self.assertEqual(self.db.rows("SELECT BENUTZER, TYP FROM SYSLOG_EINSAETZE WHERE EINSATZNUMMER = %s"
                                              " AND EINTRAG = 'EM <%s> zugeteilt'" % (op, cs)),
                                 [["api_nordheim", "1"]])
                self.assertEqual(self.db.rows("SELECT MELDENDER, MELDEWEG, ADD_USER FROM RUECKMELDUNGEN"
                                              " WHERE EINSATZNUMMER = %s AND MELDUNG = 'Einsatzmittel %s wurde dem"
                                              " Einsatz zugeteilt'" % (op, cs)),
                                 [["api_nordheim", "Funk", "api_nordheim"]])
                # The unit now belongs to the operation released to Nordheim and Suedheim.
                roles = {"Nordheim", "Suedheim", "*"}
                self.assertEqual(self.events(), {r: [event] if r in roles else [] for r in self.texts})
        self.assertEqual(self.operation("EINSATZNUMMER = %s" % prev, "STATUS, LASTCHANGE_USER"),
                         [["Beendet", "api_nordheim"]])
        self.assertEqual(self.db.rows("SELECT RUFNAME, FREE FROM AUFGABEN WHERE EINSATZNUMMER = %s ORDER BY ID" % op),
                         [["D task3", "1"]])
        self.assertIn("[DEBUG] DispoEM wird verarbeitet", self.service.log())

    def test_2_empty_body_and_pending_releases(self):
        n = self.add("d-pending")
        self.release(n, "Suedheim")   # pending: push_timestamp NULL
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/dispoem", []))
        self.assertEqual(self.central.settle(mark, 0.3), [])
        new = {"Typ": "EINSATZ", "Art": "NEW", "Enr": n, "Benutzer": "API_Master"}
        self.assertEqual(self.events(), {"Nordheim": [], "Suedheim": [new], "*": [em_event("DISPO", "")]})
        self.assertAnswered(self.post("/api/dispoem", b"[{"), 500)
        self.assertIn("[ERROR] Fehler beim Verarbeiten einer JSON: Fehler beim Auslesen der JSON: ", self.service.log())
        self.assertEqual(self.events(), {r: [] for r in self.texts})

    def test_3_parallel_dispatch_binds_once(self):
        ops = [self.operation_for("p-%d" % i) for i in range(2)]
        for round_ in range(3):
            cs = "P unit %d" % round_
            self.unit(cs, "2")
            answers = []
            barrier = threading.Barrier(2)

            def dispatch(i):
                barrier.wait()
                answers.append(self.post("/api/dispoem", [{"RUFNAME": cs, "EINSATZ_UNIQUE_ID": "p-%d" % i}]).status)
            threads = [threading.Thread(target=dispatch, args=(i,)) for i in range(2)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(60)
            self.assertEqual(answers, [200, 200])
            rows = self.assignments(cs)
            self.assertEqual(len(rows), 1, rows)
            self.assertIn(rows[0][0], ops)
            self.assertEqual(self.db.scalar("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % cs), rows[0][0])
            self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM HISTORY WHERE RUFNAME = '%s'" % cs), "1")
            self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM SYSLOG_EINSAETZE WHERE EINTRAG = 'EM <%s> zugeteilt'"
                                            % cs), "1")
        self.events()

    def test_4_unit_records(self):
        n = self.operation_for("r-op")
        self.db.exec("INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG, UNIQUE_ID) VALUES (%s, 'Nord', 'r-ea')"
                     % n)
        section = self.db.scalar("SELECT ID FROM EINSATZABSCHNITTE WHERE UNIQUE_ID = 'r-ea'")
        for cs in ("R 1", "R 2"):
            self.unit(cs, "3", einsatz=n, einsatznummer=n)
            self.db.exec("UPDATE EINSATZMITTEL SET ABSCHNITT = 'alt', UNIQUE_ID = 'uid-%s' WHERE RUFNAME = '%s'"
                         % (cs, cs))
            self.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('%s', %s, 1),"
                         " ('%s', %s, 0)" % (cs, n, cs, n))
        crew = {"BESATZUNG_1": 1, "BESATZUNG_2": 2, "BESATZUNG_3": 3, "BESATZUNG_PA": 2, "BESATZUNG_GES": 6}

        def unit_row(cs):
            return self.db.rows("SELECT COALESCE(ABSCHNITT, 'NULL'), BESATZUNG_GES, COALESCE(AUFTRAG, 'NULL'),"
                                " COALESCE(LASTCHANGE_USER, '') FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % cs)[0]

        def crews(cs):
            return self.db.rows("SELECT AKTIV, BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_PA, BESATZUNG_GES"
                                " FROM EM_EINSAETZE WHERE RUFNAME = '%s' ORDER BY ID" % cs)
        # path, body, telegram word, event kind, then the rows: unit -> (unit row, active crew or None)
        cases = [
            ("crew of two units: the section stays, two telegrams and two events", "/api/postembesatzung",
             [dict(crew, RUFNAME="R 1", AUFTRAG="Wasser", ADD_USER="x", EINSATZ_UNIQUE_ID="r-op"),
              dict(crew, RUFNAME="R 2", AUFTRAG=None)],
             "BES", "BESATZUNG", {"R 1": ["alt", "6", "Wasser", ""], "R 2": ["alt", "6", "NULL", ""]},
             ["1", "1", "2", "3", "2", "6"]),
            ("section by its UNIQUE_ID", "/api/postemabschnitt",
             [{"RUFNAME": "R 1", "ABSCHNITT_UNIQUE_ID": "r-ea", "PARENT_UNIQUE_ID": "x"}],
             "EA", "ABSCHNITT", {"R 1": [section, "6", "Wasser", ""]}, None),
            ("a section record without a section clears it; the text NULL is NULL", "/api/postemabschnitt",
             [{"UNIQUE_ID": "uid-R 2", "RUFNAME": "R 2", "AUFTRAG": "NULL"}],
             "EA", "ABSCHNITT", {"R 2": ["NULL", "6", "NULL", ""]}, None),
            ("a section that names no section", "/api/postembesea",
             [dict(crew, RUFNAME="R 1", ABSCHNITT_UNIQUE_ID="r-none", BESATZUNG_GES=5)],
             "BESEA", "BESEA", {"R 1": ["NULL", "5", "Wasser", ""]}, ["1", "1", "2", "3", "2", "5"]),
        ]
        for name, path, body, word, art, units, active in cases:
            with self.subTest(name):
                mark = self.central.mark()
                self.assertAnswered(self.post(path, body))
                calls = [r["RUFNAME"] for r in body]
                want = ["UPDATE|EMITTEL|%s|%s|API_MASTER" % (cs, word) for cs in calls]
                self.assertEqual(self.sent(mark, want[-1:]), want)
                for cs, row in units.items():
                    self.assertEqual(unit_row(cs), row, cs)
                    if active:
                        self.assertEqual(crews(cs)[0], active, cs)
                        self.assertEqual(crews(cs)[1][0], "0")
                got = self.events()
                self.assertEqual(got["*"], [em_event(art, cs) for cs in calls])
                self.assertEqual(got["Nordheim"], [em_event(art, cs) for cs in calls])
        # A crew record that lacks a crew member fails before anything is
        # written, also after a whole record before it.
        mark = self.central.mark()
        before = [unit_row(cs) + crews(cs)[0] for cs in ("R 1", "R 2")]
        for path in ("/api/postembesatzung", "/api/postembesea"):
            body = [dict(crew, RUFNAME="R 2", BESATZUNG_GES=9, AUFTRAG="neu"),
                    {"RUFNAME": "R 1", "BESATZUNG_1": 0, "AUFTRAG": "neu", "ABSCHNITT_UNIQUE_ID": "r-ea"}]
            self.assertAnswered(self.post(path, body), 500)
            self.assertEqual([unit_row(cs) + crews(cs)[0] for cs in ("R 1", "R 2")], before, path)
        self.assertIn("[ERROR] Das Feld BESATZUNG_2 fehlt", self.service.log())
        self.assertEqual(self.central.settle(mark, 0.3), [])
        self.assertEqual(self.events(), {r: [] for r in self.texts})

        # Withdrawal: the active row without a status time goes, one with
        # STATUS1 stays inactive; the unit's tasks of every operation go.
        self.db.exec("UPDATE EM_EINSAETZE SET STATUS1 = NOW() WHERE RUFNAME = 'R 2' AND AKTIV = 1")
        self.db.exec("INSERT INTO AUFGABEN (EINSATZNUMMER, RUFNAME, TEXT) VALUES (%s, 'R 1', 'a'), (1, 'R 1', 'b'),"
                     " (%s, 'R 2', 'c')" % (n, n))
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postementz", [{"RUFNAME": "R 1"}, {"RUFNAME": "R 2"}]))
        want = ["UPDATE|EMITTEL|R 1|ENTZOGEN|API_MASTER", "UPDATE|EMITTEL|R 2|ENTZOGEN|API_MASTER"]
        self.assertEqual(self.sent(mark, want[-1:]), want)
        self.assertEqual(self.db.rows("SELECT RUFNAME, COALESCE(EINSATZ, ''), COALESCE(EINSATZNUMMER, '')"
                                      " FROM EINSATZMITTEL WHERE RUFNAME IN ('R 1', 'R 2') ORDER BY RUFNAME"),
                         [["R 1", "", ""], ["R 2", "", ""]])
        self.assertEqual([r[0] for r in crews("R 1")], ["0"])
        self.assertEqual([r[0] for r in crews("R 2")], ["0", "0"])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM AUFGABEN WHERE RUFNAME IN ('R 1', 'R 2')"), "0")
        withdrawn = [em_event("ENTZOGEN", "R 1"), em_event("ENTZOGEN", "R 2")]
        self.assertEqual(self.events(), {r: withdrawn for r in self.texts})
        # A unit of an operation the role holds no release of stays.
        other = self.operation_for("r-other", role="Suedheim")
        self.unit("R 3", "3", einsatz=other, einsatznummer=other)
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postementz", [{"RUFNAME": "R 3"}]))
        self.assertEqual(self.central.settle(mark, 0.3), [])
        self.assertEqual(self.db.scalar("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = 'R 3'"), other)
        self.assertEqual(self.events(), {r: [] for r in self.texts})
        # A unit already free and an unknown one are withdrawn already: each
        # is skipped with a log line, the unit between them is withdrawn and
        # announced.
        self.unit("R 4", "3", einsatz=n, einsatznummer=n)
        log = len(self.service.log())
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postementz", [{"RUFNAME": "R 1"}, {"RUFNAME": "R 4"},
                                                          {"RUFNAME": "R 99"}]))
        self.assertEqual(self.sent(mark, ["UPDATE|EMITTEL|R 4|ENTZOGEN|API_MASTER"]),
                         ["UPDATE|EMITTEL|R 4|ENTZOGEN|API_MASTER"])
        self.assertEqual(self.db.scalar("SELECT COALESCE(EINSATZ, '') FROM EINSATZMITTEL WHERE RUFNAME = 'R 4'"), "")
        self.assertEqual(self.events(), {r: [em_event("ENTZOGEN", "R 4")] for r in self.texts})
        self.assertIn("Einsatzmittel R 1 ist keinem Einsatz zugeteilt, Entzug übersprungen", self.service.log()[log:])
        self.assertIn("Einsatzmittel R 99 ist nicht vorhanden, Entzug übersprungen", self.service.log()[log:])

    def test_5_events_posted_twice(self):
        body = [{"UNIQUE_ID": "ev-1", "BEZEICHNUNG": "Stadtfest", "BEGINN": 1767225600, "ADD_USER": "fremd",
                 "EINSATZ_UNIQUE_ID": "x", "PARENT_UNIQUE_ID": "y", "ABSCHNITT_UNIQUE_ID": "z", "ID": 99999,
                 "ORT": "NULL", "ORTSTEIL": None, "UNBEKANNT": 1}]
        for name in ("Stadtfest", "Stadtfest 2"):
            body[0]["BEZEICHNUNG"] = name
            mark = self.central.mark()
            self.assertAnswered(self.post("/api/postereignisse", body))
            self.assertEqual(self.sent(mark, ["UPDATE|EREIGNIS|API_MASTER"]), ["UPDATE|EREIGNIS|API_MASTER"])
            self.assertEqual(self.db.rows("SELECT BEZEICHNUNG, BEGINN, ADD_USER, COALESCE(ORT, 'NULL'),"
                                          " COALESCE(ORTSTEIL, 'NULL'), ID <> 99999 FROM EREIGNISSE"
                                          " WHERE UNIQUE_ID = 'ev-1'"),
                             [[name, "2026-01-01 00:00:00", "fremd", "NULL", "NULL", "1"]])
        # Without UNIQUE_ID: 500; an empty body still sends its telegram.
        self.assertAnswered(self.post("/api/postereignisse", [{"BEZEICHNUNG": "x"}]), 500)
        self.assertIn("[ERROR] UNIQUE_ID fehlt, daher kann der Eintrag nicht zugewiesen werden", self.service.log())
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postereignisse", []))
        self.assertEqual(self.sent(mark, ["UPDATE|EREIGNIS|API_MASTER"]), ["UPDATE|EREIGNIS|API_MASTER"])
        self.assertEqual(self.events(), {r: [] for r in self.texts})


if __name__ == "__main__":
    unittest.main()
