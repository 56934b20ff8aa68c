"""The single sign-on through the real service: vekweb on a copy of the
default installation and a fresh demo database, with the stand-in token
program build/tests/jwt_standin (tests/peers) as jwt.exe of the run folder. The
session cookie, the start page, the session values (through a small page of
this test), USER_LOGINS and LF_FUNKTIONEN; the waiting rules (error line,
four lines, no output), the token as one argument and never in the log, no
program, and the cross-site check letting the sign-on through."""

import json
import os
import shutil
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

STANDIN = os.path.join(vekweb_run.BINARY_DIR, "tests", "jwt_standin")
COOKIE_RE = r"^VEKweb Session=[0-9a-f]{128}; HttpOnly; SameSite=Lax$"

USER25 = "ÄÖÜäö" + "b" * 20
FUNK30 = "Führungsgruppe Überörtlich 1234"[:30]
FUNK24 = FUNK30[:24]
ODD = "q\"uo'te mit Blanks ; $(touch %s) `id` & | > x"

TOKENS = {
    "t-plain": {"out": "benutzer=einsatzleiter\nfunktion=ELW 1\n"},
    "t-rolle": {"out": "benutzer=portal\r\nfunktion=ELW 1\r\nrolle=abschnitt\r\n"},
    "t-abteilung-ort": {"out": "benutzer=nordheim\nfunktion=Lagedienst\nrolle=aBTEILUNG Nord\nort=Nordheim\n"},
    "t-abteilung-funktion": {"out": "benutzer=suedheim\nfunktion=Abteilung Südheim\n"},
    "t-lang": {"out": "benutzer=%s\nfunktion=%s\n" % (USER25, FUNK30)},
    "t-gross": {"out": "Benutzer=einsatzleiter\nfunktion=ELW 1\n"},
    "t-fehler": {"out": "error=Signatur falsch\n", "after": 0.5,
                 "late": "benutzer=einsatzleiter\nfunktion=ELW 1\n", "hold": 30},
    "t-vier": {"out": "benutzer=portal\nfunktion=ELW 1\nnummer=1\nzeit=2\n", "after": 0.5,
               "late": "rolle=abschnitt\n", "hold": 30},
    "t-still": {"hold": 30},
}


class SingleSignOn(vekweb_run.ServiceTestCase):
    @classmethod
    def prepare(cls):
        folder = cls.folder.path
        shutil.copy(STANDIN, os.path.join(folder, "jwt.exe"))
        os.chmod(os.path.join(folder, "jwt.exe"), 0o755)
        cls.odd = ODD % os.path.join(folder, "pwned")
        table = dict(TOKENS)
        table[cls.odd] = TOKENS["t-plain"]
        with open(os.path.join(folder, "jwt_standin.json"), "w", encoding="utf-8") as f:
            json.dump(table, f)
        # A page showing the session values, in every role's section.
        with open(os.path.join(folder, "html", "ssowerte.htm"), "w", encoding="utf-8") as f:
            f.write("\ufeffB=[{BENUTZER}] F=[{FUNKTION}] L=[{USERLEVEL}]")
        path = os.path.join(folder, "showsite.dat")
        with open(path, encoding="utf-8-sig") as f:
            text = f.read()
        for section in ("default", "admin", "elw", "abschnitt", "abteilung"):
            text = text.replace("[%s]\n" % section, "[%s]\nssowerte=ssowerte.htm\n" % section)
        with open(path, "w", encoding="utf-8-sig") as f:
            f.write(text)
        cls.db.exec("INSERT INTO LF_FUNKTIONEN (FUNKTION, USERLEVEL, ALLGEMEIN, USERACTIVE) "
                    "VALUES ('%s', 'elw', 0, 0)" % FUNK24)

    def setUp(self):
        self.db.exec("DELETE FROM USER_LOGINS")
        self.db.exec("UPDATE LF_FUNKTIONEN SET USERACTIVE = 0, LAST_USER = NULL, LAST_ACTIVE = NULL")

    def tearDown(self):
        log = self.service.log()
        for token in list(TOKENS) + [self.odd]:
            self.assertNotIn(token, log)

    def sign_on(self, token, headers=None):
        started = time.monotonic()
        answer = self.get("/service.html?action=auth&auth=" + urllib.parse.quote(token, safe=""),
                          headers=headers)
        return answer, time.monotonic() - started

    def values(self, cookie):
        return self.get("/service.html?showsite=ssowerte", cookie).body.strip()

    def calls(self, token):
        with open(os.path.join(self.folder.path, "jwt_calls.jsonl"), encoding="utf-8") as f:
            return [c for c in map(json.loads, f) if c["argv"][1:] == [token]]

    def assert_child_gone(self, token):
        for call in self.calls(token):
            self.assertFalse(os.path.exists("/proc/%d" % call["pid"]), call)

    def test_signed_on_users(self):
        cases = [
            # token, user, function, level
            ("t-plain", "einsatzleiter", "ELW 1", "elw"),
            ("t-rolle", "portal", "ELW 1", "abschnitt"),
            ("t-abteilung-ort", "nordheim", "Lagedienst", "abteilung"),
            ("t-abteilung-funktion", "suedheim", "Abteilung Südheim", "abteilung"),
            ("t-lang", USER25[:20], FUNK24, "elw"),
            # four lines end the waiting: the late "rolle=" line is not read
            ("t-vier", "portal", "ELW 1", "elw"),
        ]
        for token, user, funktion, level in cases:
            with self.subTest(token=token):
                self.db.exec("DELETE FROM USER_LOGINS")
                a, _ = self.sign_on(token)
                self.assertEqual(a.status, 302, a.body[:300])
                self.assertEqual(a.header("Location"), "service.html?showsite=start")
                self.assertRegex(a.header("Set-Cookie"), COOKIE_RE)
                self.assertIn('<span class="nutzername" title="Benutzer">%s</span>' % user, a.body)
                self.assertEqual(self.values(a.cookie()), "B=[%s] F=[%s] L=[%s]" % (user, funktion, level))
                self.assertEqual(self.db.rows("SELECT MODUL, BENUTZERNAME, AKTION FROM USER_LOGINS"),
                                 [["VEKweb", user, 'Anmeldung Funktion "%s"' % funktion]])
                row = self.db.rows("SELECT USERACTIVE, LAST_USER, LAST_ACTIVE IS NOT NULL FROM LF_FUNKTIONEN "
                                   "WHERE FUNKTION = '%s'" % funktion)
                self.assertEqual(row, [["1", user, "1"]])
        self.assert_child_gone("t-vier")

    def test_department_sees_its_own_operations_only(self):
        # Operations 1 and 3 lie in Nordheim (a unit of Südheim serves 1),
        # operation 2 in Südheim.
        for token, own, other in (("t-abteilung-ort", 1, 2), ("t-abteilung-funktion", 2, 3)):
            with self.subTest(token=token):
                cookie = self.sign_on(token)[0].cookie()
                ask = "/data.json?data=einsatzverlauf&einsatznummer=%d"
                self.assertEqual(self.get(ask % own, cookie).status, 200)
                refused = self.get(ask % other, cookie)
                self.assertEqual((refused.status, refused.body), (403, ""))

    def test_refused_outputs_give_the_login_page(self):
        for token in ("t-gross", "t-fehler", "t-still", "t-unbekannt"):
            with self.subTest(token=token):
                a, elapsed = self.sign_on(token)
                self.assertEqual(a.status, 200)
                self.assertIsNone(a.cookie())
                self.assertIn('<span class="tally alert mb-2">Auth fehlgeschlagen.</span>', a.body)
                self.assertIn('id="anmeldeformular"', a.body)
                self.assertLess(elapsed, 10)  # hang guard: the program itself stays 30 s
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM USER_LOGINS"), "0")
        self.assertIn("Fehler bei JWT-Anmeldung: Signatur falsch", self.service.log())
        self.assert_child_gone("t-fehler")
        self.assert_child_gone("t-still")

    def test_silent_program_is_waited_for_then_ended(self):
        a, elapsed = self.sign_on("t-still")
        self.assertIn("Auth fehlgeschlagen.", a.body)
        self.assertGreaterEqual(elapsed, 0.8)
        self.assertLess(elapsed, 10)
        self.assert_child_gone("t-still")

    def test_token_is_one_argument_exactly_as_sent(self):
        a, _ = self.sign_on(self.odd)
        self.assertEqual(a.status, 302)
        [call] = self.calls(self.odd)
        self.assertEqual(len(call["argv"]), 2)
        self.assertEqual(os.path.realpath(call["argv"][0]), os.path.realpath(os.path.join(self.folder.path, "jwt.exe")))
        self.assertFalse(os.path.exists(os.path.join(self.folder.path, "pwned")))

    def test_without_program_or_when_it_cannot_start(self):
        program = os.path.join(self.folder.path, "jwt.exe")
        cases = [
            ("missing", lambda: os.rename(program, program + ".weg"), lambda: os.rename(program + ".weg", program),
             "Fehler bei JWT-AnmeldungAnwendung jwt.exe nicht vorhanden."),
            ("not executable", lambda: os.chmod(program, 0o644), lambda: os.chmod(program, 0o755),
             "Fehler bei JWT-AnmeldungAnwendung jwt.exe konnte nicht gestartet werden: "),
        ]
        for name, spoil, mend, line in cases:
            with self.subTest(name):
                spoil()
                try:
                    a, _ = self.sign_on("t-plain")
                finally:
                    mend()
                self.assertEqual((a.status, a.body), (200, ""))
                self.assertIsNone(a.cookie())
                self.assertIn(line, self.service.log())

    def test_cross_site_check_lets_the_sign_on_through(self):
        portal = {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "navigate",
                  "Referer": "https://portal.example/start"}
        a, _ = self.sign_on("t-plain", headers=portal)
        self.assertEqual(a.status, 302)
        self.assertRegex(a.header("Set-Cookie"), COOKIE_RE)
        # The check itself is on: another action from the portal is refused.
        self.assertEqual(self.get("/service.html?action=logout", a.cookie(), headers=portal).status, 403)


if __name__ == "__main__":
    unittest.main()
