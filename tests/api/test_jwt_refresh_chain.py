"""The refresh of /jwt through the real service on a demo database: a chain
of refreshes keeps the time of its login, a password changed with
"changepasswort" or reset in the database ends the chain of every earlier
login (401 until a new login), a cookie whose claims or signature were
touched is refused, and a chain older than [Token] AnmeldungGueltigSekunden
of vekapi.ini is refused although each of its tokens is still valid."""

import base64
import json
import os
import sys
import time
import unittest

import jwt

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

ACCESS = "VEKweb API - Access"
REFRESH = "VEKweb API - Refresh"


def set_cookies(answer):
    out = {}
    for k, v in answer.headers:
        if k.lower() == "set-cookie":
            name, rest = v.split("=", 1)
            out[name] = rest.partition(";")[0]
    return out


def claims(token):
    return jwt.decode(token, options={"verify_signature": False})


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def with_claims(token, **changes):
    """The token with its payload changed and its old signature kept."""
    h, _, s = token.split(".")
    payload = claims(token)
    payload.update(changes)
    return ".".join([h, b64(json.dumps(payload, separators=(",", ":")).encode()), s])


class ChainTestCase(vekweb_run.ServiceTestCase):
    settings = [("API", "Aktiv", "1")]
    vekapi = ""

    @classmethod
    def prepare(cls):
        with open(os.path.join(cls.folder.path, "vekapi.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(cls.vekapi)

    def setUp(self):
        self.db.exec("DELETE FROM USER_LOGINS")

    def jwt_login(self, user, password="vek"):
        a = self.request("POST", "/jwt", body=json.dumps({"action": "login", "username": user,
                                                         "password": password}))
        self.assertEqual(a.status, 200, a.body)
        return set_cookies(a)[REFRESH]

    def refresh(self, cookie):
        return self.request("POST", "/jwt", headers={"Cookie": "%s=%s" % (REFRESH, cookie)},
                            body=json.dumps({"action": "refresh"}))

    def assertRefused(self, answer):
        self.assertEqual((answer.status, answer.raw), (401, b""))
        self.assertEqual(set_cookies(answer), {})

    def assertRefreshed(self, answer):
        """The new refresh cookie of an accepted refresh."""
        self.assertEqual(answer.status, 200, answer.body)
        cookies = set_cookies(answer)
        self.assertEqual(sorted(cookies), [ACCESS, REFRESH])
        return cookies[REFRESH]


class PasswordEndsTheChain(ChainTestCase):
    def test_refreshes_keep_the_login_time(self):
        first = self.jwt_login("api_nordheim")
        login_time = claims(first)["auth_time"]
        self.assertLessEqual(abs(login_time - time.time()), 60)
        stored = self.db.scalar("SELECT PASSWORT FROM BENUTZER WHERE BENUTZERNAME = 'api_nordheim'")
        self.assertNotIn(stored, json.dumps(claims(first)))  # the hash never stands in a token
        cookie = first
        for _ in range(3):
            answer = self.refresh(cookie)
            cookie = self.assertRefreshed(answer)
            self.assertEqual(claims(cookie)["auth_time"], login_time)
            self.assertEqual(claims(cookie)["iss"], REFRESH)
            self.assertEqual(self.request("GET", "/api/getapiversion",
                                          headers={"Authorization": "Bearer " + answer.body}).body, "1.5.6")
        # every cookie of the chain is still good while it lives
        self.assertRefreshed(self.refresh(first))

    def test_password_change_ends_earlier_chains(self):
        old = self.jwt_login("einsatzleiter")
        session = self.login("einsatzleiter", "vek", "ELW 1").cookie()
        self.assertIsNotNone(session)
        self.assertRefreshed(self.refresh(old))

        def change(before, after):
            a = self.request("POST", "/service.html", {"action": "changepasswort", "oldpasswort": before,
                                                       "newpasswort1": after, "newpasswort2": after}, session)
            self.assertEqual(a.body, "OK")

        change("vek", "Neu-Kennwort-7")
        try:
            self.assertRefused(self.refresh(old))
            self.assertRefused(self.refresh(old))  # and stays so
            new = self.jwt_login("einsatzleiter", "Neu-Kennwort-7")
            self.assertRefreshed(self.refresh(new))
        finally:
            change("Neu-Kennwort-7", "vek")
        self.assertRefused(self.refresh(new))
        self.assertRefreshed(self.refresh(self.jwt_login("einsatzleiter")))

    def test_password_reset_in_the_database(self):
        cookie = self.jwt_login("api_zentrale")
        stored = self.db.scalar("SELECT PASSWORT FROM BENUTZER WHERE BENUTZERNAME = 'api_zentrale'")
        self.db.exec("UPDATE BENUTZER SET PASSWORT = '%s' WHERE BENUTZERNAME = 'api_zentrale'" % ("0" * 32))
        try:
            self.assertRefused(self.refresh(cookie))
        finally:
            self.db.exec("UPDATE BENUTZER SET PASSWORT = '%s' WHERE BENUTZERNAME = 'api_zentrale'" % stored)
        # other users' chains are untouched by it
        self.assertRefreshed(self.refresh(self.jwt_login("api_nordheim")))

    def test_touched_cookies_are_refused(self):
        good = self.jwt_login("api_nordheim")
        c = claims(good)
        h, p, s = good.split(".")
        cases = [
            ("later login time", with_claims(good, auth_time=c["auth_time"] + 3600)),
            ("other fingerprint", with_claims(good, pwf="A" * len(c["pwf"]))),
            ("no login time", ".".join([h, b64(json.dumps({k: v for k, v in c.items() if k != "auth_time"},
                                                          separators=(",", ":")).encode()), s])),
            ("signature changed", ".".join([h, p, ("B" if s[0] != "B" else "C") + s[1:]])),
            ("signature cut", ".".join([h, p, s[:-2]])),
        ]
        for name, cookie in cases:
            with self.subTest(name):
                self.assertRefused(self.refresh(cookie))
        self.assertRefreshed(self.refresh(good))


class ChainOlderThanTheSetting(ChainTestCase):
    SECONDS = 6
    vekapi = "[Token]\r\nAnmeldungGueltigSekunden=%d\r\n" % SECONDS

    def test_chain_ends_after_the_setting(self):
        began = time.monotonic()
        cookie = self.jwt_login("api_nordheim")
        answer = self.refresh(cookie)
        if time.monotonic() - began < self.SECONDS:  # else the machine was too slow to tell
            cookie = self.assertRefreshed(answer)
        time.sleep(max(0.0, self.SECONDS + 1.5 - (time.monotonic() - began)))
        # the token itself is valid for 30 minutes, its chain is not
        self.assertGreater(claims(cookie)["exp"], time.time() + 60)
        self.assertRefused(self.refresh(cookie))
        # a new login starts a new chain
        self.assertRefreshed(self.refresh(self.jwt_login("api_nordheim")))


if __name__ == "__main__":
    unittest.main()
