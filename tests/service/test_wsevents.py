"""WebSocket events of the service against the real HTTP server with the
service's event handlers (tests/peers/wsevents_server_main.cpp), driven by
python3-websockets with tokens made by PyJWT: the Bearer handshake and its
welcome event, the refusals with 401 before the upgrade, URL
authentication, messages, the end of a connection and the keep-alive; the
URL token on handshakes, the connections of one user and the longest message."""

import asyncio
import http.client
import json
import os
import sys
import time
import unittest

import jwt
import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import channelschema  # noqa: E402
from lineprocess import LineProcess  # noqa: E402

BINARY_DIR = os.environ.get("VEK_BINARY_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SERVER = os.path.join(BINARY_DIR, "tests", "wsevents_server")
KEY = "5e" * 64


def token(exp_in=1800, api=True, ort="Kreis-A", key=KEY, alg="HS256", sub="sync"):
    now = int(time.time())
    claims = {"sub": sub, "iat": now, "exp": now + exp_in, "iss": "VEKweb API - Access"}
    if ort:
        claims["Ort"] = ort
    if api:
        claims["API"] = True
    return jwt.encode(claims, key, algorithm=alg)


class EventServer(LineProcess):
    def __init__(self, *args):
        super().__init__([SERVER, "--key", KEY, *args], stderr=True)
        self.port = int(self.wait_line(lambda l: l.startswith("PORT ")).split()[1])

    def log(self):
        return "\n".join(self.snapshot(self.err))

    def registry(self):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        c.request("GET", "/registry")
        body = c.getresponse().read().decode()
        c.close()
        return [l.split(" ") for l in body.splitlines()]


def run(coro):
    return asyncio.run(asyncio.wait_for(coro, 60))


async def connect(port, authorization=None, path="/"):
    headers = {"Authorization": authorization} if authorization is not None else {}
    return await websockets.connect("ws://127.0.0.1:%d%s" % (port, path), extra_headers=headers,
                                    open_timeout=10, ping_interval=None)


async def refused_status(port, authorization=None, path="/"):
    try:
        ws = await connect(port, authorization, path)
    except websockets.exceptions.InvalidStatusCode as e:
        return e.status_code
    await ws.close()
    return 101


def wait_for(pred, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(0.05)
    return False


class InterfaceOn(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = EventServer("--api", "1", "--debug", "0", "--keepalive", "300")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_bearer_welcome_first_then_registry_entry_until_disconnect(self):
        async def body():
            ws = await connect(self.server.port, "Bearer " + token(ort="Kreis-A", sub="Leitstelle"))
            first = await channelschema.recv(ws, 10)
            entries = self.server.registry()
            await ws.send('{"Typ":"EM","Art":"STATUS"}')
            await ws.close()
            return first, entries
        first, entries = run(body())
        self.assertEqual(first, '{"Typ": "WELCOME","Art": "ROLLE","Rufname": "Kreis-A","Benutzer": "API_MASTER"}')
        self.assertEqual(len(entries), 1)
        guid, user, role = entries[0]
        self.assertEqual((user, role), ("Leitstelle", "Kreis-A"))
        self.server.wait_line(lambda l: l == 'MESSAGE %s {"Typ":"EM","Art":"STATUS"}' % guid)
        self.assertTrue(wait_for(lambda: self.server.registry() == []), self.server.registry())

    def test_refusal_table_answers_401_before_upgrade(self):
        good = token()
        cases = {
            "lower-case scheme": "bearer " + good,
            "basic": "Basic c3luYzpzZWNyZXQ=",
            "expired": "Bearer " + token(exp_in=-5),
            "no API claim": "Bearer " + token(api=False),
            "bad signature": "Bearer " + token(key=KEY + "x"),
            "HS512": "Bearer " + token(alg="HS512"),
            "malformed": "Bearer nein",
        }
        for name, auth in cases.items():
            with self.subTest(name):
                self.assertEqual(run(refused_status(self.server.port, auth)), 401)
        self.assertEqual(self.server.registry(), [])
        log = self.server.log()
        # Debug level 0: the header path writes no line of its own, and no token is logged.
        self.assertNotIn("UnknownAuthentication", log)
        self.assertNotIn(good.split(".")[2], log)

    def test_url_token_gets_broadcasts_only(self):
        async def body():
            ws = await connect(self.server.port, path="/?token=" + token(ort="Kreis-B"))
            first = await channelschema.recv(ws, 10)
            entries = self.server.registry()
            for name in ("Kreis-C", "Kreis-B"):
                c = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
                c.request("GET", "/channel?" + name)
                c.getresponse().read()
                c.close()
            texts = []
            while len(texts) < 1:
                t = await asyncio.wait_for(ws.recv(), 10)
                if t != "2":
                    texts.append(t)
            await ws.close()
            return first, entries, texts
        first, entries, texts = run(body())
        self.assertEqual(first, "2")  # the keep-alive, no welcome
        self.assertEqual(entries, [])
        self.assertEqual(texts, ["an Kreis-B"])  # subscribed to its "Ort" channel only
        # The log line may follow the answer by a moment: waited for, not read at once.
        self.server.wait_line(lambda l: "[DEBUG] [Websocket] Neue Websocket Anfrage | Authentication" in l,
                              sink=self.server.err)
        for path in ("/?token=" + token(api=False), "/?token=" + token(exp_in=-5), "/", "/?token=x"):
            with self.subTest(path):
                self.assertEqual(run(refused_status(self.server.port, path=path)), 401)
        self.server.wait_line(
            lambda l: "[DEBUG] [Websocket] Websocketanfrage konnte nicht authentifiziert werden" in l,
            sink=self.server.err)


class Limits(unittest.TestCase):
    """The URL token on handshakes, the connections of one user and the
    longest message."""

    @classmethod
    def setUpClass(cls):
        cls.server = EventServer("--api", "1", "--urltoken", "Tor7", "--peruser", "2", "--maxmessage", "100")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_handshakes_need_the_url_token(self):
        bearer = "Bearer " + token(sub="tor")
        cases = [  # path, Authorization, status
            ("/", bearer, 401),
            ("/Tor7/", bearer, 101),
            ("/tor7/", bearer, 401),  # as for every request: the token as written
            ("/?x=Tor7", bearer, 401),  # in the query it does not count
            ("/?token=" + token(ort="Kreis-B"), None, 401),
            ("/Tor7/?token=" + token(ort="Kreis-B"), None, 101),
        ]
        for path, auth, status in cases:
            with self.subTest(path=path[:12], auth=bool(auth)):
                self.assertEqual(run(refused_status(self.server.port, auth, path)), status)

    def test_connections_of_one_user_and_the_longest_message(self):
        async def body():
            a = [await connect(self.server.port, "Bearer " + token(sub="sync"), "/Tor7/") for _ in range(2)]
            third = await refused_status(self.server.port, "Bearer " + token(sub="SYNC"), "/Tor7/")
            other = await refused_status(self.server.port, "Bearer " + token(sub="andere"), "/Tor7/")
            for ws in a:
                await asyncio.wait_for(ws.recv(), 10)
            await a[0].send("x" * 101)
            await a[0].send("y" * 100)
            for ws in a:
                await ws.close()
            return third, other
        third, other = run(body())
        self.assertEqual((third, other), (503, 101))
        line = self.server.wait_line(lambda l: l.startswith("MESSAGE "))
        self.assertTrue(line.endswith(" " + "y" * 100), line)
        self.server.wait_line(lambda l: "abgelehnt: 101 Bytes, erlaubt sind höchstens 100 Bytes" in l,
                              sink=self.server.err)
        self.assertIn("[Websocket] Verbindung von Benutzer SYNC abgelehnt: mehr als 2 Verbindungen",
                      self.server.log())


class InterfaceOff(unittest.TestCase):
    def test_every_handshake_refused_and_logged_at_level_0(self):
        server = EventServer("--api", "0", "--debug", "0")
        try:
            self.assertEqual(run(refused_status(server.port, "Bearer " + token())), 503)
            self.assertEqual(run(refused_status(server.port, path="/?token=" + token())), 503)
            server.wait_line(lambda l: "[DEBUG] [Websocket] API ist nicht aktiviert" in l, sink=server.err)
            self.assertEqual(server.registry(), [])
        finally:
            server.stop()


class DebugLevelOne(unittest.TestCase):
    def test_detail_lines(self):
        server = EventServer("--api", "1", "--debug", "1")
        try:
            async def body():
                ws = await connect(server.port, "Bearer " + token(ort="Kreis-C"))
                await asyncio.wait_for(ws.recv(), 10)
                await ws.send("hallo")
                await ws.close()
            run(body())
            self.assertEqual(run(refused_status(server.port, "bearer " + token())), 401)
            server.wait_line(lambda l: "wurde getrennt!" in l, sink=server.err)
            log = server.log()
            self.assertIn("[DEBUG] [Websocket] Neue Websocket Anfrage | UnknownAuthentication: ", log)
            self.assertIn('WS-SEND: {"Typ": "WELCOME","Art": "ROLLE","Rufname": "Kreis-C","Benutzer": "API_MASTER"} -> Kreis-C', log)
            self.assertIn("WS-RX: hallo", log)
        finally:
            server.stop()


class KeepAlive(unittest.TestCase):
    def test_text_2_within_31_seconds(self):
        server = EventServer("--api", "1")  # the real 30 s interval
        try:
            async def body():
                ws = await connect(server.port, "Bearer " + token())
                welcome = json.loads(await channelschema.recv(ws, 10))
                start = time.monotonic()
                ping = await channelschema.recv(ws, 31)
                await ws.close()
                return welcome, ping, time.monotonic() - start
            welcome, ping, elapsed = run(body())
            self.assertEqual(welcome["Typ"], "WELCOME")
            self.assertEqual(ping, "2")
            self.assertLess(elapsed, 31)
        finally:
            server.stop()


if __name__ == "__main__":
    unittest.main()
