"""The WebSocket channel's limits through the real service on the demo
database: the connections of one user beside the overall limit (with the
token in the URL as well as in the header), inbound messages above the size
limit, the bytes waiting per connection and per user (the main loop held up
by a row lock the test keeps), the rate of one user's messages, one
client's burst against another client's message, and the accounts behind
open connections, read again every few seconds here
(BenutzerPruefungSekunden), whose connections close once the user is gone,
has lost the interface right or changed role."""

import asyncio
import hashlib
import json
import os
import re
import subprocess
import sys
import time
import unittest

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import channelschema  # noqa: E402
import vekweb_run  # noqa: E402

LIMIT = 64 * 1024
ACCOUNT_CLOSE = 1008


def password_hash(user, password):
    """BENUTZER.PASSWORT with the installation's default prefix and suffix:
    the name lower-cased in ASCII, every other character one "?" per UTF-16
    unit."""
    name = "".join(c.lower() if c < "\x80" else "?" * (2 if ord(c) > 0xFFFF else 1) for c in user)
    return hashlib.md5(("V4!" + name + ":" + password + "*+7").encode()).hexdigest()


class RowLock:
    """A row locked by a transaction of its own until release(): a status
    of that unit holds the service's main loop up meanwhile."""

    def __init__(self, db, sql):
        s = db.server
        self.proc = subprocess.Popen(
            ["mariadb", "--protocol=TCP", "-h", s["host"], "-P", str(s["port"]), "-u", s["user"], "-N", "-B",
             "--unbuffered", db.name], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            env=dict(os.environ, MYSQL_PWD=s["password"]))
        self.proc.stdin.write("BEGIN;\n%s;\nSELECT 'GESPERRT';\n" % sql)
        self.proc.stdin.flush()
        while "GESPERRT" not in self.proc.stdout.readline():
            pass

    def release(self):
        self.proc.stdin.write("ROLLBACK;\n")
        self.proc.stdin.close()
        self.proc.wait(30)
        self.proc.stdout.close()


def status(call_sign, s, pad=0):
    """A unit status message with the members it is described with, padded
    by blanks before its closing brace to its size (a relay passes such a
    message on unchanged)."""
    text = json.dumps({"Typ": "EM", "Art": "STATUS", "Rufname": call_sign, "Status": s})
    return text[:-1] + " " * max(0, pad - len(text)) + "}"


class Channel(vekweb_run.ServiceTestCase):
    """The service with the interface on and the clients' helpers."""
    settings = [("API", "Aktiv", "1")]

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

    async def connect(self, token, url=False):
        if url:
            return await websockets.connect("ws://127.0.0.1:%d/?token=%s" % (self.folder.port, token),
                                            open_timeout=20, ping_interval=None, max_size=None)
        return await websockets.connect("ws://127.0.0.1:%d/" % self.folder.port, open_timeout=20,
                                        ping_interval=None, max_size=None,
                                        extra_headers={"Authorization": "Bearer " + token})

    async def refused(self, token, url=False):
        try:
            ws = await self.connect(token, url)
        except websockets.exceptions.InvalidStatusCode as e:
            return e.status_code
        await ws.close()
        return 101

    async def taken_again(self, token, url=False):
        """The status of a new connection once a slot was given back (the
        service notices the close a moment later: tried for up to 10 s)."""
        status = None
        for _ in range(100):
            status = await self.refused(token, url)
            if status == 101:
                break
            await asyncio.sleep(0.1)
        return status

    @staticmethod
    async def texts_until(ws, pred, timeout=30):
        """The texts the client receives (keep-alives left out) up to and
        including the first that pred accepts."""
        out = []
        end = time.monotonic() + timeout
        while not out or not pred(out[-1]):
            text = await channelschema.recv(ws, max(0.1, end - time.monotonic()))
            if text != "2":
                out.append(text)
        return out

    def logged(self, text, timeout=30):
        end = time.monotonic() + timeout
        while text not in self.service.log():
            self.assertLess(time.monotonic(), end, "not logged: " + text)
            time.sleep(0.1)

class Limits(Channel):

    @classmethod
    def prepare(cls):
        with open(os.path.join(cls.folder.path, "vekapi.ini"), "w", encoding="utf-8", newline="") as f:
            f.write("[Debug]\r\nLevel=0\r\n[Websocket]\r\nBenutzerPruefungSekunden=2\r\n"
                    "PufferJeVerbindung=262144\r\nPufferJeBenutzer=300000\r\n")
        for user, role in (("ws_weg", "Nordheim"), ("ws_recht", "Nordheim"), ("ws_rolle", "Nordheim"),
                           ("ws_bleibt", "Nordheim"), ("ws_rolle_gleich", "Nordheim")):
            cls.db.exec("INSERT INTO BENUTZER (BENUTZERNAME, PASSWORT, API_USER, API_ORTSFELD) VALUES "
                        "('%s', '%s', 1, '%s')" % (user, password_hash(user, "vek"), role))
        # An account whose name its user types in capitals (WS_MÜLLER).
        cls.db.exec("INSERT INTO BENUTZER (BENUTZERNAME, PASSWORT, API_USER, API_ORTSFELD) VALUES "
                    "('ws_Müller', '%s', 1, 'Nordheim')" % password_hash("ws_Müller", "vek"))
        cls.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES ('LIM 1', '2'), ('LIM 2', '2'), ('LIM 3', '2'),"
                    " ('LIM 4', '2'), ('LIM 5', '2')")
        cls.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES " +
                    ",".join("('LIM B%d', '2')" % i for i in range(400)))

    def test_33rd_connection_of_a_user_refused_others_admitted(self):
        nordheim, zentrale = self.token("api_nordheim"), self.token("api_zentrale")

        async def body():
            held = [await self.connect(nordheim) for _ in range(32)]
            try:
                over = await self.refused(nordheim)
                other = await self.connect(zentrale)
                welcome = await channelschema.recv(other, 10)
                await other.close()
                # A slot given back is taken again.
                await held.pop().close()
                again = await self.taken_again(nordheim)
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

    def test_connections_with_the_token_in_the_url_count_as_its_user(self):
        nordheim, zentrale = self.token("api_nordheim"), self.token("api_zentrale")

        async def body():
            held = [await self.connect(nordheim, url=True) for _ in range(31)]
            held.append(await self.connect(nordheim))
            try:
                over = [await self.refused(nordheim, url=True), await self.refused(nordheim)]
                other = await self.refused(zentrale, url=True)
                # A slot given back by a URL connection is taken again.
                await held.pop(0).close()
                again = await self.taken_again(nordheim, url=True)
                return over, other, again
            finally:
                for ws in held:
                    await ws.close()
        over, other, again = self.run_async(body())
        self.assertEqual(over, [503, 503])
        self.assertEqual((other, again), (101, 101))
        self.assertIn("[Websocket] Verbindung von Benutzer api_nordheim abgelehnt: mehr als 32 Verbindungen",
                      self.service.log())

    def test_bytes_waiting_beyond_the_budgets_close_the_connection(self):
        zentrale, nordheim = self.token("api_zentrale"), self.token("api_nordheim")
        self.db.exec("UPDATE EINSATZMITTEL SET STATUS = '2' WHERE RUFNAME IN ('LIM 4', 'LIM 5')")
        # 59,000 bytes each: four and the message held up fit both budgets.
        big = [status("LIM 5", "34"[i % 2], 59000) for i in range(6)]
        cases = [  # name, texts per connection (one after the other), closed (index), reason, taken
            ("the connection's bytes", [big[:5]], 0, "262144 Bytes der Verbindung", 4),
            ("the user's bytes", [big[:4], big[:2]], 1, "300000 Bytes des Benutzers", 5),
        ]

        async def body(texts, closed, taken):
            conns = [await self.connect(zentrale) for _ in texts]
            watcher = await self.connect(nordheim)
            for ws in conns + [watcher]:
                await channelschema.recv(ws, 10)
            lock = RowLock(self.db, "SELECT * FROM EINSATZMITTEL WHERE RUFNAME = 'LIM 4' FOR UPDATE")
            try:
                await conns[0].send(status("LIM 4", "3"))  # held up by the lock
                for ws, batch in zip(conns, texts):
                    for text in batch:
                        await ws.send(text)
                    await asyncio.sleep(1)
            finally:
                lock.release()
            try:
                while True:
                    await channelschema.recv(conns[closed], 60)
            except websockets.exceptions.ConnectionClosed as e:
                ended = (e.code, e.reason)
            # What was taken is passed on; the others stay open (the marker
            # goes through the first of them).
            seen = 0
            while seen < taken:
                seen += '"LIM 5"' in await channelschema.recv(watcher, 60)
            marker = status("LIM 2", "3")
            others = [ws for i, ws in enumerate(conns) if i != closed]
            sender = others[0] if others else await self.connect(zentrale)
            await sender.send(marker)
            rest = await self.texts_until(watcher, lambda t: t == marker, timeout=60)
            for ws in conns + [watcher, sender]:
                await ws.close()
            return ended, rest
        for name, texts, closed, reason, taken in cases:
            with self.subTest(name):
                before = self.db.scalar("SELECT COUNT(*) FROM HISTORY WHERE RUFNAME = 'LIM 5'")
                ended, rest = self.run_async(body(texts, closed, taken))
                self.assertEqual(ended, (ACCOUNT_CLOSE, "Zu viele Nachrichten warten auf ihre Verarbeitung"))
                self.assertEqual(int(self.db.scalar("SELECT COUNT(*) FROM HISTORY WHERE RUFNAME = 'LIM 5'")) -
                                 int(before), taken)
                # What came after the close was not taken: nothing more passed on.
                self.assertEqual([t for t in rest if '"LIM 5"' in t], [])
                self.assertEqual(len(re.findall(r"\[Websocket\] Verbindung \([0-9A-F-]{36}\) von Benutzer "
                                                r"api_zentrale geschlossen: mehr als %s warten" % reason,
                                                self.service.log())), 1)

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
                    await channelschema.recv(ws, 10)  # the welcome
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
                    self.assertEqual(got[:-1], [text])  # only its own members: passed on as sent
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
        burst = [json.dumps({"Typ": "EM", "Art": "STATUS", "Rufname": "LIM B%d" % i, "Status": "3456"[i % 4]})
                 for i in range(400)]
        other = status("LIM 2", "3")

        async def body():
            a, b, watcher = await self.connect(zentrale), await self.connect(zentrale), await self.connect(zentrale)
            try:
                for ws in (a, b, watcher):
                    await channelschema.recv(ws, 10)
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
        kinds = ("Bearer", "URL")  # the token in the header, in the URL

        async def body():
            open_ = {}
            for user, _, _ in cases:
                for kind in kinds:
                    open_[user, kind] = await self.connect(tokens[user], url=kind == "URL")
                await channelschema.recv(open_[user, "Bearer"], 10)  # the welcome
            for _, change, _ in cases:
                self.db.exec(change)
            start = time.monotonic()
            ended = {}
            for user, _, reason in cases:
                if reason is None:
                    continue
                for kind in kinds:
                    try:
                        while True:
                            await channelschema.recv(open_[user, kind], 70)
                    except websockets.exceptions.ConnectionClosed as e:
                        ended[user, kind] = (e.code, e.reason, time.monotonic() - start)
            # The ones left open still receive the broadcasts.
            await asyncio.sleep(3)
            probe = status("LIM 2", "2")
            sender = await self.connect(self.token("api_zentrale"))
            await sender.send(probe)
            # Every connection left open still receives it.
            seen = {(user, kind): (await self.texts_until(open_[user, kind], lambda t: t == probe))[-1]
                    for user, _, reason in cases if reason is None for kind in kinds}
            await sender.close()
            for ws in open_.values():
                await ws.close()
            return ended, seen
        ended, seen = self.run_async(body())
        for user, _, reason in cases:
            for kind in kinds:
                with self.subTest(user=user, kind=kind):
                    if reason is None:
                        self.assertNotIn((user, kind), ended)
                        self.assertEqual(seen[user, kind], status("LIM 2", "2"))
                        continue
                    code, text, after = ended[user, kind]
                    self.assertEqual((code, text), (ACCOUNT_CLOSE, reason))
                    self.assertLess(after, 70)
            if reason:
                self.assertEqual(len(re.findall(r"\[Websocket\] Verbindung \([0-9A-F-]{36}\) von Benutzer %s "
                                                r"geschlossen: %s" % (user, reason), self.service.log())), 2)


class Rate(Channel):
    """The messages of one user taken at 5 a second, 10 at once after a rest."""

    @classmethod
    def prepare(cls):
        with open(os.path.join(cls.folder.path, "vekapi.ini"), "w", encoding="utf-8", newline="") as f:
            f.write("[Debug]\r\nLevel=0\r\n[Websocket]\r\nNachrichtenJeSekunde=5\r\nNachrichtenStoss=10\r\n")
        cls.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, STANDORT) VALUES ('RATE 1', '2', ''),"
                    " ('RATE 2', '2', 'Nordheim')")

    def test_messages_beyond_the_rate_refused_and_logged_once_a_second(self):
        zentrale, nordheim = self.token("api_zentrale"), self.token("api_nordheim")
        texts = [status("RATE 1", "34"[i % 2]) for i in range(200)]

        async def body():
            a, b = await self.connect(zentrale), await self.connect(zentrale)  # one user, two connections
            watcher = await self.connect(nordheim)
            for ws in (a, b, watcher):
                await channelschema.recv(ws, 10)
            start = time.monotonic()
            for i, text in enumerate(texts):
                await (a if i % 2 else b).send(text)
            elapsed = time.monotonic() - start
            # Another user is not held back.
            other = status("RATE 2", "3")
            sender = await self.connect(nordheim)
            await sender.send(other)
            got = await self.texts_until(watcher, lambda t: t == other, timeout=60)
            # After a rest the user is taken again.
            await asyncio.sleep(2.5)
            again = status("RATE 2", "4")
            await a.send(again)
            got += await self.texts_until(watcher, lambda t: t == again, timeout=60)
            for ws in (a, b, watcher, sender):
                await ws.close()
            return elapsed, got
        elapsed, got = self.run_async(body())
        taken = len([t for t in got if '"RATE 1"' in t])
        self.assertGreaterEqual(taken, 10)
        self.assertLessEqual(taken, 10 + 5 * elapsed + 1)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM HISTORY WHERE RUFNAME = 'RATE 1'"), str(taken))
        lines = re.findall(r"\[ERROR\] \[Websocket\] Nachricht der Verbindung \([0-9A-F-]{36}\) von Benutzer "
                           r"api_zentrale abgelehnt: mehr als 5 Nachrichten je Sekunde \((\d+) abgelehnt",
                           self.service.log())
        self.assertGreaterEqual(len(lines), 1)
        self.assertLessEqual(len(lines), elapsed + 2)
        self.assertLessEqual(sum(int(n) for n in lines), len(texts) - taken)
        self.assertEqual(got[-1], status("RATE 2", "4"))


if __name__ == "__main__":
    unittest.main()
