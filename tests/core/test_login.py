"""The login through the real program: vekweb on a copy of the default
installation and a fresh demo database, requests over real sockets through
its dispatcher. Right and wrong password, wrong function, the failed-login
limit and its end, the collection-point login, the IP check on and off,
logout, the password change with its rule, the export road."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402


def alert(text):
    return '<span class="tally alert mb-2">%s</span>' % text


class Service(vekweb_run.ServiceTestCase):
    def setUp(self):
        self.db.exec("DELETE FROM USER_LOGINS")


class LoginTable(Service):
    options = {"REGEX_PASSWORD": "^(?=.*[0-9]).{8,}$"}

    def test_right_password_then_pages_of_the_role(self):
        a = self.login("einsatzleiter", "vek", "ELW 1")
        self.assertEqual(a.status, 302)
        self.assertEqual(a.header("Location"), "service.html?showsite=start")
        self.assertRegex(a.header("Set-Cookie"), r"^VEKweb Session=[0-9a-f]{128}; HttpOnly; SameSite=Lax$")
        self.assertIn("Willkommen, einsatzleiter", a.body)
        cookie = a.cookie()
        page = self.get("/service.html?showsite=einsatzliste", cookie)
        self.assertEqual(page.status, 200)
        self.assertIn("<h2>Einsatzübersicht</h2>", page.body)
        # "/" with a session is the start page; the login page is gone.
        root = self.get("/", cookie)
        self.assertIn("Willkommen, einsatzleiter", root.body)
        self.assertNotIn('id="anmeldeformular"', root.body)
        self.assertEqual(self.db.scalar("SELECT AKTION FROM USER_LOGINS"), 'Anmeldung Funktion "ELW 1"')

    def test_refusals(self):
        cases = [
            ("einsatzleiter", "falsch", "ELW 1", "Benutzername oder Kennwort falsch.", 1),
            ("gesperrt", "vek", "Lagedienst", "Benutzername oder Kennwort falsch.", 1),
            ("einsatzleiter", "vek", "Abschnitt Nord", "Keine Berechtigung für die gewählte Funktion.", 0),
            ("einsatzleiter", "vek", "", "Eine leere Funktion ist nicht zulässig.", 0),
        ]
        for user, password, funktion, message, rows in cases:
            with self.subTest(user=user, funktion=funktion):
                self.db.exec("DELETE FROM USER_LOGINS")
                a = self.login(user, password, funktion)
                self.assertEqual(a.status, 200)
                self.assertIsNone(a.cookie())
                self.assertIn(alert(message), a.body)
                self.assertEqual(int(self.db.scalar("SELECT COUNT(*) FROM USER_LOGINS")), rows)

    def test_lockout_and_its_end(self):
        for _ in range(5):
            self.login("abschnitt", "falsch", "Abschnitt Nord")
        locked = self.login("abschnitt", "vek", "Abschnitt Nord")
        self.assertIn(alert("Zu viele fehlerhafte Login-Versuche."), locked.body)
        self.assertIsNone(locked.cookie())
        self.assertIn(" Anmeldung abschnitt wegen zu vielen fehlerhaften Logins in den letzten 5 Minuten angelehnt.",
                      self.service.log())
        self.db.exec("UPDATE USER_LOGINS SET ADD_TIMESTAMP = NOW() - INTERVAL 6 MINUTE")
        self.assertEqual(self.login("abschnitt", "vek", "Abschnitt Nord").status, 302)

    def test_collection_point(self):
        a = self.login("uhs", "uhs", "*UHS*UHS Nordheim")
        self.assertEqual(a.status, 302)
        self.assertIn("<h2>Unfallhilfsstelle UHS Nordheim</h2>", a.body)
        self.assertIn("Rauchgasintoxikation", a.body)
        # The collection point's role sees its own start page, without the
        # operation menu of the other roles.
        page = self.get("/service.html?showsite=start", a.cookie())
        self.assertIn("Ansicht: standard", page.body)
        self.assertNotIn("showsite=einsatzliste", page.body)

    def test_logout(self):
        cookie = self.login("einsatzleiter", "vek", "ELW 1").cookie()
        out = self.get("/service.html?action=logout", cookie)
        self.assertIn('id="anmeldeformular"', out.body)
        self.assertEqual(self.get("/service.html?ajax=einsatzliste", cookie).body, "Session abgelaufen.")
        self.assertIn('id="anmeldeformular"', self.get("/service.html?showsite=start", cookie).body)

    def test_password_change_with_the_rule(self):
        self.db.exec("UPDATE BENUTZER SET PASSWORT=MD5('V4!abteilung:vek*+7') WHERE BENUTZERNAME='abteilung'")
        cookie = self.login("abteilung", "vek", "Abteilung Nordheim").cookie()

        def change(old, n1, n2):
            return self.request("POST", "/service.html", {"action": "changepasswort", "oldpasswort": old,
                                                          "newpasswort1": n1, "newpasswort2": n2}, cookie)
        short = change("vek", "kurz", "kurz")
        self.assertEqual(short.status, 400)
        self.assertIn("Das neue Passwort entspricht nicht den Mindestanforderungen!", short.body)
        self.assertIn("Das neue Passwort wurde unterschiedlich angegeben!",
                      change("vek", "Nordheim2024", "Nordheim2025").body)
        self.assertIn("Das angegebene Passwort ist nicht korrekt!", change("x", "Nordheim2024", "Nordheim2024").body)
        ok = change("vek", "Nordheim2024", "Nordheim2024")
        self.assertEqual((ok.status, ok.body), (200, "OK"))
        self.assertEqual(self.db.scalar("SELECT PASSWORT = MD5('V4!abteilung:Nordheim2024*+7') FROM BENUTZER "
                                        "WHERE BENUTZERNAME='abteilung'"), "1")
        self.assertEqual(self.login("abteilung", "Nordheim2024", "Abteilung Nordheim").status, 302)

    def test_ip_binding(self):
        cookie = self.login("einsatzleiter", "vek", "ELW 1").cookie()
        self.assertIn('id="anmeldeformular"', self.get("/service.html?showsite=start", cookie, "127.0.0.2").body)
        self.assertIn("Willkommen", self.get("/service.html?showsite=start", cookie).body)

    def test_export(self):
        a = self.get("/service.html?export=einsaetze&benutzer=admin&passwort=admin")
        self.assertEqual(a.status, 200)
        self.assertTrue(a.body.startswith("Einsatznummer;Status;"), a.body[:200])
        self.assertEqual(self.get("/service.html?export=einsaetze&benutzer=admin&passwort=x").body,
                         "Kein korrekter Login!")
        self.assertEqual(self.get("/service.html?export=..%2Fshowsite&benutzer=admin&passwort=admin").status, 403)


class WithoutIpCheck(Service):
    settings = [("Session", "CheckIP", "0")]

    def test_session_follows_the_browser_to_another_address(self):
        cookie = self.login("einsatzleiter", "vek", "ELW 1").cookie()
        self.assertIn("Willkommen, einsatzleiter",
                      self.get("/service.html?showsite=start", cookie, "127.0.0.2").body)


if __name__ == "__main__":
    unittest.main(verbosity=2)
