"""The POST endpoints for operations and the map layer through the real
service on the demo database, with the stand-in central server receiving the
telegrams and WebSocket clients of the roles Nordheim, Suedheim and "*"
receiving the events: matching, the year rule, closed matches, storm mode,
releases, the close, bad bodies and the map layer, rows, telegrams and
events checked in order."""

import asyncio
import json
import os
import sys
import threading
import time
import unittest

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402
import vekweb_run  # noqa: E402

VEKAPI = "[Debug]\r\nLevel=1\r\n[Benutzer]\r\nNameModus=0\r\n"


class PostEndpoints(outside_peers.ServiceWithCentral):
    settings = [("API", "Aktiv", "1")]
    options = {"UNWETTERMODUS": "1"}

    @classmethod
    def prepare(cls):
        super().prepare()
        with open(os.path.join(cls.folder.path, "vekapi.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(VEKAPI)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A demo user of the browser turned into an interface user of a second role.
        cls.db.exec("UPDATE BENUTZER SET API_USER = 1, API_ORTSFELD = 'Suedheim' WHERE BENUTZERNAME = 'abteilung'")
        cls.tokens = {}
        for user in ("api_nordheim", "api_zentrale", "abteilung"):
            a = cls.request("POST", "/jwt", body=json.dumps({"action": "login", "username": user, "password": "vek"}))
            assert a.status == 200, (a.status, a.body)
            cls.tokens[user] = a.body
        cls.loop = asyncio.new_event_loop()
        cls.thread = threading.Thread(target=cls.loop.run_forever, daemon=True)
        cls.thread.start()
        cls.texts = {}
        cls.sockets = {}
        for role, user in (("Nordheim", "api_nordheim"), ("Suedheim", "abteilung"), ("*", "api_zentrale")):
            cls.texts[role] = []
            cls.sockets[role] = asyncio.run_coroutine_threadsafe(cls._connect(role, user), cls.loop).result(30)
        cls.used = {role: 0 for role in cls.texts}

    @classmethod
    async def _connect(cls, role, user):
        ws = await websockets.connect("ws://127.0.0.1:%d/" % cls.folder.port, ping_interval=None, open_timeout=20,
                                      extra_headers={"Authorization": "Bearer " + cls.tokens[user]})

        async def read():
            try:
                async for text in ws:
                    cls.texts[role].append(text)
            except websockets.exceptions.ConnectionClosed:
                pass
        asyncio.ensure_future(read())
        return ws

    @classmethod
    def tearDownClass(cls):
        for ws in cls.sockets.values():
            asyncio.run_coroutine_threadsafe(ws.close(), cls.loop).result(10)
        cls.loop.call_soon_threadsafe(cls.loop.stop)
        cls.thread.join(10)
        super().tearDownClass()

    def events(self):
        """role -> the events each client received since the last call, up
        to the map-layer broadcast of api_zentrale sent as a marker (welcome
        and keep-alive left out)."""
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postlagekarte", "<marker/>", "api_zentrale"))
        marker_layer = self.db.scalar("SELECT LAYERID FROM MAP_USERLAYER WHERE LAYERNAME = "
                                      "'Lagekarte_api_zentrale (VEKsync)'")
        self.central.wait_telegram("MAP|UPDATE|LAYER|%s|API_MASTER" % marker_layer, mark)
        out = {}
        for role, texts in self.texts.items():
            end = time.monotonic() + 20
            taken = []
            while True:
                if self.used[role] < len(texts):
                    text = texts[self.used[role]]
                    self.used[role] += 1
                    if text == "2":
                        continue
                    e = json.loads(text)
                    if e.get("Typ") == "LAGEKARTE" and e.get("Benutzer") == "api_zentrale":
                        break
                    if e.get("Typ") != "WELCOME":
                        taken.append(e)
                    continue
                self.assertLess(time.monotonic(), end, "no marker for %s" % role)
                time.sleep(0.05)
            out[role] = taken
        return out

    def assertEvents(self, art, number, user, roles):
        event = {"Typ": "EINSATZ", "Art": art, "Enr": str(number), "Benutzer": user}
        self.assertEqual(self.events(), {r: [event] if r in roles else [] for r in ("Nordheim", "Suedheim", "*")})

    def post(self, path, body, user="api_nordheim"):
        if not isinstance(body, (bytes, str)):
            body = json.dumps(body)
        if isinstance(body, str):
            body = body.encode("utf-8")
        return self.request("POST", path, body=body,
                            headers={"Authorization": "Bearer " + self.tokens[user]})

    def operation(self, sql_where, columns="EINSATZNUMMER"):
        return self.db.rows("SELECT %s FROM EINSAETZE WHERE %s" % (columns, sql_where))

    def add(self, uid, **columns):
        columns.setdefault("EROEFF", "NOW()")
        names = ["UNIQUE_ID"] + list(columns)
        values = ["'%s'" % uid] + [v if v.endswith(")") else "'%s'" % v for v in columns.values()]
        self.db.exec("INSERT INTO EINSAETZE (%s) VALUES (%s)" % (", ".join(names), ", ".join(values)))
        return self.db.scalar("SELECT MAX(EINSATZNUMMER) FROM EINSAETZE WHERE UNIQUE_ID = '%s'" % uid)

    def release(self, number, role, main=0):
        self.db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, FREIGABE_HAUPTORT)"
                     " VALUES (%s, '%s', %d)" % (number, role, main))

    def releases(self, number):
        return self.db.rows("SELECT BENUTZERROLLE, FREIGABE_HAUPTORT FROM einsatz_freigabe"
                            " WHERE EINSATZNUMMER = %s ORDER BY ID" % number)

    def assertAnswered(self, answer, status=200):
        self.assertEqual(answer.status, status, answer.body)
        self.assertEqual(answer.raw, b"")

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

        # name, record, poster, expected: ("update", number), ("new", status, releases) or ("skip",)
        cases = [
            ("UNIQUE_ID of one, INTERNE_NUMMER of another: the latter wins",
             {"UNIQUE_ID": "u-5", "INTERNE_NUMMER": "IN-9", "MELDUNG": "neun"}, "api_nordheim", ("update", nine)),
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
                self.assertEqual(self.sent(mark, ["ALARM|AUSLOESEN"]),
                                 ["EINSATZ|NEW|%s|API_MASTER" % n, "ALARM|AUFGABEN|START|%s" % n,
                                  "ALARM|AUFGABEN|AAO|%s" % n, "ALARM|AUSLOESEN"])
                self.assertEqual(self.releases(n), expect[2])
                self.assertEvents("NEW", n, user, {r for r, _ in expect[2]} | {"*"})

        self.assertEqual(self.operation("EINSATZNUMMER = %s" % nine, "UNIQUE_ID, MELDUNG"), [["u-5", "neun"]])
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
