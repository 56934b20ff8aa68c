"""Only what a writer wrote is announced, through the real service on the
demo database with the stand-in central server and WebSocket clients of
the roles Nordheim, Suedheim and "*": per road that can refuse or skip a
record (the unit records of another place's unit, of no unit, of a call
sign no unit has; dispatches refused; a free unit withdrawn; operation
records refused), the telegrams and events of the body are exactly those of
its written records, and the refused record's row is unchanged."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402

CREW = {"BESATZUNG_1": 1, "BESATZUNG_2": 1, "BESATZUNG_3": 2, "BESATZUNG_PA": 0, "BESATZUNG_GES": 4}
USERS = {"Nordheim": "api_nordheim", "*": "api_zentrale"}


def em_event(art, cs, user):
    return {"Typ": "EM", "Art": art, "Rufname": cs, "Benutzer": user}


class SkippedRecords(apipost.APIPostCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.db.exec("UPDATE einsatz_freigabe SET push_timestamp = NOW()")
        cls.count = 0
        cls.ops = {}
        # "Andere" is Suedheim's too, the one its units remember (an
        # assignment row releases its operation to the unit's place).
        for name, role in (("Nordheim", "Nordheim"), ("Suedheim", "Suedheim"), ("Andere", "Suedheim")):
            cls.ops[name] = cls.add(cls, "sk-" + name)
            cls.db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, push_timestamp)"
                        " VALUES (%s, '%s', NOW())" % (cls.ops[name], role))

    def unit(self, standort, einsatz=None, einsatznummer=None, status="2"):
        """A new unit of the place (bound to, or remembering, the operation
        of a role) with a task and, when bound or remembering, an active
        assignment row of that operation with a status time."""
        SkippedRecords.count += 1
        cs = "SK %d" % self.count
        e = self.ops[einsatz] if einsatz else "NULL"
        n = self.ops[einsatznummer] if einsatznummer else "NULL"
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER, STANDORT, AUFTRAG)"
                     " VALUES ('%s', '%s', %s, %s, '%s', 'alt')" % (cs, status, e, n, standort))
        self.db.exec("INSERT INTO AUFGABEN (EINSATZNUMMER, RUFNAME, TEXT) VALUES (1, '%s', 'a')" % cs)
        if n != "NULL":
            self.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV, STATUS1) VALUES ('%s', %s, 1, NOW())"
                         % (cs, n))
        return cs

    def unit_state(self, cs):
        return self.db.rows("SELECT COALESCE(EINSATZ, ''), COALESCE(EINSATZNUMMER, ''), AUFTRAG,"
                            " (SELECT COUNT(*) FROM AUFGABEN a WHERE a.RUFNAME = e.RUFNAME),"
                            " (SELECT COUNT(*) FROM EM_EINSAETZE m WHERE m.RUFNAME = e.RUFNAME AND m.AKTIV = 1)"
                            " FROM EINSATZMITTEL e WHERE RUFNAME = '%s'" % cs)

    def announced(self, path, body, user, telegrams):
        """Posts the body: 200, exactly these telegrams, and the events."""
        mark = self.central.mark()
        self.assertAnswered(self.post(path, body, user))
        if telegrams:
            self.assertEqual(self.sent(mark, telegrams[-1:]), telegrams)
        else:
            self.assertEqual(self.central.settle(mark, 0.5), [])
        return self.events()

    def test_1_unit_records_of_a_refused_unit_are_not_announced(self):
        # endpoint, telegram word, event kind, record members
        writers = [("/api/postembesatzung", "BES", "BESATZUNG", CREW),
                   ("/api/postemabschnitt", "EA", "ABSCHNITT", {}),
                   ("/api/postembesea", "BESEA", "BESEA", CREW)]
        for path, word, art, members in writers:
            with self.subTest(path=path):
                own, foreign, own2 = self.unit("Nordheim"), self.unit("Suedheim"), self.unit("Nordheim")
                body = [dict(members, RUFNAME=cs, AUFTRAG="neu") for cs in (own, foreign, own2)]
                # A record that names no unit, and one whose members all drop.
                body += [dict(members, AUFTRAG="neu"), {"unbekannt": 1}]
                got = self.announced(path, body, "api_nordheim",
                                     ["UPDATE|EMITTEL|%s|%s|API_MASTER" % (cs, word) for cs in (own, own2)])
                self.assertEqual(got["*"], [em_event(art, cs, "api_nordheim") for cs in (own, own2)])
                self.assertEqual(got["Nordheim"], got["*"])
                self.assertEqual(got["Suedheim"], [])
                self.assertEqual([self.unit_state(cs)[0][2] for cs in (own, foreign, own2)], ["neu", "alt", "neu"])
                self.assertIn("[ERROR] Keine Berechtigung der Rolle Nordheim für Einsatzmittel %s, übersprungen"
                              % foreign, self.service.log())

    def test_2_a_call_sign_no_unit_has(self):
        # "*" writes the record (no row changes) and announces the call sign;
        # Nordheim may act on no such unit: refused, nothing announced.
        for role, user in USERS.items():
            with self.subTest(role=role):
                cs = "SK fehlt " + ("stern" if role == "*" else role)
                want = ["UPDATE|EMITTEL|%s|EA|API_MASTER" % cs] if role == "*" else []
                got = self.announced("/api/postemabschnitt", [{"RUFNAME": cs, "AUFTRAG": "x"}], user, want)
                self.assertEqual(got["*"], [em_event("ABSCHNITT", cs, user)] if role == "*" else [])
                self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % cs), "0")

    def test_3_a_free_unit_is_not_withdrawn(self):
        # A free unit that remembers its last operation, of either role, and
        # a free unit remembering nothing: skipped with the log line, tasks
        # and rows kept; the bound unit between them is withdrawn.
        for role, user in USERS.items():
            with self.subTest(role=role):
                free = [self.unit("Nordheim", einsatznummer="Nordheim"),
                        self.unit("Suedheim", einsatznummer="Andere"), self.unit("Nordheim")]
                bound = self.unit("Suedheim", einsatz="Nordheim", einsatznummer="Nordheim")
                before = {cs: self.unit_state(cs) for cs in free}
                log = len(self.service.log())
                got = self.announced("/api/postementz", [{"RUFNAME": cs} for cs in free[:2] + [bound] + free[2:]],
                                     user, ["UPDATE|EMITTEL|%s|ENTZOGEN|API_MASTER" % bound])
                self.assertEqual(got, {r: [em_event("ENTZOGEN", bound, user)] for r in self.texts})
                self.assertEqual({cs: self.unit_state(cs) for cs in free}, before)
                self.assertEqual(self.unit_state(bound), [["", "", "alt", "0", "0"]])
                for cs in free:
                    self.assertIn("Einsatzmittel %s ist keinem Einsatz zugeteilt, Entzug übersprungen" % cs,
                                  self.service.log()[log:])

    def test_4_dispatch_announces_the_first_unit_dispatched(self):
        refused = self.unit("Nordheim")       # to Suedheim's operation: not released to Nordheim
        dispatched = self.unit("Nordheim")
        body = [{"RUFNAME": refused, "EINSATZ_UNIQUE_ID": "sk-Suedheim"},
                {"RUFNAME": dispatched, "EINSATZ_UNIQUE_ID": "sk-Nordheim"}]
        n = self.ops["Nordheim"]
        got = self.announced("/api/dispoem", body, "api_nordheim",
                             ["UPDATE|EMITTEL|%s|DISPO|API_MASTER" % dispatched, "EINSATZ|UPDATE|%s|API_MASTER" % n])
        self.assertEqual(got["*"], [em_event("DISPO", dispatched, "api_nordheim")])
        self.assertEqual(got["Nordheim"], got["*"])
        self.assertEqual(self.unit_state(refused)[0][:2], ["", ""])
        # A body of which nothing is dispatched announces no unit.
        got = self.announced("/api/dispoem", [body[0], {"RUFNAME": dispatched, "EINSATZ_UNIQUE_ID": "sk-Nordheim"}],
                             "api_nordheim", [])
        self.assertEqual(got, {r: [] for r in self.texts})

    def test_5_operation_records_refused(self):
        n, sued = self.ops["Nordheim"], self.ops["Suedheim"]
        self.db.exec("INSERT INTO RUECKMELDUNGEN (EINSATZNUMMER, MELDUNG, UNIQUE_ID) VALUES (%s, 'alt', 'sk-rm')" % n)
        closed = self.add("sk-closed", STATUS="Geschlossen")
        self.release(closed, "Nordheim")
        # endpoint, a record refused, then one written and its telegram
        cases = [
            ("/api/postrueckmeldungen", {"UNIQUE_ID": "sk-rm", "EINSATZ_UNIQUE_ID": "sk-Nordheim", "MELDUNG": "neu"},
             {"UNIQUE_ID": "sk-rm2", "EINSATZ_UNIQUE_ID": "sk-Nordheim", "MELDUNG": "neu"},
             "EINSATZ|RUECKM|%s|API_MASTER" % n, "RUECKM"),
            ("/api/postmassnahmen", {"UNIQUE_ID": "sk-ma", "EINSATZ_UNIQUE_ID": "sk-Suedheim", "EINTRAG": "x"},
             {"UNIQUE_ID": "sk-ma2", "EINSATZ_UNIQUE_ID": "sk-Nordheim", "EINTRAG": "x"},
             "EINSATZ|MASSN|%s|API_MASTER" % n, "MASSN"),
            ("/api/posteinsatzverlauf", {"UNIQUE_ID": "sk-ev", "EINSATZ_UNIQUE_ID": "sk-closed", "EINTRAG": "x"},
             {"UNIQUE_ID": "sk-ev2", "EINSATZ_UNIQUE_ID": "sk-Nordheim", "EINTRAG": "x"},
             "EINSATZ|VERLAUF|%s|API_MASTER" % n, "VERLAUF"),
            ("/api/posteinsaetze", {"UNIQUE_ID": "sk-Suedheim", "MELDUNG": "fremd"},
             {"UNIQUE_ID": "sk-Nordheim", "MELDUNG": "eigen"}, "EINSATZ|UPDATE|%s|API_MASTER" % n, "UPDATE"),
        ]
        for path, refused, written, telegram, art in cases:
            with self.subTest(path=path):
                got = self.announced(path, [refused, written], "api_nordheim", [telegram])
                self.assertEqual(got["*"], [apipost.event(art, n, "api_nordheim")])
                self.assertEqual(got["Nordheim"], got["*"])
        self.assertEqual(self.db.scalar("SELECT MELDUNG FROM RUECKMELDUNGEN WHERE UNIQUE_ID = 'sk-rm'"), "alt")
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM MASSNAHMEN WHERE UNIQUE_ID = 'sk-ma'"), "0")
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSATZVERLAUF WHERE UNIQUE_ID = 'sk-ev'"), "0")
        self.assertEqual(self.db.scalar("SELECT COALESCE(MELDUNG, '') FROM EINSAETZE WHERE EINSATZNUMMER = %s" % sued),
                         "")


if __name__ == "__main__":
    unittest.main()
