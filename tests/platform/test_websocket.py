"""WebSocket transport of the HTTP server, driven by python3-websockets
against the test server program (tests/peers/ws_test_server_main.cpp):
the authentication hook admits and refuses with 401, events reach the main
loop in order, targeted sends, broadcasts, channels, pings, closes, TLS."""

import asyncio
import http.client
import os
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from lineprocess import LineProcess  # noqa: E402

BINARY_DIR = os.environ.get("VEK_BINARY_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SERVER = os.path.join(BINARY_DIR, "tests", "ws_test_server")


class WsServer(LineProcess):
    """The test server as a child process; its stdout lines are collected."""

    def __init__(self, *args):
        super().__init__([SERVER, *args])
        self.port = int(self.wait_line(lambda l: l.startswith("PORT ")).split()[1])

    @property
    def lines(self):
        return self.snapshot()

    def lines_of(self, guid):
        return [l for l in self.lines if (" %s " % guid) in (l + " ")]


def run(coro):
    return asyncio.run(asyncio.wait_for(coro, 60))


async def connect(port, path="/ws", token="good", scheme="ws", ssl_context=None):
    headers = {"Authorization": "Bearer " + token} if token else {}
    ws = await websockets.connect("%s://127.0.0.1:%d%s" % (scheme, port, path), extra_headers=headers,
                                  ping_interval=None, ssl=ssl_context, open_timeout=10)
    welcome = await asyncio.wait_for(ws.recv(), 5)
    assert welcome.startswith("WELCOME "), welcome
    return ws, welcome.split()[1]


async def silent(ws, seconds=0.5):
    """True when nothing arrives on ws within seconds."""
    try:
        msg = await asyncio.wait_for(ws.recv(), seconds)
        return "got " + msg
    except asyncio.TimeoutError:
        return True


def upgrade_status(port, path, headers=None):
    """A raw upgrade request: the answer's status and body."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    h = {"Upgrade": "websocket", "Connection": "Upgrade", "Sec-WebSocket-Version": "13",
         "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ=="}
    h.update(headers or {})
    conn.request("GET", path, headers=h)
    resp = conn.getresponse()
    body = resp.read().decode("utf-8")
    conn.close()
    return resp.status, body, resp.getheader("Server")


class PlainWebSocketTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = WsServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_admitted_connection_events_reach_the_main_loop_in_order(self):
        async def go():
            ws, guid = await connect(self.server.port)
            await ws.send("whoami")
            self.assertEqual(await ws.recv(), "GUID " + guid)
            await ws.send("zwei")
            await ws.send("drei")
            await ws.close()
            return guid

        guid = run(go())
        self.server.wait_line(lambda l: l.startswith("DISCONNECT " + guid))
        kinds = [l.split()[0] + (" " + l.split()[2] if l.startswith("MESSAGE") else "")
                 for l in self.server.lines_of(guid)]
        self.assertEqual(kinds, ["AUTH", "CONNECT", "MESSAGE whoami", "MESSAGE zwei", "MESSAGE drei",
                                 "DISCONNECT"])
        lines = self.server.lines_of(guid)
        # The hook runs on the connection's worker, the events on the main loop.
        self.assertTrue(lines[0].endswith(" other"), lines[0])
        for line in lines[1:]:
            self.assertIn(" loop", line)
        self.assertTrue(lines[-1].startswith("DISCONNECT %s 1000 loop unlisted" % guid), lines[-1])

    def test_url_token_is_admitted_too(self):
        async def go():
            ws, guid = await connect(self.server.port, path="/ws?token=good", token=None)
            await ws.close()
            return guid
        guid = run(go())
        self.assertTrue(self.server.wait_line(lambda l: l.startswith("AUTH " + guid)).find("/ws?token=good") > 0)

    def test_refused_handshakes_get_401_with_the_reason_and_no_events(self):
        for path, headers, reason in [
            ("/ws", {}, "Authentication failed"),
            ("/ws", {"Authorization": "Bearer falsch"}, "Authentication failed"),
            ("/ws", {"Authorization": "bearer good"}, "Authentication failed"),
            ("/ws", {"Authorization": "Basic Z29vZDpnb29k"}, "Authentication failed"),
            ("/off", {"Authorization": "Bearer falsch"}, "API ist nicht aktiv"),
        ]:
            status, body, server = upgrade_status(self.server.port, path, headers)
            self.assertEqual((status, body), (401, reason), (path, headers))
            self.assertEqual(server, "Server")

        async def refused():
            with self.assertRaises(websockets.exceptions.InvalidStatusCode) as cm:
                await websockets.connect("ws://127.0.0.1:%d/ws" % self.server.port,
                                         extra_headers={"Authorization": "Bearer nein"}, open_timeout=10)
            return cm.exception.status_code
        self.assertEqual(run(refused()), 401)
        # The server's lines reach the test by a pipe: wait for the refused one.
        self.server.wait_line(lambda l: l.startswith("AUTH ") and "/off" in l)
        refused_guids = [l.split()[1] for l in self.server.lines if l.startswith("AUTH ") and "/off" in l]
        self.assertTrue(refused_guids)
        time.sleep(0.2)
        for guid in refused_guids:
            self.assertEqual([l.split()[0] for l in self.server.lines_of(guid)], ["AUTH"])

    def test_admitted_but_failed_handshake_still_ends_with_disconnect(self):
        # The hook admits, the handshake itself is bad (unknown protocol version).
        status, _, _ = upgrade_status(self.server.port, "/kaputt",
                                      {"Authorization": "Bearer good", "Sec-WebSocket-Version": "99"})
        self.assertNotIn(status, (101, 401))
        line = self.server.wait_line(lambda l: l.startswith("AUTH ") and "/kaputt" in l)
        guid = line.split()[1]
        self.server.wait_line(lambda l: l.startswith("DISCONNECT " + guid))
        self.assertEqual([l.split()[0] for l in self.server.lines_of(guid)], ["AUTH", "ERROR", "DISCONNECT"])
        self.assertIn("DISCONNECT %s 1006 loop" % guid, self.server.lines_of(guid)[-1])

    def test_targeted_send_reaches_only_its_connection(self):
        async def go():
            a, ga = await connect(self.server.port)
            b, gb = await connect(self.server.port)
            c, gc = await connect(self.server.port)
            await a.send("send %s hallo B" % gb)
            self.assertEqual(await b.recv(), "hallo B")
            self.assertEqual(await a.recv(), "SENT")
            self.assertIs(await silent(c), True)
            await a.send("send 00000000-0000-4000-8000-000000000000 niemand")
            self.assertEqual(await a.recv(), "UNKNOWN")
            for ws in (a, b, c):
                await ws.close()
        run(go())

    def test_broadcast_and_channel_broadcast(self):
        async def go():
            a, _ = await connect(self.server.port)
            b, _ = await connect(self.server.port)
            nord, _ = await connect(self.server.port, path="/ws?channel=nord")
            sued, _ = await connect(self.server.port, path="/ws?channel=sued")
            await a.send("broadcast an alle")
            for ws in (a, b, nord, sued):
                self.assertEqual(await asyncio.wait_for(ws.recv(), 5), "an alle")
            await b.send("channel nord nur nord")
            self.assertEqual(await asyncio.wait_for(nord.recv(), 5), "nur nord")
            for ws in (a, b, sued):
                self.assertIs(await silent(ws, 0.3), True)
            for ws in (a, b, nord, sued):
                await ws.close()
        run(go())

    def test_sends_from_another_thread_keep_their_order(self):
        async def go():
            ws, _ = await connect(self.server.port)
            await ws.send("burst 2000")
            got = [await asyncio.wait_for(ws.recv(), 5) for _ in range(2000)]
            self.assertEqual(got, ["m%d" % i for i in range(2000)])
            await ws.close()
        run(go())

    def test_ping_is_answered_and_server_close_carries_code(self):
        async def go():
            ws, guid = await connect(self.server.port)
            pong = await ws.ping(b"p1")
            await asyncio.wait_for(pong, 5)
            await ws.send("close")
            with self.assertRaises(websockets.exceptions.ConnectionClosed) as cm:
                await asyncio.wait_for(ws.recv(), 5)
            return guid, cm.exception
        guid, closed = run(go())
        self.assertEqual((closed.rcvd.code, closed.rcvd.reason), (4000, "tschuess"))
        self.server.wait_line(lambda l: l.startswith("DISCONNECT %s 4000 " % guid))

    def test_broken_connection_gives_error_then_disconnect(self):
        async def go():
            ws, guid = await connect(self.server.port)
            ws.transport.abort()  # no close frame
            return guid
        guid = run(go())
        self.server.wait_line(lambda l: l.startswith("DISCONNECT " + guid))
        kinds = [l.split()[0] for l in self.server.lines_of(guid)]
        self.assertEqual(kinds, ["AUTH", "CONNECT", "ERROR", "DISCONNECT"])
        self.assertIn("DISCONNECT %s 1006 loop" % guid, self.server.lines_of(guid)[-1])

    def test_plain_requests_share_the_listener(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        conn.request("GET", "/seite")
        resp = conn.getresponse()
        self.assertEqual((resp.status, resp.read().decode("utf-8")), (200, "kein WebSocket"))
        conn.close()


class TlsWebSocketTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        d = cls.dir.name

        def openssl(*args):
            subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", d + "/ca.key", "-out", d + "/ca.cer", "-days", "2", "-subj", "/CN=WS-Test-CA")
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", d + "/ssl.key", "-out", d + "/ssl.csr", "-subj", "/CN=127.0.0.1")
        with open(d + "/ssl.ext", "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\n")
        openssl("x509", "-req", "-in", d + "/ssl.csr", "-CA", d + "/ca.cer", "-CAkey", d + "/ca.key",
                "-set_serial", "7", "-days", "2", "-out", d + "/ssl.cer", "-extfile", d + "/ssl.ext")
        cls.server = WsServer("--tls", d + "/ssl.cer", d + "/ssl.key")
        cls.ctx = ssl.create_default_context(cafile=d + "/ca.cer")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.dir.cleanup()

    def test_wss_admitted_refused_and_broadcast(self):
        async def go():
            a, ga = await connect(self.server.port, scheme="wss", ssl_context=self.ctx)
            b, gb = await connect(self.server.port, scheme="wss", ssl_context=self.ctx)
            await a.send("send %s gezielt" % gb)
            self.assertEqual(await b.recv(), "gezielt")
            await b.send("broadcast beide")
            self.assertEqual(await b.recv(), "beide")
            self.assertEqual(await a.recv(), "SENT")
            self.assertEqual(await a.recv(), "beide")
            with self.assertRaises(websockets.exceptions.InvalidStatusCode) as cm:
                await websockets.connect("wss://127.0.0.1:%d/ws" % self.server.port, ssl=self.ctx,
                                         open_timeout=10)
            self.assertEqual(cm.exception.status_code, 401)
            await a.close()
            await b.close()
            return ga
        guid = run(go())
        self.server.wait_line(lambda l: l.startswith("DISCONNECT %s 1000 loop" % guid))


if __name__ == "__main__":
    unittest.main(verbosity=2)
