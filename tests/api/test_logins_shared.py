"""The logins of the browser and of the interface's /jwt through the real
service on the demo database: one lockout for both roads (5 failed logins in
5 minutes on either road refuse the right password on both, and no token is
given), outside text in log lines cut to a bounded length, and the service's
URL token in no log line, with WebSocket handshakes needing it as every
other request."""

import asyncio
import json
import os
import re
import sys
import unittest

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import channelschema  # noqa: E402
import vekweb_run  # noqa: E402

LOCKED_PAGE = '<span class="tally alert mb-2">Zu viele fehlerhafte Login-Versuche.</span>'
LOCKED_LINE = " Anmeldung %s wegen zu vielen fehlerhaften Logins in den letzten 5 Minuten angelehnt."
URL_TOKEN = "Zutritt4711geheim"
ACTION = {"jwt": 'Schnittstelle "/jwt"', "browser": 'Funktion "ELW 1"', "password change": "Passwortänderung"}


def log_lines(service):
    return service.log().splitlines()


class SharedLockout(vekweb_run.ServiceTestCase):
    settings = [("API", "Aktiv", "1")]

    def setUp(self):
        self.db.exec("DELETE FROM USER_LOGINS")

    def jwt(self, user, password):
        return self.request("POST", "/jwt", body=json.dumps({"action": "login", "username": user,
                                                             "password": password}))

    def browser(self, user, password):
        return self.login(user, password, "ELW 1")

    def change_password(self, cookie, old):
        return self.request("POST", "/service.html", {"action": "changepasswort", "oldpasswort": old,
                                                      "newpasswort1": "vek", "newpasswort2": "vek"}, cookie)

    def test_five_wrong_on_either_road_lock_both(self):
        # the road of the wrong passwords; the user (einsatzleiter may use the
        # browser and /jwt, where it gets a token without the API claim)
        for road in ("jwt", "browser", "password change"):
            with self.subTest(road):
                self.db.exec("DELETE FROM USER_LOGINS")
                cookie = self.browser("einsatzleiter", "vek").cookie()
                self.db.exec("DELETE FROM USER_LOGINS")
                wrong = {"jwt": self.jwt, "browser": self.browser,
                         "password change": lambda user, password: self.change_password(cookie, password)}[road]
                for i in range(5):
                    a = wrong("Einsatzleiter" if i % 2 else "einsatzleiter", "falsch")
                    if road == "jwt":
                        self.assertEqual((a.status, a.body), (401, ""))
                    if road == "password change":
                        self.assertIn("Das angegebene Passwort ist nicht korrekt!", a.body)
                    self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM USER_LOGINS WHERE BENUTZERNAME ="
                                                    " 'einsatzleiter' AND AKTION LIKE 'Fehlerhafte Anmeldung%'"),
                                     str(i + 1))
                self.assertEqual(self.db.rows("SELECT DISTINCT MODUL, AKTION FROM USER_LOGINS"),
                                 [["VEKweb", "Fehlerhafte Anmeldung " + ACTION[road]]])
                token = self.jwt("einsatzleiter", "vek")
                self.assertEqual((token.status, token.body), (401, ""))
                page = self.browser("einsatzleiter", "vek")
                self.assertIn(LOCKED_PAGE, page.body)
                self.assertIsNone(page.cookie())
                self.assertIn(LOCKED_LINE % "einsatzleiter", self.service.log())
                self.assertIn("Zu viele fehlerhafte Login-Versuche.", self.change_password(cookie, "vek").body)
                # A locked try counts no further failure.
                self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM USER_LOGINS"), "5")
                # After 5 minutes both roads take the right password again.
                self.db.exec("UPDATE USER_LOGINS SET ADD_TIMESTAMP = NOW() - INTERVAL 301 SECOND")
                self.assertEqual(self.jwt("einsatzleiter", "vek").status, 200)
                self.assertEqual(self.browser("einsatzleiter", "vek").status, 302)

    def test_failed_jwt_login_row_and_other_modules(self):
        self.assertEqual(self.jwt("api_nordheim", "falsch").status, 401)
        self.assertEqual(self.db.rows("SELECT MODUL, BENUTZERNAME, AKTION FROM USER_LOGINS"),
                         [["VEKweb", "api_nordheim", 'Fehlerhafte Anmeldung Schnittstelle "/jwt"']])
        # Five failures of another module of the family: the password is not
        # checked (as for the browser), and the try is one more failure.
        self.db.exec("DELETE FROM USER_LOGINS")
        for _ in range(5):
            self.db.exec("INSERT INTO USER_LOGINS (MODUL, BENUTZERNAME, AKTION) VALUES "
                         "('VEKkonfig', 'api_nordheim', 'Fehlerhafte Anmeldung')")
        self.assertEqual(self.jwt("api_nordheim", "vek").status, 401)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM USER_LOGINS WHERE MODUL = 'VEKweb'"), "1")

    def test_lockout_counts_use_the_name_index(self):
        for table_query in (
                "SELECT COUNT(*) FROM USER_LOGINS WHERE BENUTZERNAME IN ('a','b') AND MODUL='VEKweb' AND AKTION"
                " LIKE 'Fehlerhafte Anmeldung%' AND ADD_TIMESTAMP>( ADDDATE(CURRENT_TIMESTAMP, INTERVAL -5 MINUTE))",
                "SELECT COUNT(ID) FROM USER_LOGINS WHERE BENUTZERNAME IN ('a','b') AND AKTION LIKE"
                " 'Fehlerhafte Anmeldung%' AND ADD_TIMESTAMP>( ADDDATE(CURRENT_TIMESTAMP, INTERVAL -5 MINUTE))"):
            with self.subTest(table_query):
                self.db.exec("INSERT INTO USER_LOGINS (MODUL, BENUTZERNAME, AKTION) SELECT 'VEKweb', CONCAT('u', seq),"
                             " 'Anmeldung Funktion' FROM seq_1_to_2000")
                self.db.exec("ANALYZE TABLE USER_LOGINS")
                plan = self.db.rows("EXPLAIN " + table_query)
                self.assertEqual(plan[0][5], "IX_USER_LOGINS_BENUTZERNAME", plan)  # the key column
                self.assertNotEqual(plan[0][3], "ALL", plan)
        # The statements the service runs are these (letter case of the column ignored by its collation).
        self.db.exec("INSERT INTO USER_LOGINS (MODUL, BENUTZERNAME, AKTION) VALUES "
                     "('VEKweb', 'ABSCHNITT', 'Fehlerhafte Anmeldung Funktion \"x\"')")
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM USER_LOGINS WHERE BENUTZERNAME IN ('abschnitt')"), "1")

    def test_outside_text_in_log_lines_is_cut(self):
        huge = "N" * (1024 * 1024 - 256)  # with the JSON around it just below the 1 MiB body limit
        before = len(self.service.log())
        cases = [  # road, request
            ("/jwt with a 1 MiB name", lambda: self.jwt(huge, "x")),
            ("/jwt with a long name holding line breaks", lambda: self.jwt("a\r\n" + huge, "x")),
            ("browser login with a 512 KiB name",
             lambda: self.request("POST", "/service.html", {"action": "anmelden", "benutzer": huge[:512 * 1024],
                                                            "passwort": "x", "funktion": "ELW 1"})),
            ("an unknown interface path of 60 KiB",
             lambda: self.get("/api/" + "p" * (60 * 1024), headers={"Authorization": "Bearer " + self.api_token()})),
        ]
        for name, call in cases:
            with self.subTest(name):
                call()
        # Lockout lines for the long name after five tries.
        for _ in range(6):
            self.jwt(huge, "x")
        grown = self.service.log()[before:]
        self.assertIn("Falscher Benutzername oder falsches Passwort bei Loginversuch von Benutzer: " + "N" * 200,
                      grown)
        self.assertIn("Ungültiger GET Request \"/api/" + "p" * 195 + "\"", grown)
        self.assertIn(LOCKED_LINE % ("N" * 200), grown)
        longest = max(len(line) for line in grown.splitlines())
        self.assertLess(longest, 600, "a log line of %d characters" % longest)
        self.assertLess(len(grown), 16 * 1024)

    def api_token(self):
        a = self.jwt("api_nordheim", "vek")
        self.assertEqual(a.status, 200)
        return a.body


class UrlToken(vekweb_run.ServiceTestCase):
    settings = [("API", "Aktiv", "1"), ("Token", "Token", URL_TOKEN)]

    def test_url_token_in_no_log_line(self):
        t = "/" + URL_TOKEN
        a = self.request("POST", t + "/jwt", body=json.dumps({"action": "login", "username": "api_nordheim",
                                                             "password": "vek"}))
        self.assertEqual(a.status, 200)
        bearer = {"Authorization": "Bearer " + a.body}
        foreign = {"Origin": "http://boese.example", "Sec-Fetch-Site": "cross-site"}
        cases = [  # name, request, its status
            ("unknown interface GET", lambda: self.get(t + "/api/unbekannt", headers=bearer), 405),
            ("unknown interface POST", lambda: self.request("POST", t + "/api/unbekannt", headers=bearer,
                                                            body=b"{}"), 405),
            ("interface POST of a foreign page with the cookie",
             lambda: self.request("POST", t + "/api/postlagekarte", body=b"<x/>",
                                  headers=dict(foreign, Cookie="VEKweb API - Access=" + a.body)), 403),
            ("browser action of a foreign page",
             lambda: self.request("POST", t + "/service.html", {"action": "anmelden", "benutzer": "x",
                                                               "passwort": "y", "funktion": "ELW 1"},
                                  headers=foreign), 403),
            ("the token in another letter case", lambda: self.get(t.upper() + "/api/unbekannt", headers=bearer), 200),
            ("unknown page", lambda: self.get(t + "/nirgends.html"), 200),
            ("without the token", lambda: self.get("/api/unbekannt", headers=bearer), 200),
        ]
        for name, call, code in cases:
            with self.subTest(name):
                self.assertEqual(call().status, code)
        log = self.service.log()
        self.assertIn('Ungültiger GET Request "/api/unbekannt"', log)
        self.assertIn('Ungültiger POST Request "/api/unbekannt"', log)
        self.assertIn("Anfrage von fremder Seite abgelehnt (http://boese.example): /api/postlagekarte", log)
        self.assertRegex(log, r"boese\.example.*/service\.html")
        self.assertNotIn(URL_TOKEN.lower(), log.lower())

    def test_websocket_handshake_needs_the_url_token(self):
        a = self.request("POST", "/%s/jwt" % URL_TOKEN, body=json.dumps({"action": "login",
                                                                        "username": "api_zentrale",
                                                                        "password": "vek"}))
        token = a.body

        async def status(path, bearer):
            headers = {"Authorization": "Bearer " + token} if bearer else {}
            try:
                ws = await websockets.connect("ws://127.0.0.1:%d%s" % (self.folder.port, path),
                                              extra_headers=headers, open_timeout=20, ping_interval=None)
            except websockets.exceptions.InvalidStatusCode as e:
                return e.status_code, None
            first = await channelschema.recv(ws, 40) if bearer else None
            await ws.close()
            return 101, first
        cases = [  # path, Bearer header, status
            ("/", True, 401),
            ("/?token=" + token, False, 401),
            ("/%s/" % URL_TOKEN, True, 101),
            ("/%s/?token=%s" % (URL_TOKEN, token), False, 101),
            ("/?token=%s&x=%s" % (token, URL_TOKEN), False, 401),  # in the query it does not count
        ]
        for path, bearer, code in cases:
            with self.subTest(path=path[:20], bearer=bearer):
                got, first = asyncio.run(asyncio.wait_for(status(path, bearer), 60))
                self.assertEqual(got, code)
                if got == 101 and bearer:
                    self.assertEqual(json.loads(first)["Typ"], "WELCOME")
        self.assertNotIn(URL_TOKEN.lower(), self.service.log().lower())


if __name__ == "__main__":
    unittest.main()
