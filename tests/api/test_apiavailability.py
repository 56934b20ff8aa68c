"""The interface when it cannot serve, through the real service on a demo
database: switched off ([API] Aktiv 0 or a word) every /api path, /jwt and
the channel's handshake are refused 503 "Die Schnittstelle ist nicht
aktiv." without content (never the login page, never a token) and the start
says so once; the database gone during a /jwt login answers 503 "Die
Datenbank ist zur Zeit nicht erreichbar." (not 401), with the log line; a
start without the database finishes the interface (triggers, options,
master-data export) once the database is back."""

import json
import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402
from lineprocess import LineProcess  # noqa: E402
from vekweb_run import RunFolder, ServiceTestCase, TestDatabase, Vekweb, http_request  # noqa: E402

OFF = "Die Schnittstelle ist nicht aktiv."
NO_DATABASE = "Die Datenbank ist zur Zeit nicht erreichbar."
LOGIN = json.dumps({"action": "login", "username": "api_nordheim", "password": "vek"})
RELAY = os.path.join(os.path.dirname(__file__), "..", "support", "tcprelay.py")


def upgrade_status(port, extra=""):
    """Status line and body of a WebSocket handshake answered by the service."""
    with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
        s.sendall(("GET /?token=abc HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n%s\r\n" % extra).encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    return head.split(b"\r\n")[0].decode("latin-1"), body


def relay(listen=0):
    """The test server behind a relay (stopped: the database is gone)."""
    server = vekweb_run.server_settings()
    argv = [sys.executable, RELAY, server["host"], server["port"]] + ([str(listen)] if listen else [])
    process = LineProcess(argv)
    port = int(process.wait_line(lambda l: l.startswith("PORT ")).split()[1])
    return process, port


class InterfaceOff(unittest.TestCase):
    """Off as 0 and as a word (which reads as off)."""

    def test_refused_everywhere_and_said_at_start(self):
        db = TestDatabase(demo=True)
        try:
            for value in ("0", "ja"):
                with self.subTest(aktiv=value):
                    self.check(db, value)
        finally:
            db.drop()

    def check(self, db, value):
        folder = RunFolder(db, [("API", "Aktiv", value)])
        try:
            service = Vekweb(folder)
            try:
                port = folder.port
                bearer = {"Authorization": "Bearer abc.def.ghi"}
                cases = [  # method, target, headers, body
                    ("GET", "/api/geteinsaetze", bearer, None),
                    ("POST", "/api/postrueckmeldungen", bearer, b"[]"),
                    ("GET", "/api/openapi.json", {}, None),
                    ("GET", "/api/gibtsnicht.png", {}, None),
                    ("POST", "/jwt", {}, LOGIN.encode()),
                    ("GET", "/jwt", {}, None),
                    # Every spelling of an interface path.
                    ("POST", "/API/POSTEINSAETZE", bearer, b"[]"),
                    ("POST", "/Api/PostEinsaetze", bearer, b"[]"),
                    ("POST", "/./api/posteinsaetze", bearer, b"[]"),
                    ("GET", "//api/geteinsaetze", bearer, None),
                    ("POST", "/JWT", {}, LOGIN.encode()),
                    ("POST", "/./Jwt", {}, LOGIN.encode()),
                ]
                for method, target, headers, body in cases:
                    with self.subTest(target=target, method=method):
                        a = http_request(port, method, target, headers=headers, body=body)
                        self.assertEqual((a.status, a.reason), (503, OFF), a.body[:200])
                        self.assertEqual(a.raw, b"")
                        self.assertIsNone(a.header("Set-Cookie"))
                for extra in ("Authorization: Bearer abc.def.ghi\r\n", ""):
                    with self.subTest(handshake=extra):
                        line, body = upgrade_status(port, extra)
                        self.assertEqual(line, "HTTP/1.1 503 " + OFF)
                        self.assertEqual(body, b"")
                # The browser road is the same as ever.
                self.assertIn("anmelden", http_request(port, "GET", "/").body)
            finally:
                service.stop()
            log = service.log()
            self.assertEqual(log.count("API ist nicht aktiv: /api, /jwt und der WebSocket-Kanal werden "
                                       "abgelehnt."), 1, log)
            self.assertIn("[DEBUG] [Websocket] API ist nicht aktiviert", log)
            self.assertNotIn("API ist aktiv\r", log)
        finally:
            folder.remove()


class LoginWithoutDatabase(ServiceTestCase):
    """The database behind a relay, which is stopped after a first login."""
    settings = [("API", "Aktiv", "1"), ("Database", "Timeout", "5")]

    @classmethod
    def prepare(cls):
        cls.relay, port = relay()
        path = os.path.join(cls.folder.path, "vekweb.ini")
        with open(path, encoding="utf-8-sig") as f:
            text = vekweb_run.set_ini(f.read(), "Database", "Port", str(port))
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if cls.relay.proc.poll() is None:
            cls.relay.stop()

    def test_login_answers_503_while_the_database_is_away(self):
        wrong = json.dumps({"action": "login", "username": "api_nordheim", "password": "Kennwort-7f3e"})
        first = self.request("POST", "/jwt", body=LOGIN)
        self.assertEqual(first.status, 200)
        refresh = {"Cookie": first.header("Set-Cookie").split(";")[0]}
        self.assertTrue(refresh["Cookie"].startswith("VEKweb API - Refresh="), refresh)
        self.assertEqual(self.request("POST", "/jwt", body=wrong).status, 401)
        self.relay.stop()
        # The password is not judged: both logins meet the database's failure, as the refresh does.
        for body, headers in ((LOGIN, {}), (wrong, {}), (json.dumps({"action": "refresh"}), refresh)):
            with self.subTest(body=body):
                a = self.request("POST", "/jwt", body=body, headers=headers)
                self.assertEqual((a.status, a.reason), (503, NO_DATABASE))
                self.assertEqual(a.raw, b"")
                self.assertIsNone(a.header("Set-Cookie"))
        log = self.service.log()
        self.assertIn("[ERROR] [JWT] Fehler bei der SQL Abfrage zur Benutzerüberprüfung.", log)
        self.assertNotIn("Kennwort-7f3e", log)


class StartWithoutDatabase(unittest.TestCase):
    """The service starts while nothing listens on the database's port; a
    relay opens that port later."""

    def test_interface_heals_once_the_database_is_back(self):
        db = TestDatabase(demo=True)
        folder = service = process = None
        try:
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                dead = s.getsockname()[1]
            folder = RunFolder(db, [("API", "Aktiv", "1"), ("API", "StammDatenSync", "1"),
                                    ("Database", "Port", str(dead)), ("Database", "Timeout", "5")])
            # A regional format the start would have to report in the database
            # ends a start without it: the German one.
            locale = os.environ.get("LC_ALL")
            os.environ["LC_ALL"] = "de_DE.UTF-8"
            try:
                service = Vekweb(folder)
            finally:
                if locale is None:
                    del os.environ["LC_ALL"]
                else:
                    os.environ["LC_ALL"] = locale
            self.assertIn("[ERROR] [initAPI] ", service.log())
            self.assertEqual(self.triggers(db), [])
            process, _ = relay(dead)
            end = time.monotonic() + 60
            while "[initAPI] Datenbank erreichbar" not in service.log():
                self.assertLess(time.monotonic(), end, service.log())
                time.sleep(0.2)
            self.assertEqual(service.log().count("[initAPI] Datenbank erreichbar: Trigger, Optionen und "
                                                 "Keep-Alive der API sind eingerichtet."), 1)
            self.assertEqual(self.triggers(db), ["EINSAETZE_FREIGABE_EM", "EINSAETZE_FREIGABE_INSERT",
                                                 "EINSAETZE_FREIGABE_UPDATE"])
            self.assertEqual(db.rows("SELECT WERT FROM OPTIONEN WHERE NAME = 'WEB_API_KARTE_REC'"), [["1"]])
            login = http_request(folder.port, "POST", "/jwt", body=LOGIN.encode())
            self.assertEqual(login.status, 200)
            auth = {"Authorization": "Bearer " + login.body}
            tables = http_request(folder.port, "GET", "/api/getstammdaten?tabelle=all", headers=auth)
            self.assertEqual(tables.status, 200, tables.body)
            self.assertEqual(json.loads(tables.body), {"Stammdaten": ["stichworte", "einsatzmittel", "strassen"]})
            words = http_request(folder.port, "GET", "/api/getstammdaten?tabelle=stichworte", headers=auth)
            self.assertEqual(words.status, 200, words.body)
            self.assertTrue(words.body.startswith("ID,einsatzart,stichwort,"), words.body[:200])
            self.assertGreater(words.body.count(";"), 0)
        finally:
            if service:
                service.stop()
            if process:
                process.stop()
            if folder:
                folder.remove()
            db.drop()

    @staticmethod
    def triggers(db):
        return [r[0] for r in db.rows("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS "
                                      "WHERE TRIGGER_SCHEMA = DATABASE() ORDER BY TRIGGER_NAME")]


if __name__ == "__main__":
    unittest.main()
