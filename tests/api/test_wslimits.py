"""The WebSocket channel's limits through the real service on the demo
database: the connections of one user beside the overall limit, inbound
messages above the size limit, one client's burst against another client's
message, and the accounts behind open connections, read again every few
seconds here (BenutzerPruefungSekunden), whose connections close once the
user is gone, has lost the interface right or changed role."""

import asyncio
import hashlib
import json
import os
import sys
import time
import unittest

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

LIMIT = 64 * 1024
ACCOUNT_CLOSE = 1008


def password_hash(user, password):
    """BENUTZER.PASSWORT with the installation's default prefix and suffix:
    the name lower-cased in ASCII, every other character one "?" per UTF-16
    unit."""
    name = "".join(c.lower() if c < "\x80" else "?" * (2 if ord(c) > 0xFFFF else 1) for c in user)
    return hashlib.md5(("V4!" + name + ":" + password + "*+7").encode()).hexdigest()


def status(call_sign, s, pad=0):
    """A unit status message, padded by a member of its own to its size."""
    doc = {"Typ": "EM", "Art": "STATUS", "Rufname": call_sign, "Status": s}
    if pad:
        doc["Anhang"] = ""
        doc["Anhang"] = "x" * (pad - len(json.dumps(doc)))
    return json.dumps(doc)


class Limits(vekweb_run.ServiceTestCase):
    settings = [("API", "Aktiv", "1")]

    @classmethod
    def prepare(cls):
        with open(os.path.join(cls.folder.path, "vekapi.ini"), "w", encoding="utf-8", newline="") as f:
            f.write("[Debug]\r\nLevel=0\r\n[Websocket]\r\nBenutzerPruefungSekunden=2\r\n")
        for user, role in (("ws_weg", "Nordheim"), ("ws_recht", "Nordheim"), ("ws_rolle", "Nordheim"),
                           ("ws_bleibt", "Nordheim"), ("ws_rolle_gleich", "Nordheim")):
            cls.db.exec("INSERT INTO BENUTZER (BENUTZERNAME, PASSWORT, API_USER, API_ORTSFELD) VALUES "
                        "('%s', '%s', 1, '%s')" % (user, password_hash(user, "vek"), role))
        # An account whose name its user types in capitals (WS_MÜLLER).
        cls.db.exec("INSERT INTO BENUTZER (BENUTZERNAME, PASSWORT, API_USER, API_ORTSFELD) VALUES "
                    "('ws_Müller', '%s', 1, 'Nordheim')" % password_hash("ws_Müller", "vek"))
        cls.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES ('LIM 1', '2'), ('LIM 2', '2'), ('LIM 3', '2')")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.loop = asyncio.new_event_loop()

    @classmethod
    def tearDownClass(cls):
        cls.loop.close()
        super().tearDownClass()

    def run_async(self, coro):
        return self.loop.run_until_complete(asyncio.wait_for(coro, 150))

    def token(self, user):
        a = self.request("POST", "/jwt", body=json.dumps({"action": "login", "username": user, "password": "vek"}))
        self.assertEqual(a.status, 200, a.body)
        return a.body

    async def connect(self, token):
        return await websockets.connect("ws://127.0.0.1:%d/" % self.folder.port, open_timeout=20,
                                        ping_interval=None, max_size=None,
                                        extra_headers={"Authorization": "Bearer " + token})

    async def refused(self, token):
        try:
            ws = await self.connect(token)
        except websockets.exceptions.InvalidStatusCode as e:
            return e.status_code
        await ws.close()
        return 101

    @staticmethod
    async def texts_until(ws, pred, timeout=30):
        """The texts the client receives (keep-alives left out) up to and
        including the first that pred accepts."""
        out = []
        end = time.monotonic() + timeout
        while not out or not pred(out[-1]):
            text = await asyncio.wait_for(ws.recv(), max(0.1, end - time.monotonic()))
            if text != "2":
                out.append(text)
        return out

    def logged(self, text, timeout=30):
        end = time.monotonic() + timeout
        while text not in self.service.log():
            self.assertLess(time.monotonic(), end, "not logged: " + text)
            time.sleep(0.1)

    def test_33rd_connection_of_a_user_refused_others_admitted(self):
        nordheim, zentrale = self.token("api_nordheim"), self.token("api_zentrale")

        async def body():
            held = [await self.connect(nordheim) for _ in range(32)]
            try:
                over = await self.refused(nordheim)
                other = await self.connect(zentrale)
                welcome = await asyncio.wait_for(other.recv(), 10)
                await other.close()
                # A slot given back is taken again.
                await held.pop().close()
                again = None
                for _ in range(100):
                    again = await self.refused(nordheim)
                    if again == 101:
                        break
                    await asyncio.sleep(0.1)
                return over, welcome, again
            finally:
                for ws in held:
                    await ws.close()
        over, welcome, again = self.run_async(body())
        self.assertEqual(over, 503)
        self.assertEqual(json.loads(welcome)["Rufname"], "*")
        self.assertEqual(again, 101)
        self.assertIn("[Websocket] Verbindung von Benutzer api_nordheim abgelehnt: mehr als 32 Verbindungen",
                      self.service.log())

    def test_message_above_the_limit_refused_before_it_is_stored(self):
        zentrale = self.token("api_zentrale")
        self.db.exec("UPDATE EINSATZMITTEL SET STATUS = '2' WHERE RUFNAME = 'LIM 1'")
        cases = [  # name, size, status, taken
            ("one byte above 64 KiB", LIMIT + 1, "3", False),
            ("65 KiB", 65 * 1024, "4", False),
            ("1 MiB", 1024 * 1024, "6", False),
            ("exactly 64 KiB", LIMIT, "3", True),
        ]

        async def body(text):
            sender, watcher = await self.connect(zentrale), await self.connect(zentrale)
            try:
                for ws in (sender, watcher):
                    await asyncio.wait_for(ws.recv(), 10)  # the welcome
                await sender.send(text)
                marker = status("LIM 2", "1")
                await sender.send(marker)
                return await self.texts_until(watcher, lambda t: t == marker)
            finally:
                await sender.close()
                await watcher.close()
        for name, size, s, taken in cases:
            with self.subTest(name):
                text = status("LIM 1", s, size)
                self.assertEqual(len(text), size)
                before = self.db.scalar("SELECT COALESCE(MAX(ID), 0) FROM api_telegramm_logger")
                got = self.run_async(body(text))
                stored = self.db.scalar("SELECT COUNT(*) FROM api_telegramm_logger WHERE ID > %s AND"
                                        " Telegramm LIKE '%%\"LIM 1\"%%'" % before)
                unit = self.db.scalar("SELECT STATUS FROM EINSATZMITTEL WHERE RUFNAME = 'LIM 1'")
                if taken:
                    self.assertEqual(got[:-1], [text])
                    self.assertEqual(stored, "1")
                else:
                    self.assertEqual(got[:-1], [])
                    self.assertEqual(stored, "0")
                    self.assertNotEqual(unit, s)
                    self.logged("Bytes, erlaubt sind höchstens 65536 Bytes")
                    self.assertIn(") abgelehnt: %d Bytes, erlaubt" % size, self.service.log())
        self.assertLess(len(self.service.log()), 200 * 1024)  # no refused text went into the log

    def test_a_burst_does_not_hold_back_another_client(self):
        zentrale = self.token("api_zentrale")
        burst = [json.dumps({"Typ": "EM", "Art": "STATUS", "Rufname": "LIM 3", "Status": "3456"[i % 4], "Nr": i})
                 for i in range(400)]
        other = status("LIM 2", "3")

        async def body():
            a, b, watcher = await self.connect(zentrale), await self.connect(zentrale), await self.connect(zentrale)
            try:
                for ws in (a, b, watcher):
                    await asyncio.wait_for(ws.recv(), 10)
                for text in burst:
                    await a.send(text)
                await b.send(other)
                got = await self.texts_until(watcher, lambda t: t == other, timeout=120)
                # The rest of the burst still comes, in its order.
                rest = await self.texts_until(watcher, lambda t: t == burst[-1], timeout=120) \
                    if burst[-1] not in got else []
                return got, rest
            finally:
                for ws in (a, b, watcher):
                    await ws.close()
        got, rest = self.run_async(body())
        ahead = len(got) - 1
        # Worked off in turns, the other client's message passes all but
        # the few of the burst that were done before it came.
        self.assertLess(ahead, len(burst) // 2, "the other message came after %d of the burst" % ahead)
        self.assertEqual(got[:-1] + rest, burst)

    def test_accounts_that_lose_their_right_lose_their_connections(self):
        # user, the change, the close reason (None: stays open)
        cases = [
            ("ws_weg", "DELETE FROM BENUTZER WHERE BENUTZERNAME = 'ws_weg'", "Benutzer nicht mehr vorhanden"),
            ("ws_recht", "UPDATE BENUTZER SET API_USER = 0 WHERE BENUTZERNAME = 'ws_recht'",
             "Benutzer ohne Schnittstellenrecht"),
            ("ws_rolle", "UPDATE BENUTZER SET API_ORTSFELD = 'Suedheim' WHERE BENUTZERNAME = 'ws_rolle'",
             "Rolle des Benutzers geändert"),
            ("ws_bleibt", "UPDATE BENUTZER SET NAME = 'anders' WHERE BENUTZERNAME = 'ws_bleibt'", None),
            # The same account and the same role as the name columns compare them.
            ("WS_MÜLLER", "UPDATE BENUTZER SET NAME = 'anders' WHERE BENUTZERNAME = 'ws_Müller'", None),
            ("ws_rolle_gleich", "UPDATE BENUTZER SET API_ORTSFELD = 'NORDHEIM' WHERE BENUTZERNAME = 'ws_rolle_gleich'",
             None),
        ]
        tokens = {user: self.token(user) for user, _, _ in cases}

        async def body():
            open_ = {}
            for user, _, _ in cases:
                open_[user] = await self.connect(tokens[user])
                await asyncio.wait_for(open_[user].recv(), 10)
            for _, change, _ in cases:
                self.db.exec(change)
            start = time.monotonic()
            ended = {}
            for user, _, reason in cases:
                if reason is None:
                    continue
                try:
                    while True:
                        await asyncio.wait_for(open_[user].recv(), 70)
                except websockets.exceptions.ConnectionClosed as e:
                    ended[user] = (e.code, e.reason, time.monotonic() - start)
            # The one left open still receives the broadcasts.
            await asyncio.sleep(3)
            probe = status("LIM 2", "2")
            sender = await self.connect(self.token("api_zentrale"))
            await sender.send(probe)
            # Every connection left open still receives it.
            seen = {user: await self.texts_until(open_[user], lambda t: t == probe)
                    for user, _, reason in cases if reason is None}
            await sender.close()
            for ws in open_.values():
                await ws.close()
            return ended, seen
        ended, seen = self.run_async(body())
        for user, _, reason in cases:
            with self.subTest(user):
                if reason is None:
                    self.assertNotIn(user, ended)
                    self.assertEqual(seen[user][-1], status("LIM 2", "2"))
                    continue
                code, text, after = ended[user]
                self.assertEqual((code, text), (ACCOUNT_CLOSE, reason))
                self.assertLess(after, 70)
                self.assertRegex(self.service.log(), r"\[Websocket\] Verbindung \([0-9A-F-]{36}\) von Benutzer %s "
                                 r"geschlossen: %s" % (user, reason))


if __name__ == "__main__":
    unittest.main()
