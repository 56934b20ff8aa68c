"""The interface's POST endpoints and WebSocket messages through the real
service on the demo database: the stand-in central server receives the
telegrams, WebSocket clients of the roles Nordheim (api_nordheim), Suedheim
(the demo user abteilung turned into an interface user) and "*"
(api_zentrale) receive the events, cut by a map-layer broadcast of
api_zentrale as marker; with url_client also a client "URL" that has
api_nordheim's token in its URL.

    class MyTest(apipost.APIPostCase):
        def test_x(self):
            self.assertAnswered(self.post("/api/dispoem", [...]))
            self.events()   # role -> the events since the last call
"""

import asyncio
import json
import os
import threading
import time

import websockets

import channelschema
import outside_peers
import vekweb_run

VEKAPI = "[Debug]\r\nLevel=1\r\n[Benutzer]\r\nNameModus=0\r\n"
ID_ARTS = ("ABSCHNITT", "RESSOURCE", "SCHADEN", "PAT", "DELSCHADEN", "DELRESSOURCE", "DELPAT")
ROLES = ("Nordheim", "Suedheim", "*")


def event(art, key, user):
    """An operation event as json.loads reads it."""
    return {"Typ": "EINSATZ", "Art": art, "ID" if art in ID_ARTS else "Enr": str(key), "Benutzer": user}


class APIPostCase(outside_peers.ServiceWithCentral):
    """The service with the interface on, the stand-in central server and
    WebSocket clients of the roles Nordheim (api_nordheim), Suedheim
    (abteilung) and "*" (api_zentrale)."""
    settings = [("API", "Aktiv", "1")]
    vekapi = VEKAPI
    url_client = False

    @classmethod
    def prepare(cls):
        super().prepare()
        with open(os.path.join(cls.folder.path, "vekapi.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(cls.vekapi)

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
        cls.faults = []  # texts the channel's description does not allow
        cls.sockets = {}
        clients = [("Nordheim", "api_nordheim", False), ("Suedheim", "abteilung", False), ("*", "api_zentrale", False)]
        if cls.url_client:
            clients.append(("URL", "api_nordheim", True))
        for role, user, url in clients:
            cls.texts[role] = []
            cls.sockets[role] = asyncio.run_coroutine_threadsafe(cls._connect(role, user, url), cls.loop).result(30)
        cls.used = {role: 0 for role in cls.texts}

    @classmethod
    async def _connect(cls, role, user, url):
        uri = "ws://127.0.0.1:%d/" % cls.folder.port
        headers = {}
        if url:
            uri += "?token=" + cls.tokens[user]
        else:
            headers["Authorization"] = "Bearer " + cls.tokens[user]
        ws = await websockets.connect(uri, ping_interval=None, open_timeout=20, extra_headers=headers)

        async def read():
            try:
                async for text in ws:
                    try:
                        channelschema.check_event(text)
                    except channelschema.UndescribedMessage as e:
                        cls.faults.append("%s: %s" % (role, e))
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
        # The texts after the last case's marker are described too.
        if cls.faults:
            raise AssertionError(cls.faults)

    def send_ws(self, role, text):
        """Sends the text on the client's connection."""
        asyncio.run_coroutine_threadsafe(self.sockets[role].send(text), self.loop).result(10)

    def events(self, raw=False):
        """role -> the events each client received since the last call, up
        to the map-layer broadcast of api_zentrale sent as a marker (welcome
        and keep-alive left out); raw: the texts as received."""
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
                    e = channelschema.check_event(text)
                    if e.get("Typ") == "LAGEKARTE" and e.get("Benutzer") == "api_zentrale":
                        break
                    if e.get("Typ") != "WELCOME":
                        taken.append(text if raw else e)
                    continue
                self.assertLess(time.monotonic(), end, "no marker for %s" % role)
                time.sleep(0.05)
            out[role] = taken
        self.assertEqual(self.faults, [])
        return out

    def assertEvents(self, art, key, user, roles):
        e = event(art, key, user)
        self.assertEqual(self.events(), {r: [e] if r in roles else [] for r in self.texts})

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
