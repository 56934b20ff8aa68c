"""The POST endpoints for operations and the map layer through the real
service on the demo database, with the stand-in central server receiving the
telegrams and WebSocket clients of the roles Nordheim, Suedheim and "*"
receiving the events: matching, the year rule, closed matches, storm mode,
releases, the close, bad bodies and the map layer, rows, telegrams and
events checked in order."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402


class PostEndpoints(apipost.APIPostCase):
    options = {"UNWETTERMODUS": "1"}

    def test_upsert_cases(self):
        five = self.add("u-5", MELDUNG="fünf")
        nine = self.add("u-9", INTERNE_NUMMER="IN-9")
        self.release(nine, "Nordheim")
        self.add("u-old", EXTERNAL_ID="EX-OLD", EROEFF="DATE_SUB(NOW(), INTERVAL 1 YEAR)")
        self.add("u-closed", EXTERNAL_ID="EX-CLOSED", STATUS="Geschlossen")
        open_one = self.add("u-open", MELDUNG="offen")
        self.release(open_one, "Nordheim")
        eroeff = self.add("u-eroeff", EROEFF="2020-05-05 05:05:05")
        self.release(eroeff, "Nordheim")
        future = self.add("u-future", MELDUNG="lokal")
        self.release(future, "Nordheim")
        self.db.exec("UPDATE EINSAETZE SET LASTCHANGE = '2030-01-01 10:00:40' WHERE EINSATZNUMMER = %s" % future)
        foreign = self.add("u-foreign", MELDUNG="fremd")
        self.release(foreign, "Suedheim")
        last = int(self.db.scalar("SELECT MAX(EINSATZNUMMER) FROM EINSAETZE"))

        # name, record, poster, expected: ("update", number), ("new", status, releases), ("skip",)
        # or ("refused", log line)
        cases = [
            # The match would take over the key that operation 5 holds.
            ("UNIQUE_ID of one, INTERNE_NUMMER of another: skipped",
             {"UNIQUE_ID": "u-5", "INTERNE_NUMMER": "IN-9", "MELDUNG": "neun"}, "api_nordheim",
             ("refused", "[ERROR] Die UNIQUE_ID u-5 gehört in einsaetze bereits zu %s, der Datensatz zu %s wird"
              " übersprungen" % (five, nine), nine)),
            ("INTERNE_NUMMER with a key no other operation holds: the match takes it",
             {"UNIQUE_ID": "u-9-neu", "INTERNE_NUMMER": "IN-9", "MELDUNG": "neun"}, "api_nordheim", ("update", nine)),
            ("EXTERNAL_ID of last year does not match",
             {"UNIQUE_ID": "n-old", "EXTERNAL_ID": "EX-OLD"}, "api_nordheim", ("new", "Erfasst", [["Nordheim", "0"]])),
            ("a closed match wins over an open one",
             {"UNIQUE_ID": "u-open", "EXTERNAL_ID": "EX-CLOSED", "MELDUNG": "zu"}, "api_nordheim", ("skip",)),
            ("a closed record is never written",
             {"UNIQUE_ID": "n-closed", "STATUS": "Geschlossen"}, "api_nordheim", ("skip",)),
            ("storm mode, exempt keyword",
             {"UNIQUE_ID": "n-b2", "EINSATZART": "B", "STICHWORT": "B 2"}, "api_nordheim",
             ("new", "Erfasst", [["Nordheim", "0"]])),
            ("storm mode, unknown keyword replaces the status",
             {"UNIQUE_ID": "n-x", "EINSATZART": "X", "STICHWORT": "X 9", "STATUS": "Alarmiert"}, "api_nordheim",
             ("new", "Unwetter", [["Nordheim", "0"]])),
            ("storm mode without EINSATZART",
             {"UNIQUE_ID": "n-noart", "STICHWORT": "X 9"}, "api_nordheim",
             ("new", "Erfasst", [["Nordheim", "0"]])),
            ("EROEFF never reaches an existing operation",
             {"UNIQUE_ID": "u-eroeff", "EROEFF": 0, "EROEFF_BENUTZER": "x"}, "api_nordheim", ("update", eroeff)),
            ("a stored change 40 s newer stays, still announced",
             {"UNIQUE_ID": "u-future", "MELDUNG": "alt", "LASTCHANGE": 1893492000}, "api_nordheim",
             ("update", future)),
            ("a role without release", {"UNIQUE_ID": "u-foreign", "MELDUNG": "x"}, "api_nordheim", ("skip",)),
            ("a '*' poster updates any operation",
             {"UNIQUE_ID": "u-foreign", "MELDUNG": "zentral"}, "api_zentrale", ("update", foreign)),
            # The insert trigger's rows come first (the place, the poster's
            # place when it differs), the writer's own row on top: a role may
            # hold two rows of one operation.
            ("a new operation of the poster's place", {"UNIQUE_ID": "n-ort", "ORT": "Nordheim"}, "api_nordheim",
             ("new", "Erfasst", [["Nordheim", "1"], ["Nordheim", "0"]])),
            ("a '*' poster's new operation", {"UNIQUE_ID": "n-star", "ORT": "Nordheim"}, "api_zentrale",
             ("new", "Erfasst", [["Nordheim", "1"], ["*", "0"], ["*", "0"]])),
        ]
        for name, record, user, expect in cases:
            with self.subTest(name):
                mark = self.central.mark()
                log = len(self.service.log())
                if expect[0] == "refused":
                    before = self.operation("EINSATZNUMMER = %s" % expect[2], "UNIQUE_ID, MELDUNG")
                    self.assertAnswered(self.post("/api/posteinsaetze", [record], user))
                    self.assertIn(expect[1], self.service.log()[log:])
                    self.assertEqual(self.operation("EINSATZNUMMER = %s" % expect[2], "UNIQUE_ID, MELDUNG"), before)
                    self.assertEqual(self.central.settle(mark, 0.3), [])
                    self.assertEqual(self.events(), {"Nordheim": [], "Suedheim": [], "*": []})
                    continue
                self.assertAnswered(self.post("/api/posteinsaetze", [record], user))
                if expect[0] == "skip":
                    self.assertEqual(self.central.settle(mark, 0.3), [])
                    self.assertEqual(self.events(), {"Nordheim": [], "Suedheim": [], "*": []})
                    continue
                if expect[0] == "update":
                    n = expect[1]
                    self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|%s|API_MASTER" % n]),
                                     ["EINSATZ|UPDATE|%s|API_MASTER" % n])
                    roles = {r for r, _ in self.releases(n)} | {"*"}
                    self.assertEvents("UPDATE", n, user, roles)
                    continue
                n = self.db.scalar("SELECT MAX(EINSATZNUMMER) FROM EINSAETZE")
                self.assertGreater(int(n), last)
                last = int(n)
                row = self.operation("EINSATZNUMMER = %s" % n, "UNIQUE_ID, STATUS, EROEFF_BENUTZER,"
                                     " MELDUNGSEINGANG_BENUTZER, LASTCHANGE_USER")[0]
                self.assertEqual(row, [record["UNIQUE_ID"], expect[1], user, user, user])
                self.assertEqual(self.sent(mark, ["ALARM|AUSLOESEN_MASTER"]),
                                 ["EINSATZ|NEW|%s|API_MASTER" % n, "ALARM|AUFGABEN|START|%s_MASTER" % n,
                                  "ALARM|AUFGABEN|AAO|%s_MASTER" % n, "ALARM|AUSLOESEN_MASTER"])
                self.assertEqual(self.releases(n), expect[2])
                self.assertEvents("NEW", n, user, {r for r, _ in expect[2]} | {"*"})

        self.assertEqual(self.operation("EINSATZNUMMER = %s" % nine, "UNIQUE_ID, MELDUNG"), [["u-9-neu", "neun"]])
        self.assertEqual(self.operation("UNIQUE_ID = 'u-5'"), [[five]])
        self.assertEqual(self.operation("EINSATZNUMMER = %s" % five, "MELDUNG"), [["fünf"]])
        self.assertEqual(self.operation("UNIQUE_ID = 'u-open'", "MELDUNG"), [["offen"]])
        self.assertEqual(self.operation("EINSATZNUMMER = %s" % eroeff, "EROEFF, COALESCE(EROEFF_BENUTZER, '')"),
                         [["2020-05-05 05:05:05", ""]])
        self.assertEqual(self.operation("EINSATZNUMMER = %s" % future, "MELDUNG"), [["lokal"]])
        self.assertEqual(self.operation("EINSATZNUMMER = %s" % foreign, "MELDUNG, LASTCHANGE_USER"),
                         [["zentral", "api_zentrale"]])
        self.assertEqual(self.operation("UNIQUE_ID = 'n-closed'"), [])
        self.assertIn("[DEBUG] IncomingEinsatz wird verarbeitet", self.service.log())

    def test_close(self):
        n = self.add("c-1", ORT="Nordheim")   # the trigger releases it to its place, main place
        busy = self.add("c-busy", ORT="Nordheim")
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, EINSATZ) VALUES ('Test c-busy', %s)" % busy)
        mark = self.central.mark()
        body = [{"UNIQUE_ID": "c-busy", "STATUS": "Geschlossen"},
                {"UNIQUE_ID": "c-1", "STATUS": "Geschlossen", "ENDE": 1893492000}]
        self.assertAnswered(self.post("/api/posteinsatzabschluss", body))
        self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|%s|ABSCHL|API_MASTER" % n]),
                         ["EINSATZ|UPDATE|%s|ABSCHL|API_MASTER" % n])
        self.assertEvents("ABSCHL", n, "api_nordheim", {"Nordheim", "*"})
        self.assertEqual(self.operation("EINSATZNUMMER IN (%s, %s) ORDER BY EINSATZNUMMER" % (n, busy),
                                        "STATUS, COALESCE(ENDE_BENUTZER, '')"),
                         [["Geschlossen", "api_nordheim"], ["Erfasst", ""]])

    def test_bad_bodies(self):
        before = self.db.scalar("SELECT COUNT(*) FROM EINSAETZE")
        for name, body in [("not JSON", b"[{"), ("not an array", b'{"UNIQUE_ID": "b-1"}'),
                           ("not UTF-8", b'[{"UNIQUE_ID": "b-2", "MELDUNG": "\xe4"}]')]:
            with self.subTest(name):
                mark = self.central.mark()
                self.assertAnswered(self.post("/api/posteinsaetze", body), 500)
                self.assertEqual(self.central.settle(mark, 0.3), [])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSAETZE"), before)
        self.assertEqual(self.events(), {"Nordheim": [], "Suedheim": [], "*": []})
        self.assertIn("[ERROR] Der Inhalt der Anfrage ist kein gültiges UTF-8", self.service.log())
        self.assertIn("[ERROR] Fehler beim Verarbeiten einer JSON: Fehler beim Auslesen der JSON: ",
                      self.service.log())
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/posteinsaetze", b"[]"))
        self.assertEqual(self.central.settle(mark, 0.3), [])

    def test_lagekarte(self):
        layer = self.db.scalar("SELECT LAYERID FROM MAP_USERLAYER WHERE LAYERNAME = 'Lagekarte_api_nordheim (VEKsync)'")
        self.db.exec("UPDATE MAP_USERLAYER SET ENABLED = 0 WHERE LAYERID = %s" % layer)
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postlagekarte", "<Punkt Name=\"Sammelstelle ä\"/>".encode("utf-8")))
        self.assertEqual(self.sent(mark, ["MAP|UPDATE|LAYER|%s|API_MASTER" % layer]),
                         ["UPDATE|LAGEKARTE|API_MASTER", "MAP|UPDATE|LAYER|%s|API_MASTER" % layer])
        layer_event = {"Typ": "LAGEKARTE", "Art": "LAYER", "Rufname": "0", "Benutzer": "api_nordheim"}
        self.assertEqual(self.events(), {r: [layer_event] for r in ("Nordheim", "Suedheim", "*")})
        self.assertEqual(self.db.rows("SELECT ENABLED, LAGEKARTE FROM MAP_USERLAYER WHERE LAYERID = %s" % layer),
                         [["1", "2"]])
        self.assertEqual(self.db.rows("SELECT DATEN FROM MAP_LAGEKARTE WHERE LAYERID = %s" % layer),
                         [["<vekmap><Punkt Name=\"Sammelstelle ä\"/></vekmap>"]])
        # An oversize text: 500, the layer as it was.
        self.assertAnswered(self.post("/api/postlagekarte", b"x" * 2000001), 500)
        self.assertIn("[DEBUG] Incoming JSON: (Daten zu lang für Darstellung im Logfile)", self.service.log())
        # Without a valid token a large body is not even read.
        big = self.request("POST", "/api/postlagekarte", body=b"x" * 2000001,
                           headers={"Authorization": "Bearer " + self.tokens["api_nordheim"][:-2] + "xx"})
        self.assertEqual(big.status, 413)
        # The Access cookie is a carrier like the header: its large body is
        # read (and refused by the writer), a broken one is not.
        for token, status in ((self.tokens["api_nordheim"], 500), (self.tokens["api_nordheim"][:-2] + "xx", 413)):
            big = self.request("POST", "/api/postlagekarte", body=b"x" * 2000001,
                               headers={"Cookie": "VEKweb API - Access=" + token})
            self.assertEqual(big.status, status)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM MAP_LAGEKARTE WHERE LAYERID = %s" % layer), "1")
        # "<>" deletes the layer; the next post makes a new one.
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postlagekarte", b"<>"))
        self.assertEqual(self.sent(mark, ["MAP|UPDATE|LAYER|%s|API_MASTER" % layer]),
                         ["UPDATE|LAGEKARTE|API_MASTER", "MAP|UPDATE|LAYER|%s|API_MASTER" % layer])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM MAP_USERLAYER WHERE LAYERID = %s" % layer), "0")
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postlagekarte", b"<>"))
        self.assertEqual(self.sent(mark, ["UPDATE|LAGEKARTE|API_MASTER"]), ["UPDATE|LAGEKARTE|API_MASTER"])
        # One layer event per post that was answered 200, none for the oversize text.
        self.assertEqual(self.events(), {r: [layer_event] * 2 for r in ("Nordheim", "Suedheim", "*")})


if __name__ == "__main__":
    unittest.main()
