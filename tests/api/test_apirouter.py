"""The token endpoint /jwt and the REST router /api of the real service on a
demo database, driven by http.client with tokens read by PyJWT: logins and
refreshes as a table, the router's refusals with their phrases (and their
raw bytes), the token carriers, paths, gates and log lines, the interface
description, the cross-site rule for cookie-carried writes, a restart
that ends every token, and the URL token in front of both roads."""

import json
import os
import re
import socket
import sys
import time
import unittest

import jwt

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

ACCESS = "VEKweb API - Access"
REFRESH = "VEKweb API - Refresh"
NO_RIGHT = "Der Nutzer hat keine Rechte um auf die API zuzugreifen"
INVALID = "Token ist ungültig"
ENDPOINT = "Der Befehl hat einen ungültigen Endpoint oder der Endpoint wurde vom Server deaktiviert."
FOREIGN = "Die Anfrage kam von einer fremden Seite und wurde nicht ausgeführt."
VEKAPI = ("[Senden]\r\nFotos=0\r\nEinsatzStatus=2\r\n[Allgemein]\r\nDokumentation=1\r\n"
          "[Debug]\r\nLevel=1\r\n")
SWITCHES = ["REinsatz", "REAbschl", "RRueck", "RVerlauf", "RMass", "RRess", "RScha", "RPat", "RAbschn",
            "REreignisse", "REMDisp", "REMStatus", "REMPos", "REMBesEa", "RLagekarte", "RFoto",
            "SEinsatz", "SEinsatzStatus", "SEAbschl", "SRueck", "SVerlauf", "SMass", "SRess", "SScha",
            "SPat", "SAbschn", "SEreignisse", "SEMDisp", "SEMStatus", "SEMPos", "SEMBesEa", "SLagekarte",
            "SFoto", "EinsatzAbschlussRes", "Doku", "DispoToRueck"]


def claims(token):
    """The claims in their order, read by PyJWT (the key is the service's own)."""
    return jwt.decode(token, options={"verify_signature": False})


def set_cookies(answer):
    """name -> (value, attributes) of every Set-Cookie of the answer."""
    out = {}
    for k, v in answer.headers:
        if k.lower() == "set-cookie":
            name, rest = v.split("=", 1)
            value, _, attributes = rest.partition(";")
            out[name] = (value, attributes.strip())
    return out


def raw_status_line(port, head):
    with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
        s.sendall(head.encode("latin-1"))
        data = b""
        while b"\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        return data.split(b"\r\n", 1)[0]


class Interface(vekweb_run.ServiceTestCase):
    settings = [("API", "Aktiv", "1")]

    @classmethod
    def prepare(cls):
        with open(os.path.join(cls.folder.path, "vekapi.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(VEKAPI)
        cls.db.exec("UPDATE BENUTZER SET API_ORTSFELD = '' WHERE BENUTZERNAME = 'api_zentrale'")

    # ---- helpers ----

    @classmethod
    def jwt_post(cls, body, cookie=None, method="POST", target="/jwt", headers=None):
        headers = dict(headers or {})
        if cookie is not None:
            headers["Cookie"] = cookie
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
        return cls.request(method, target, headers=headers, body=body)

    @classmethod
    def login(cls, user="api_nordheim", password="vek", target="/jwt"):
        a = cls.jwt_post({"action": "login", "username": user, "password": password}, target=target)
        assert a.status == 200, (a.status, a.body)
        return a

    @classmethod
    def api(cls, target, token=None, carrier="bearer", method="GET", headers=None, body=None):
        headers = dict(headers or {})
        if carrier == "cookie":
            headers["Cookie"] = "%s=%s" % (ACCESS, token)
        elif carrier == "jwt":
            headers["JWT"] = token
        elif carrier == "bearer":
            headers["Authorization"] = "Bearer %s" % token
        return cls.request(method, target, headers=headers, body=body)

    def log(self):
        return self.service.log()

    def wait_log(self, text, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in self.log():
                return True
            time.sleep(0.05)
        self.fail("log line missing: %s" % text)

    def assertRefused(self, answer, status, phrase=None):
        self.assertEqual(answer.status, status, answer.body)
        if phrase is not None:
            self.assertEqual(answer.reason, phrase)
        self.assertEqual(answer.raw, b"")
        self.assertEqual(answer.header("Content-Length"), "0")

    # ---- /jwt ----

    def test_login_table(self):
        doubled = "INSERT INTO BENUTZER (BENUTZERNAME, PASSWORT, API_USER) SELECT 'API_NORDHEIM', PASSWORT, 1 " \
                  "FROM BENUTZER WHERE BENUTZERNAME = 'api_nordheim'"
        cases = [  # name, body, status, claims of the token (None: no token), setup
            ("other letter case", {"action": "login", "username": "API_Nordheim", "password": "vek"}, 200,
             {"sub": "API_Nordheim", "Ort": "Nordheim", "API": True}, None),
            ("empty place", {"action": "login", "username": "api_zentrale", "password": "vek"}, 200,
             {"sub": "api_zentrale", "Ort": "*", "API": True}, None),
            ("no API right", {"action": "login", "username": "einsatzleiter", "password": "vek"}, 200,
             {"sub": "einsatzleiter"}, None),
            ("two rows", {"action": "login", "username": "api_nordheim", "password": "vek"}, 401, None, doubled),
            ("wrong password", {"action": "login", "username": "api_nordheim", "password": "Kennwort-Z9"}, 401, None,
             None),
            ("unknown user", {"action": "login", "username": "niemand", "password": "vek"}, 401, None, None),
            ("array", [], 400, None, None),
            ("no JSON", "action=login", 400, None, None),
            ("number as user", {"action": "login", "username": 5, "password": "vek"}, 400, None, None),
            ("no password", {"action": "login", "username": "api_nordheim"}, 400, None, None),
            ("action a number", {"action": 1}, 400, None, None),
            ("other action", {"action": "logout"}, 400, None, None),
        ]
        for name, body, status, want, setup in cases:
            with self.subTest(name):
                if setup:
                    self.db.exec(setup)
                try:
                    a = self.jwt_post(body)
                finally:
                    if setup:
                        self.db.exec("DELETE FROM BENUTZER WHERE BENUTZERNAME = 'API_NORDHEIM' COLLATE utf8mb4_bin")
                self.assertEqual(a.status, status, a.body)
                self.assertEqual(a.header("Cache-Control"), "no-store")
                if want is None:
                    self.assertEqual(a.raw, b"")
                    self.assertEqual(set_cookies(a), {})
                    continue
                self.assertEqual(a.header("Content-Type"), "text/plain; charset=UTF-8")
                token = a.body
                self.assertEqual(jwt.get_unverified_header(token), {"alg": "HS256", "typ": "JWT"})
                c = claims(token)
                keys = ["sub", "iat", "exp", "iss"] + [k for k in ("Ort", "API") if k in want]
                self.assertEqual(list(c), keys)
                for k, v in want.items():
                    self.assertEqual(c[k], v)
                self.assertEqual(c["iss"], "VEKweb API - Access")
                self.assertIn(c["exp"] - c["iat"], (1799, 1800))
                self.assertLessEqual(abs(c["iat"] - time.time()), 60)
                cookies = set_cookies(a)
                self.assertEqual(list(cookies), [REFRESH])
                self.assertEqual(cookies[REFRESH][1], "HttpOnly; Max-Age=1800; Path=/jwt")
                self.assertEqual(claims(cookies[REFRESH][0])["iss"], "VEKweb API - Refresh")
        self.wait_log("[ERROR] [JWT] Mehr als ein Benutzer mit dem Benutzernamen: api_nordheim")
        self.wait_log("[DEBUG] [JWT] Falscher Benutzername oder falsches Passwort bei Loginversuch von "
                      "Benutzer: niemand")
        self.wait_log("[DEBUG] [JWT] Request Body falsch strukturiert")
        self.assertNotIn("Kennwort-Z9", self.log())  # the password is never logged

    def test_lone_surrogate_is_malformed(self):
        # "\ude00" or "\ud800" without its pair is no character: the body is
        # malformed (400), and no login is tried with a name that is not UTF-8.
        for body in ('{"action":"login","username":"api_nordheim\\ude00","password":"vek"}',
                     '{"action":"login","username":"api\\ud800_nordheim","password":"vek"}'):
            with self.subTest(body):
                a = self.jwt_post(body)
                self.assertRefused(a, 400)

    def test_methods_and_empty_body(self):
        for method, body in (("GET", None), ("HEAD", None), ("POST", None), ("POST", "")):
            with self.subTest(method=method, body=body):
                self.assertRefused(self.jwt_post(body, method=method), 405)

    def test_refresh_table(self):
        first = self.login()
        refresh = set_cookies(first)[REFRESH][0]
        cases = [  # name, cookie header, status, setup, undo
            ("login's cookie", "%s=%s" % (REFRESH, refresh), 200, None, None),
            ("access token as cookie", "%s=%s" % (REFRESH, first.body), 401, None, None),
            ("junk", "%s=abc.def.ghi" % REFRESH, 401, None, None),
            ("no cookie", None, 401, None, None),
            ("access cookie only", "%s=%s" % (ACCESS, first.body), 401, None, None),
            ("user gone", "%s=%s" % (REFRESH, refresh), 401,
             "UPDATE BENUTZER SET BENUTZERNAME = 'fort' WHERE BENUTZERNAME = 'api_nordheim'",
             "UPDATE BENUTZER SET BENUTZERNAME = 'api_nordheim' WHERE BENUTZERNAME = 'fort'"),
            ("user doubled", "%s=%s" % (REFRESH, refresh), 401,
             "INSERT INTO BENUTZER (BENUTZERNAME, PASSWORT) VALUES ('Api_Nordheim', 'x')",
             "DELETE FROM BENUTZER WHERE BENUTZERNAME = 'Api_Nordheim' COLLATE utf8mb4_bin"),
            ("place changed", "%s=%s" % (REFRESH, refresh), 200,
             "UPDATE BENUTZER SET API_ORTSFELD = 'Südheim' WHERE BENUTZERNAME = 'api_nordheim'",
             "UPDATE BENUTZER SET API_ORTSFELD = 'Nordheim' WHERE BENUTZERNAME = 'api_nordheim'"),
        ]
        for name, cookie, status, setup, undo in cases:
            with self.subTest(name):
                if setup:
                    self.db.exec(setup)
                try:
                    a = self.jwt_post({"action": "refresh"}, cookie=cookie)
                finally:
                    if undo:
                        self.db.exec(undo)
                self.assertEqual(a.status, status, a.body)
                if status != 200:
                    self.assertEqual(a.raw, b"")
                    self.assertEqual(set_cookies(a), {})
                    continue
                cookies = set_cookies(a)
                self.assertEqual(sorted(cookies), [ACCESS, REFRESH])
                self.assertEqual(cookies[ACCESS][1], "HttpOnly; Max-Age=1800; Path=/")
                self.assertEqual(cookies[REFRESH][1], "HttpOnly; Max-Age=1800; Path=/jwt")
                self.assertEqual(cookies[ACCESS][0], a.body)
                c = claims(a.body)
                self.assertEqual(c["sub"], "api_nordheim")
                self.assertEqual(c["Ort"], "Südheim" if name == "place changed" else "Nordheim")
                self.assertIs(c["API"], True)
                self.assertEqual(self.api("/api/getapiversion", a.body, "cookie").body, "1.5.6")

    def test_restart_ends_every_token(self):
        token = self.login().body
        self.assertEqual(self.api("/api/getapiversion", token).status, 200)
        type(self).service.stop()
        type(self).service = vekweb_run.Vekweb(self.folder)
        self.assertRefused(self.api("/api/getapiversion", token), 401, INVALID)
        self.assertEqual(self.api("/api/getapiversion", self.login().body).status, 200)

    # ---- /api ----

    def test_router_table(self):
        token = self.login().body
        other = self.login("einsatzleiter").body  # verified, without "API"
        forged = jwt.encode({"sub": "api_nordheim", "iat": int(time.time()), "exp": int(time.time()) + 600,
                             "iss": "VEKweb API - Access", "Ort": "*", "API": True}, "falsch", algorithm="HS256")
        version = (200, None, b"1.5.6")
        cases = [  # name, target, token, carrier, method, headers, (status, phrase, body)
            ("no token", "/api/getapiversion", None, None, "GET", {}, (401, "Unauthorized", b"")),
            ("empty JWT header", "/api/getapiversion", "", "jwt", "GET", {}, (401, "Unauthorized", b"")),
            ("Bearer", "/api/getapiversion", token, "bearer", "GET", {}, version),
            ("JWT header", "/api/getapiversion", token, "jwt", "GET", {}, version),
            ("cookie", "/api/getapiversion", token, "cookie", "GET", {}, version),
            ("cookie beats header", "/api/getapiversion", "kaputt", "cookie", "GET", {"JWT": token},
             (401, INVALID, b"")),
            ("valid cookie, junk header", "/api/getapiversion", token, "cookie", "GET", {"JWT": "kaputt"},
             version),
            ("JWT header beats Bearer", "/api/getapiversion", token, "jwt", "GET",
             {"Authorization": "Bearer kaputt"}, version),
            ("forged signature with API", "/api/getapiversion", forged, "bearer", "GET", {}, (401, INVALID, b"")),
            ("no API right", "/api/getapiversion", other, "bearer", "GET", {}, (403, NO_RIGHT, b"")),
            ("junk", "/api/getapiversion", "kaputt", "bearer", "GET", {}, (401, INVALID, b"")),
            ("path case", "/api/GetAPIVersion", token, "bearer", "GET", {}, version),
            ("switched off", "/api/GetFotos", token, "bearer", "GET", {}, (405, ENDPOINT, b"")),
            ("unknown path", "/api/gibtsnicht", token, "bearer", "GET", {}, (405, ENDPOINT, b"")),
            ("longer path", "/api/getapiversion/x", token, "bearer", "GET", {}, (405, ENDPOINT, b"")),
            ("POST to a GET path", "/api/getapiversion", token, "bearer", "POST", {}, (405, ENDPOINT, b"")),
            ("GET to a POST path", "/api/posteinsaetze", token, "bearer", "GET", {}, (405, ENDPOINT, b"")),
            ("master data off", "/api/getstammdaten", token, "bearer", "GET", {},
             (405, "Der Stammdatenexport ist serverseitig deaktiviert.", b"")),
            ("HEAD", "/api/getapiversion", token, "bearer", "HEAD", {}, (200, None, b"")),
            ("a handler's own answer", "/api/getenrfromuuid", token, "bearer", "GET", {}, (200, "OK", b"")),
        ]
        for name, target, tok, carrier, method, headers, (status, phrase, body) in cases:
            with self.subTest(name):
                a = self.api(target, tok, carrier, method, headers)
                self.assertEqual(a.status, status, a.body)
                if phrase is not None:
                    self.assertEqual(a.reason, phrase)
                self.assertEqual(a.raw, body)
                if not body:
                    self.assertEqual(a.header("Content-Length"), "0")
        self.wait_log('[DEBUG] [API] Ungültiger GET Request "/api/GetFotos" von IP-Adresse: 127.0.0.1 '
                      '(Benutzer: api_nordheim)')
        self.wait_log('[DEBUG] [API] Ungültiger POST Request "/api/getapiversion" von IP-Adresse: 127.0.0.1 '
                      '(Benutzer: api_nordheim)')
        self.wait_log("[DEBUG] [API] Zugriff auf die API wurde verhindert, da der Benutzer keinen Zugriff auf "
                      "die API hat! (Benutzer: einsatzleiter)")
        self.wait_log("[DEBUG] [API] [Stammdatenexport] Zugriffsversuch, aber serverseitig deaktiviert")
        self.wait_log("[DEBUG] [API] Eingehende Get-Request!")  # Level 1
        self.assertNotIn(token, self.log())

    def test_every_spelling_of_an_interface_path(self):
        # Letter case, doubled "/", "." and ".." segments: the interface
        # answers, never the login page with 200 for a write that did not happen.
        token = self.login(target="/JWT").body
        self.assertEqual(claims(token)["sub"], "api_nordheim")
        self.assertEqual(claims(self.login(target="/./Jwt").body)["sub"], "api_nordheim")
        writes = ["/API/POSTEINSAETZE", "/Api/PostEinsaetze", "//api/posteinsaetze", "/./api/posteinsaetze",
                  "/x/../api/posteinsaetze", "/api//posteinsaetze", "/%41PI/posteinsaetze"]
        for i, target in enumerate(writes):
            with self.subTest(target):
                uid = "schreibweise-%d" % i
                a = self.api(target, token, method="POST", body=json.dumps(
                    [{"UNIQUE_ID": uid, "EINSATZART": "B", "STICHWORT": "B 1", "ORT": "Nordheim"}]))
                self.assertRefused(a, 200)
                self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSAETZE WHERE UNIQUE_ID = '%s'" % uid), "1")
        reads = [  # target, (status, body)
            ("/API/GETAPIVERSION", (200, b"1.5.6")),
            ("/./api/./getapiversion", (200, b"1.5.6")),
            ("//Api//GetApiVersion", (200, b"1.5.6")),
            ("/API/GIBTSNICHT", (405, b"")),
            ("/API/GETAPIVERSION/..", (405, b"")),  # "/API/" names no endpoint
        ]
        for target, (status, body) in reads:
            with self.subTest(target):
                a = self.api(target, token)
                self.assertEqual((a.status, a.raw), (status, body), a.body[:200])
        without = self.api("/API/POSTEINSAETZE", None, carrier=None, method="POST", body="[]")
        self.assertRefused(without, 401)
        # The pages keep their own rule: "api" further in is a page's path.
        page = self.request("GET", "/x/api/getapiversion")
        self.assertEqual(page.status, 200)
        self.assertIn("anmelden", page.body)

    def test_refusal_phrases_go_out_in_latin1(self):
        line = raw_status_line(self.folder.port, "GET /api/getapiversion HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                 "JWT: kaputt\r\n\r\n")
        self.assertEqual(line, b"HTTP/1.1 401 Token ist ung\xfcltig")

    def test_endpoints_and_version(self):
        token = self.login("api_zentrale").body
        a = self.api("/api/getendpoints", token)
        self.assertEqual(a.status, 200)
        self.assertEqual(a.header("Content-Type"), "application/json")
        off = {"SFoto", "Doku", "DispoToRueck"}
        on = {"SEinsatzStatus", "Doku"}
        want = ",".join('"%s":%d' % (k, -1 if (k in on or k not in off) else 0) for k in SWITCHES)
        self.assertEqual(a.raw, ("{%s}" % want).encode())
        self.assertEqual(len(json.loads(a.body)), 36)
        v = self.api("/api/getapiversion", token)
        self.assertEqual((v.raw, v.header("Content-Type")), (b"1.5.6", "text/plain; charset=utf-8"))

    def test_description_without_token(self):
        # The REST interface's and the channel's description.
        for target, name in (("/api/OpenAPI.json", "openapi.json"), ("/API/asyncapi.json", "asyncapi.json")):
            with self.subTest(target):
                a = self.request("GET", target)
                self.assertEqual(a.status, 200)
                self.assertEqual(a.header("Content-Type"), "application/json")
                self.assertEqual(a.header("Cache-Control"), "public, max-age=99600;")
                with open(os.path.join(vekweb_run.SOURCE_DIR, "install", "json", name), "rb") as f:
                    self.assertEqual(a.raw, f.read())
        # Nothing else of the folder json/ is served.
        self.assertEqual(self.request("GET", "/api/einsaetze_offen.sql").status, 401)

    def test_cross_site_writes(self):
        token = self.login().body
        body = json.dumps([{"EINSATZNUMMER": 1}])
        count = self.db.scalar("SELECT COUNT(*) FROM EINSAETZE")
        cases = [  # name, carrier, headers, refused
            ("cookie, cross-site", "cookie", {"Sec-Fetch-Site": "cross-site"}, True),
            ("cookie, foreign Origin", "cookie", {"Origin": "http://fremd.example"}, True),
            ("cookie, same origin", "cookie", {"Sec-Fetch-Site": "same-origin"}, False),
            ("Bearer, cross-site", "bearer", {"Sec-Fetch-Site": "cross-site"}, False),
            ("JWT header, foreign Origin", "jwt", {"Origin": "http://fremd.example"}, False),
        ]
        for name, carrier, headers, refused in cases:
            with self.subTest(name):
                headers = dict(headers, **{"Content-Type": "application/json"})
                a = self.api("/api/posteinsaetze", token, carrier, "POST", headers, body)
                if refused:
                    self.assertRefused(a, 403, FOREIGN)
                else:
                    self.assertEqual(a.status, 200)
        # A GET with the cookie from another site changes nothing and passes.
        self.assertEqual(self.api("/api/getapiversion", token, "cookie",
                                  headers={"Sec-Fetch-Site": "cross-site"}).status, 200)
        # The token endpoint itself is open to other sites.
        self.assertEqual(self.jwt_post({"action": "login", "username": "api_nordheim", "password": "vek"},
                                       headers={"Sec-Fetch-Site": "cross-site"}).status, 200)
        # Each admitted write made its operation, the refused ones none.
        admitted = len([c for c in cases if not c[3]])
        self.assertEqual(int(self.db.scalar("SELECT COUNT(*) FROM EINSAETZE")), int(count) + admitted)
        self.wait_log("Anfrage von fremder Seite abgelehnt (http://fremd.example): /api/posteinsaetze")


class InterfaceBehindURLToken(vekweb_run.ServiceTestCase):
    """[Token] Token set, Doku off, the master-data export on."""
    settings = [("API", "Aktiv", "1"), ("API", "StammDatenSync", "1"), ("Token", "Token", "geheim42")]

    def test_roads_behind_the_token(self):
        a = self.request("POST", "/geheim42/jwt", body=json.dumps(
            {"action": "login", "username": "api_nordheim", "password": "vek"}))
        self.assertEqual(a.status, 200, a.body)
        self.assertEqual(set_cookies(a)[REFRESH][1], "HttpOnly; Max-Age=1800; Path=/geheim42/jwt")
        token = a.body
        auth = {"Authorization": "Bearer " + token}
        cases = [  # target, method, status, body
            ("/geheim42/api/getapiversion", "GET", 200, b"1.5.6"),
            ("/geheim42api/GETAPIVERSION", "GET", 200, b"1.5.6"),
            ("/api/getapiversion", "GET", 200, None),  # the token's refusal page
            ("/jwt", "POST", 200, None),
            ("/geheim42/api/openapi.json", "GET", 405, b""),  # Doku off
            ("/geheim42/api/asyncapi.json", "GET", 405, b""),
            ("/geheim42/api/getstammdaten", "GET", 400, b""),  # the handler: no table given
        ]
        for target, method, status, body in cases:
            with self.subTest(target):
                r = self.request(method, target, headers=auth, body="{}" if method == "POST" else None)
                self.assertEqual(r.status, status, r.body)
                if body is not None:
                    self.assertEqual(r.raw, body)
                else:
                    self.assertIn("Kein Zutritt", r.body)
        refreshed = self.request("POST", "/geheim42/jwt", body='{"action":"refresh"}',
                                 headers={"Cookie": "%s=%s" % (REFRESH, set_cookies(a)[REFRESH][0])})
        self.assertEqual(refreshed.status, 200)


if __name__ == "__main__":
    unittest.main()
