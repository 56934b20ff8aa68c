"""The WebSocket channel of the real service with the stand-in central
server on its telegram link: telegrams sent by the stand-in turn into events
for Bearer clients of the roles Nordheim, Südheim and "*" and a client with
its token in the URL. Each case compares every client's texts byte for byte
and through json.loads, with a broadcast marker after each case cutting the
streams, and checks the event log rows and the releases' push_timestamp.
Also: the welcome first, the keep-alive, the subscription after each
connect, browser changes while the link is down, a client that stops
reading, and the gates that are off."""

import asyncio
import calendar
import json
import os
import socket
import sys
import time
import unittest

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import channelschema  # noqa: E402
import outside_peers  # noqa: E402
import vekweb_run  # noqa: E402

USER = "API_Master"
SUBSCRIBE = "SUBSCRIBE|EM|1"
MARKER_TELEGRAM = "MAP|UPDATE|LAYER|mark"
UUID_PAT = "5f0c6a1e-3b1d-4c55-9f41-2a7d9c0e7b11"
POS_TIME = "2026-01-02 03:04:05"


def ev(typ, art, key, status=None, user=USER):
    """An event as the service writes it: members in order, ": " after the
    name, "," between members."""
    name = "Rufname"
    if typ == "EINSATZ":
        name = "ID" if art in ("ABSCHNITT", "RESSOURCE", "SCHADEN", "PAT", "DELSCHADEN",
                               "DELRESSOURCE", "DELPAT") else "Enr"
    parts = [("Typ", typ), ("Art", art), (name, key)]
    if user:
        parts.append(("Benutzer", user))
    if typ == "EM" and status:
        parts.append(("Status", status))
    return "{" + ",".join('"%s": "%s"' % (k, v) for k, v in parts) + "}"


MARKER = ev("LAGEKARTE", "LAYER", "0")


class Client:
    """One WebSocket client; every text it receives is kept with its time."""

    def __init__(self, name, ws, opened):
        self.name, self.ws, self.opened = name, ws, opened
        self.texts = []  # (monotonic time, text)
        self.used = 0    # texts already handed out by take()
        self.faults = []  # texts the channel's description does not allow
        self.changed = asyncio.Event()
        self.task = asyncio.ensure_future(self._read())

    async def _read(self):
        try:
            async for text in self.ws:
                try:
                    channelschema.check_event(text)
                except channelschema.UndescribedMessage as e:
                    self.faults.append(str(e))
                self.texts.append((time.monotonic(), text))
                self.changed.set()
        except websockets.exceptions.ConnectionClosed:
            pass
        self.changed.set()

    async def take(self, markers):
        """The texts up to the markers-th marker (exclusive), keep-alives left
        out, once that marker is in; every text received so far described."""
        while True:
            if self.faults:
                raise AssertionError("%s: %s" % (self.name, self.faults))
            seen, out = 0, []
            for i in range(self.used, len(self.texts)):
                t = self.texts[i][1]
                if t == MARKER:
                    seen += 1
                    if seen == markers:
                        self.used = i + 1
                        return [x for x in out if x != "2"]
                out.append(t)
            if self.task.done():
                raise AssertionError("%s closed: %r" % (self.name, out))
            self.changed.clear()
            await asyncio.wait_for(self.changed.wait(), 30)

    async def wait_for(self, pred, timeout=40):
        end = time.monotonic() + timeout
        while not any(pred(t) for _, t in self.texts):
            if self.faults:
                raise AssertionError("%s: %s" % (self.name, self.faults))
            self.changed.clear()
            await asyncio.wait_for(self.changed.wait(), max(0.1, end - time.monotonic()))
        return next(ts for ts, t in self.texts if pred(t))


class ChannelBase(outside_peers.ServiceWithCentral):
    settings = [("API", "Aktiv", "1")]
    vekapi = "[Debug]\r\nLevel=0\r\n"

    @classmethod
    def prepare(cls):
        super().prepare()
        with open(os.path.join(cls.folder.path, "vekapi.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(cls.vekapi)
        cls.db.exec("UPDATE einsatz_freigabe SET push_timestamp = NOW()")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.loop = asyncio.new_event_loop()
        cls.clients = {}

    @classmethod
    def tearDownClass(cls):
        async def close():
            for c in cls.clients.values():
                await c.ws.close()
        try:
            cls.loop.run_until_complete(close())
            cls.loop.close()
        finally:
            super().tearDownClass()
        # The texts after the last case's marker are described too.
        faults = [f for c in cls.clients.values() for f in c.faults]
        if faults:
            raise AssertionError(faults)

    @classmethod
    def run_async(cls, coro):
        return cls.loop.run_until_complete(asyncio.wait_for(coro, 120))

    @classmethod
    def token(cls, user, role=None):
        """An access token of the user; role: the user's API_ORTSFELD for this
        login only."""
        if role is not None:
            old = cls.db.scalar("SELECT API_ORTSFELD FROM BENUTZER WHERE BENUTZERNAME = '%s'" % user)
            cls.db.exec("UPDATE BENUTZER SET API_ORTSFELD = '%s' WHERE BENUTZERNAME = '%s'" % (role, user))
        try:
            a = cls.request("POST", "/jwt", body=json.dumps({"action": "login", "username": user,
                                                            "password": "vek"}))
        finally:
            if role is not None:
                cls.db.exec("UPDATE BENUTZER SET API_ORTSFELD = '%s' WHERE BENUTZERNAME = '%s'" % (old, user))
        assert a.status == 200, (a.status, a.body)
        return a.body

    @classmethod
    async def connect(cls, name, token, url=False):
        uri = "ws://127.0.0.1:%d/" % cls.folder.port
        headers = {}
        if url:
            uri += "?token=" + token
        else:
            headers["Authorization"] = "Bearer " + token
        opened = time.monotonic()
        ws = await websockets.connect(uri, extra_headers=headers, open_timeout=20, ping_interval=None,
                                      max_queue=None)
        cls.clients[name] = Client(name, ws, opened)
        return cls.clients[name]

    @classmethod
    async def silent_client(cls, rcvbuf=None):
        """A "*" client that has stopped reading after its handshake; rcvbuf:
        a small receive buffer of its socket, so that the waiting events
        stay with the service rather than in the kernel."""
        sock = None
        if rcvbuf:
            sock = socket.socket()
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
            sock.connect(("127.0.0.1", cls.folder.port))
            sock.setblocking(False)
        silent = await websockets.connect("ws://127.0.0.1:%d/" % cls.folder.port, ping_interval=None,
                                          extra_headers={"Authorization": "Bearer " + cls.token("api_zentrale")},
                                          max_queue=1, read_limit=2 ** 16, sock=sock)
        silent.transport.pause_reading()
        return silent

    @staticmethod
    async def read_on(silent, until=None):
        """What the silent client gets once it reads again, keep-alives left
        out: up to the text until, or up to its end when until is None; and
        whether its connection ended."""
        silent.transport.resume_reading()
        texts = []
        try:
            while not texts or texts[-1] != until:
                text = await channelschema.recv(silent)
                if text != "2":
                    texts.append(text)
        except websockets.exceptions.ConnectionClosed:
            return texts, True
        return texts, False

    def send_statuses(self, count, size=4000):
        """count unit status telegrams of about size bytes each and the
        marker; their events in order."""
        pad = "x" * size
        for i in range(count):
            self.send("EM|WS 1|%d%s" % (i, pad))
        self.send(MARKER_TELEGRAM)
        return [ev("EM", "STATUS", "WS 1", "%d%s" % (i, pad)) for i in range(count)]

    @classmethod
    def send(cls, telegram):
        p = cls.central.proc
        mark = cls.central.mark()
        p.proc.stdin.write("send\t" + telegram + "\n")
        p.proc.stdin.flush()
        p.wait_line(lambda l: l.startswith("OK\t") or l.startswith("ERR\t"), start=mark)

    @classmethod
    def log_rows(cls, after):
        """The rows as stored (the client's batch form writes a backslash doubled)."""
        rows = cls.db.rows("SELECT ID, Telegramm, Typ, Art, Benutzerrolle FROM api_telegramm_logger "
                           "WHERE ID > %d ORDER BY ID" % after)
        return [[v.replace("\\\\", "\\") for v in row] for row in rows]

    @classmethod
    def last_log_id(cls):
        return int(cls.db.scalar("SELECT COALESCE(MAX(ID), 0) FROM api_telegramm_logger"))


class Channel(ChannelBase):
    """Every send switch on (the defaults)."""

    @classmethod
    def prepare(cls):
        super().prepare()
        cls.allow("elw", "saverm")
        db = cls.db
        releases = [(9101, "Nordheim"), (9101, "Nordheim"), (9101, "Südheim"), (9103, "Südheim"),
                    (9104, "Südheim"), (9105, "Nordheim"), (9105, "*")]
        for enr, role in releases:
            db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES (%d, '%s')" % (enr, role))
        cls.release = {(int(e), r): i for i, e, r in
                       db.rows("SELECT ID, EINSATZNUMMER, BENUTZERROLLE FROM einsatz_freigabe "
                               "WHERE EINSATZNUMMER BETWEEN 9100 AND 9999")}
        db.exec("INSERT INTO RESSOURCEN_EINSATZ (EINSATZNUMMER, TYP) VALUES (9101, 'Pumpe')")
        cls.resource = db.scalar("SELECT MAX(ID) FROM RESSOURCEN_EINSATZ")
        db.exec("INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG) VALUES (9103, 'Abschnitt WS')")
        cls.section = db.scalar("SELECT MAX(ID) FROM EINSATZABSCHNITTE")
        db.exec("INSERT INTO EA_SCHAEDEN (EINSATZNUMMER, EA_ID, BESCHREIBUNG) VALUES (9103, %s, 'Dach')" % cls.section)
        cls.damage = db.scalar("SELECT MAX(ID) FROM EA_SCHAEDEN")
        db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STANDORT, EINSATZNUMMER, KOORDX, KOORDY, LASTGEOPOS) VALUES "
                "('WS 1', 'Nordheim', 9103, 8.5, 50.25, '%s'), ('WS 2', 'Südheim', NULL, NULL, NULL, NULL)"
                % POS_TIME)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        tokens = {"N": cls.token("api_nordheim"), "S": cls.token("api_nordheim", "Südheim"),
                  "*": cls.token("api_zentrale"), "U": cls.token("api_nordheim")}

        async def connect_all():
            for name in ("N", "S", "*"):
                await cls.connect(name, tokens[name])
            await cls.connect("U", tokens["U"], url=True)
        cls.run_async(connect_all())

    def run_case(self, telegram, expected, logs, pushed):
        """expected: client -> texts; logs: the (event, role) rows; pushed:
        the releases pushed by now."""
        last = self.last_log_id()
        self.send(telegram)
        self.send(MARKER_TELEGRAM)

        async def take():
            return {name: await c.take(expected.get(name, []).count(MARKER) + 1)
                    for name, c in self.clients.items()}
        got = self.run_async(take())
        for name in self.clients:
            want = expected.get(name, [])
            self.assertEqual(got[name], want, "%s: %s" % (telegram, name))
            self.assertEqual([json.loads(t) for t in got[name]], [json.loads(t) for t in want])
        rows = self.log_rows(last)
        self.assertEqual(rows[-1][1:], [MARKER, "LAGEKARTE", "LAYER", "*"], telegram)
        self.assertEqual(sorted(tuple(r[1:]) for r in rows[:-1]),
                         sorted((e, json.loads(e)["Typ"], json.loads(e)["Art"], role) for e, role in logs),
                         telegram)
        state = {(int(e), r) for e, r, null in self.db.rows(
            "SELECT EINSATZNUMMER, BENUTZERROLLE, push_timestamp IS NULL FROM einsatz_freigabe "
            "WHERE EINSATZNUMMER BETWEEN 9100 AND 9999") if null == "0"}
        self.assertEqual(state, pushed, telegram)

    def test_1_welcome_first_then_conformance_table(self):
        for name, role in (("N", "Nordheim"), ("S", "Südheim"), ("*", "*")):
            # The welcome follows the handshake; the clients read only while
            # the loop runs.
            self.run_async(self.clients[name].wait_for(lambda t: True))
            self.assertEqual(self.clients[name].texts[0][1],
                             ev("WELCOME", "ROLLE", role, user="API_MASTER"))
            self.clients[name].used = 1
        NSX = ("N", "S", "*")
        SX = ("S", "*")
        ALL = ("N", "S", "*", "U")
        pos = ('{"Typ": "EM","Art": "POS","Rufname": "WS 1","KoordX": 8.5,"KoordY": 50.25,"Zeit": %d}'
               % calendar.timegm(time.strptime(POS_TIME, "%Y-%m-%d %H:%M:%S")))
        r, s, d = self.resource, self.section, self.damage
        op1 = [(9101, "Nordheim"), (9101, "Nordheim"), (9101, "Südheim")]
        # telegram, event, its clients, log roles (None: one per release of op1 / "*"),
        # releases pushed by the case
        cases = [
            ("EINSATZ|NEW|9101", ev("EINSATZ", "NEW", "9101"), NSX, ["Nordheim", "Nordheim", "Südheim"], op1),
            ("EINSATZ|UPDATE|9101|x|API_MASTER", None, (), [], []),
            ("EINSATZ|UPDATE|9101|x|API", ev("EINSATZ", "UPDATE", "9101"), NSX,
             ["Nordheim", "Nordheim", "Südheim"], []),
            ("EINSATZ|UPDATE|9103", ev("EINSATZ", "UPDATE", "9103"), SX, ["Südheim"], [(9103, "Südheim")]),
            ("EINSATZ|UPDATE|9103|ABSCHL", ev("EINSATZ", "ABSCHL", "9103"), SX, ["Südheim"], []),
            ("EINSATZ|RUECKM|9101", ev("EINSATZ", "RUECKM", "9101"), NSX, ["Nordheim", "Nordheim", "Südheim"], []),
            ("EINSATZ|FREIGABE|9104|%s" % self.release[(9104, "Südheim")], ev("EINSATZ", "NEW", "9104"), ("S",),
             ["Südheim"], []),
            ("EINSATZ|VERLAUF|9102", ev("EINSATZ", "VERLAUF", "9102"), ("*",), [], []),
            ("EINSATZ|MASSN|9101", ev("EINSATZ", "MASSN", "9101"), NSX, ["Nordheim", "Nordheim", "Südheim"], []),
            ("EINSATZ|RESSOURCE|9101|%s|uuid-r" % r, ev("EINSATZ", "RESSOURCE", r), NSX,
             ["Nordheim", "Nordheim", "Südheim"], []),
            ("EINSATZ|RESSOURCE|9101|999999|uuid-r-weg", ev("EINSATZ", "DELRESSOURCE", "uuid-r-weg"), NSX,
             ["Nordheim", "Nordheim", "Südheim"], []),
            ("EINSATZ|PAT|9103|17", ev("EINSATZ", "PAT", "17"), SX, ["Südheim"], []),
            ("EINSATZ|PAT|9103|" + UUID_PAT, ev("EINSATZ", "DELPAT", UUID_PAT), SX, ["Südheim"], []),
            ("EINSATZ|FOTO|9103", ev("EINSATZ", "FOTO", "9103"), SX, ["Südheim"], []),
            ("UPDATE|EMITTEL|WS 2", None, (), [], []),
            ("UPDATE|EMITTEL|WS 1|ENTZOGEN", ev("EM", "ENTZOGEN", "WS 1"), ALL, ["*"], []),
            ("UPDATE|EMITTEL|WS 1|EA", ev("EM", "ABSCHNITT", "WS 1"), NSX, [], []),
            ("UPDATE|EMITTEL|WS 1|BES", ev("EM", "BESATZUNG", "WS 1"), NSX, [], []),
            ("UPDATE|EMITTEL|WS 2|BESEA", ev("EM", "BESEA", "WS 2"), SX, [], []),
            ("UPDATE|ABSCHNITT|%s" % s, ev("EINSATZ", "ABSCHNITT", s), SX, ["Südheim"], []),
            ("UPDATE|EA_SCHADEN|%s|%s|uuid-d" % (s, d), ev("EINSATZ", "SCHADEN", d), SX, ["Südheim"], []),
            ("UPDATE|EA_SCHADEN|%s|999999|uuid-d-weg" % s, ev("EINSATZ", "DELSCHADEN", "uuid-d-weg"), SX,
             ["Südheim"], []),
            ("UPDATE|LAGEKARTE", MARKER, ALL, ["*"], []),
            ("UPDATE|EMGEOPOS|WS 1", pos, ALL, ["*"], []),
            ("UPDATE|EMGEOPOS|WS 9", None, (), [], []),
            ("EM|WS 1|3", ev("EM", "STATUS", "WS 1", "3"), ALL, ["*"], []),
            ("EM|WS 1|3\x01ä\x1f", ev("EM", "STATUS", "WS 1", "3\\u0001ä\\u001f"), ALL, ["*"], []),
            ("MAP|UPDATE|LAYER|7", MARKER, ALL, ["*"], []),
            ("UPDATE|EMITTEL|WS 1", None, (), [], []),
            ("QUATSCH|NEW|9101", None, (), [], []),
        ]
        pushed = set()
        for telegram, event, to, roles, newly in cases:
            with self.subTest(telegram):
                pushed |= set(newly)
                self.run_case(telegram, {c: [event] for c in to}, [(event, role) for role in roles], pushed)
        # The status with control characters reads back as sent.
        self.assertEqual(json.loads(ev("EM", "STATUS", "WS 1", "3\\u0001ä\\u001f"))["Status"], "3\x01ä\x1f")

        # A unit dispatched: DISPO to the unit's roles, then the pending
        # releases (9104 Südheim, 9105 Nordheim and "*") to exactly their roles.
        dispo = ev("EM", "DISPO", "WS 2")
        pushed |= {(9104, "Südheim"), (9105, "Nordheim"), (9105, "*")}
        self.run_case("UPDATE|EMITTEL|WS 2|DISPO",
                      {"S": [dispo, ev("EINSATZ", "NEW", "9104")], "N": [ev("EINSATZ", "NEW", "9105")],
                       "*": [dispo, ev("EINSATZ", "NEW", "9105")]}, [], pushed)
        # Nothing is pending any more: a second dispatch announces no operation.
        self.run_case("UPDATE|EMITTEL|WS 2|DISPO", {"S": [dispo], "*": [dispo]}, [], pushed)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM api_telegramm_logger WHERE Telegramm = '2'"), "0")
        self.assertNotIn("[ERROR] [API-Telegramm] (UPDATE|EMITTEL", self.service.log())

    def test_2_keepalive_and_subscription_after_each_connect(self):
        mark = self.central.mark()
        self.assertIn(SUBSCRIBE, self.central.telegrams())
        # The link is closed; the service connects again and subscribes again,
        # while the keep-alive reaches every client within 31 s of its connect.
        p = self.central.proc
        p.proc.stdin.write("close\n")
        p.proc.stdin.flush()

        async def keepalive():
            return {name: await c.wait_for(lambda t: t == "2") - c.opened for name, c in self.clients.items()}
        waited = self.run_async(keepalive())
        for name, seconds in waited.items():
            self.assertLess(seconds, 31, name)
        self.central.wait_telegram(SUBSCRIBE, since=mark, timeout=45)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM api_telegramm_logger WHERE Telegramm = '2'"), "0")

    def test_3_reader_that_stops_delays_nobody(self):
        silent = self.run_async(self.silent_client())
        try:
            want = self.send_statuses(150)

            async def take():
                return {name: await c.take(1) for name, c in self.clients.items()}
            got = self.run_async(take())
            for name in self.clients:
                self.assertEqual(len(got[name]), len(want), (name, [t[:90] for t in got[name] if t not in want]))
                self.assertEqual(got[name], want, name)
            # Below the queue limit (64 MiB) it is kept: reading again, it gets every event.
            texts, ended = self.run_async(self.read_on(silent, until=MARKER))
            self.assertFalse(ended)
            self.assertEqual(texts, [ev("WELCOME", "ROLLE", "*", user="API_MASTER")] + want + [MARKER])
        finally:
            silent.transport.abort()

    def test_4_browser_change_while_link_is_down(self):
        cookie = self.login("einsatzleiter", "vek", "ELW 1").cookie()
        self.assertTrue(cookie)
        self.central.stop()
        self.central = None
        end = time.monotonic() + 30
        while "Verbindung zum VEK-Server" not in self.service.log() and time.monotonic() < end:
            time.sleep(0.1)
        self.assertIn("Verbindung zum VEK-Server verloren.", self.service.log())

        def saverm(number):
            a = self.request("POST", "/service.html", {"action": "saverm", "einsatznummer": str(number),
                                                        "fieldEINSATZNUMMER": str(number),
                                                        "fieldMELDUNG": "Lage unter Kontrolle"}, cookie)
            self.assertEqual(a.status, 200, a.body[:300])
        for c in self.clients.values():
            c.used = len(c.texts)
        # Operation 1 is released to Nordheim, operation 2 to Südheim.
        saverm(1)
        saverm(2)
        saverm(1)
        r1, r2 = ev("EINSATZ", "RUECKM", "1"), ev("EINSATZ", "RUECKM", "2")

        async def take(name, n):
            c = self.clients[name]
            while len([t for _, t in c.texts[c.used:] if t != "2"]) < n:
                c.changed.clear()
                await asyncio.wait_for(c.changed.wait(), 30)
            return [t for _, t in c.texts[c.used:] if t != "2"][:n]
        self.assertEqual(self.run_async(take("N", 2)), [r1, r1])
        self.assertEqual(self.run_async(take("S", 1)), [r2])
        self.assertEqual(self.run_async(take("*", 3)), [r1, r2, r1])
        self.assertEqual([t for _, t in self.clients["S"].texts[self.clients["S"].used:] if t != "2"], [r2])


class QueueLimit(ChannelBase):
    """A send queue of 256 KiB per connection: a client that stops reading
    is dropped once more waits for it, and nobody else waits for it."""

    settings = ChannelBase.settings + [("HTTP-Server", "WebSocketSendepuffer", "256")]
    vekapi = "[Debug]\r\nLevel=1\r\n"  # the reason of a connection's end is logged

    DROPPED = "): Sendepuffer voll, Verbindung getrennt"

    def test_reader_that_stops_is_dropped_at_the_limit(self):
        self.run_async(self.connect("*", self.token("api_zentrale")))
        silent = self.run_async(self.silent_client(rcvbuf=4096))
        try:
            c = self.clients["*"]
            c.used = 1
            # Events of some 30 KB in batches until the service drops the
            # silent client (the kernel's buffers take a varying share first).
            # The sends run beside the loop, so that the other reader keeps reading.
            pad = "x" * 30000
            want = []

            async def burst():
                sent = 0
                while self.DROPPED not in self.service.log():
                    self.assertLess(sent, 32 << 20, "not dropped")
                    for _ in range(10):
                        want.append(ev("EM", "STATUS", "WS 1", "%d%s" % (len(want), pad)))
                        await asyncio.get_running_loop().run_in_executor(
                            None, self.send, "EM|WS 1|%d%s" % (len(want) - 1, pad))
                        sent += len(want[-1])
                return sent
            self.assertGreater(self.run_async(burst()), 256 * 1024)
            self.send(MARKER_TELEGRAM)
            # The other reader got every event in order meanwhile.
            self.assertEqual(self.run_async(c.take(1)), want)
            texts, ended = self.run_async(self.read_on(silent))
            self.assertTrue(ended)
            # What reached the dropped one before its end came in order, none twice.
            stream = [ev("WELCOME", "ROLLE", "*", user="API_MASTER")] + want
            self.assertEqual(texts, stream[:len(texts)])
            self.assertLess(len(texts), len(stream))
            # The registry let it go: an operation's senders walk the reader alone.
            mark = len(self.service.log())
            self.send("EINSATZ|UPDATE|9299")
            self.send(MARKER_TELEGRAM)
            self.assertEqual(self.run_async(c.take(1)), [ev("EINSATZ", "UPDATE", "9299")])
            self.assertIn("Iterierte Connections: 1\n", self.service.log()[mark:])
            self.assertEqual(self.service.log().count(self.DROPPED), 1)
        finally:
            silent.transport.abort()


class GatesOff(ChannelBase):
    """Closing, situation-map and unit status events switched off."""

    vekapi = "[Senden]\r\nEinsatzabschluss=0\r\nLagekarte=0\r\nEMStatus=0\r\n[Debug]\r\nLevel=0\r\n"

    @classmethod
    def prepare(cls):
        super().prepare()
        cls.db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES (9201, 'Nordheim')")

    def test_gates_off_give_nothing(self):
        self.run_async(self.connect("*", self.token("api_zentrale")))
        cases = [
            ("EINSATZ|UPDATE|9201|ABSCHL", []),
            ("UPDATE|LAGEKARTE", []),
            ("EM|WS 1|3", []),
            ("EINSATZ|UPDATE|9201", [ev("EINSATZ", "UPDATE", "9201")]),
        ]
        c = self.clients["*"]
        c.used = 1
        for telegram, want in cases:
            with self.subTest(telegram):
                self.send(telegram)
                self.send("MAP|UPDATE|LAYER|1")
                self.assertEqual(self.run_async(c.take(1)), want)
        self.assertNotIn(SUBSCRIBE, self.central.telegrams())


if __name__ == "__main__":
    unittest.main()
