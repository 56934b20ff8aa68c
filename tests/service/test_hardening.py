"""Hostile requests through the real program (vekweb on a copy of the
default installation and a fresh demo database): a script in an export
name, columns a form must not set, an update of the key column, requests of
foreign pages, an oversized header field, the headers of every answer, the
login while the database is unreachable, and the stop with a request under
way."""

import os
import re
import signal
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

FOREIGN = "http://boese.example"


def alert(text):
    return '<span class="tally alert mb-2">%s</span>' % text


def append(path, text):
    with open(path, "a", encoding="utf-8", newline="") as f:
        f.write(text)


class Hostile(vekweb_run.ServiceTestCase):
    @classmethod
    def prepare(cls):
        # An update keyed by its own column, allowed for the ELW role.
        append(os.path.join(cls.folder.path, "saveform.ini"),
               "\r\n[savetyp]\r\nAktiv=1\r\nUpdate=1\r\nTable=ETB_TYPEN\r\nKeyfield=TYP\r\nTarget=wachbuch\r\n")
        ini = os.path.join(cls.folder.path, "actions.dat")
        with open(ini, encoding="utf-8-sig") as f:
            text = f.read()
        text = vekweb_run.set_ini(text, "elw", "savetyp", "1")
        with open(ini, "w", encoding="utf-8", newline="") as f:
            f.write(text)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.cookie = cls.login("einsatzleiter", "vek", "ELW 1").cookie()
        cls.other = cls.login("admin", "admin", "ELW 1").cookie()

    def setUp(self):
        self.db.exec("DELETE FROM WACHBUCH")
        self.db.exec("DELETE FROM USER_LOGINS")

    def save(self, cookie, fields, headers=None, method="POST"):
        form = {"action": "savewachbuch", "fieldTYP": "Information"}
        form.update(fields)
        if method == "GET":
            query = "&".join("%s=%s" % (k, vekweb_run.urllib.parse.quote(v)) for k, v in form.items())
            return self.get("/service.html?" + query, cookie, headers=headers)
        return self.request("POST", "/service.html", form, cookie, headers=headers)

    def test_script_in_an_export_name_is_text_not_markup(self):
        name = "<img src=x onerror=alert(document.cookie)>"
        a = self.get("/service.html?export=%s&benutzer=einsatzleiter&passwort=vek"
                     % vekweb_run.urllib.parse.quote(name))
        self.assertNotIn("<img", a.body)
        self.assertIn("&lt;img src=x onerror=alert(document.cookie)&gt;", a.body)
        self.assertIn("nicht vorhanden.", a.body)
        self.assertEqual(a.header("Content-Type"), "text/plain; charset=utf-8")
        self.assertEqual(a.header("X-Content-Type-Options"), "nosniff")

    def test_columns_of_the_server_are_not_taken_from_the_form(self):
        a = self.save(self.cookie, {"fieldEINTRAG": "Wache besetzt", "fieldID": "2147483647",
                                    "fdateADD_TIMESTAMP": "01.01.2000 00:00", "fieldBENUTZER": "jemand",
                                    "fieldCHECKSUM": "0" * 64})
        self.assertEqual(a.status, 302)
        row = self.db.rows("SELECT ID, BENUTZER, YEAR(ADD_TIMESTAMP), "
                           "TIMESTAMPDIFF(SECOND, ADD_TIMESTAMP, NOW()) < 60, CHECKSUM FROM WACHBUCH")
        self.assertEqual(len(row), 1)
        ident, user, year, recent, checksum = row[0]
        self.assertLess(int(ident), 2147483647)
        self.assertEqual(user, "einsatzleiter")
        self.assertNotEqual(year, "2000")
        self.assertEqual(recent, "1")
        self.assertNotEqual(checksum, "0" * 64)
        self.assertRegex(checksum, "^[0-9a-f]{64}$")
        # Every later save, of another user too, still works.
        b = self.save(self.other, {"fieldEINTRAG": "Zweiter Eintrag"})
        self.assertEqual(b.status, 302)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM WACHBUCH"), "2")
        self.assertEqual(self.db.scalar("SELECT BENUTZER FROM WACHBUCH ORDER BY ID DESC LIMIT 1"), "admin")

    def test_update_changes_its_key_column_and_a_refused_update_says_so(self):
        self.db.exec("DELETE FROM ETB_TYPEN WHERE TYP IN ('Alt', 'Neu')")
        self.db.exec("INSERT INTO ETB_TYPEN (TYP, AUFTRAG) VALUES ('Alt', 0)")
        a = self.request("POST", "/service.html", {"action": "savetyp", "keyvalue": "Alt", "fieldTYP": "Neu",
                                                     "fieldAUFTRAG": "1"}, self.cookie)
        self.assertEqual(a.status, 302)
        self.assertIn("Daten gespeichert.", a.body)
        self.assertEqual(self.db.rows("SELECT TYP, AUFTRAG FROM ETB_TYPEN WHERE TYP IN ('Alt','Neu')"),
                         [["Neu", "1"]])
        # Without a key value nothing is changed, and the page tells it.
        b = self.request("POST", "/service.html", {"action": "savetyp", "fieldTYP": "Alle"}, self.cookie)
        self.assertEqual(b.status, 200)
        self.assertIn("Fehler: Die Daten wurden nicht gespeichert.", b.body)
        self.assertIn("<h2>Wachbuch</h2>", b.body)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM ETB_TYPEN WHERE TYP = 'Alle'"), "0")

    def test_state_changes_from_foreign_pages_are_refused(self):
        port = self.folder.port
        own = "http://127.0.0.1:%d" % port
        cases = [
            # (what, headers, refused)
            ("Sec-Fetch-Site cross-site", {"Sec-Fetch-Site": "cross-site", "Origin": FOREIGN}, True),
            ("foreign Origin without Sec-Fetch", {"Origin": FOREIGN}, True),
            ("foreign Referer without Origin", {"Referer": FOREIGN + "/seite.html"}, True),
            ("Origin null", {"Origin": "null"}, True),
            ("same-site page on another port", {"Sec-Fetch-Site": "same-site",
                                                 "Origin": "http://127.0.0.1:%d" % (port + 1)}, True),
            ("own host on another port without Sec-Fetch", {"Origin": "http://127.0.0.1:%d" % (port + 1)}, True),
            ("own host and port in https", {"Origin": "https://127.0.0.1:%d" % port}, False),
            ("typed address or bookmark", {"Sec-Fetch-Site": "none"}, False),
            ("same-origin", {"Sec-Fetch-Site": "same-origin", "Origin": own}, False),
            ("own Origin without Sec-Fetch", {"Origin": own}, False),
            ("own Referer", {"Referer": own + "/service.html?showsite=wachbuch"}, False),
            ("a program without these headers", {}, False),
        ]
        for what, headers, refused in cases:
            for method in ("GET", "POST"):
                with self.subTest(what=what, method=method):
                    self.db.exec("DELETE FROM WACHBUCH")
                    a = self.save(self.cookie, {"fieldEINTRAG": what}, headers, method)
                    rows = int(self.db.scalar("SELECT COUNT(*) FROM WACHBUCH"))
                    if refused:
                        self.assertEqual(a.status, 403)
                        self.assertIn("fremden Seite", a.body)
                        self.assertEqual(rows, 0)
                    else:
                        self.assertIn(a.status, (200, 302))
                        self.assertEqual(rows, 1)
        self.assertIn("Anfrage von fremder Seite abgelehnt (" + FOREIGN, self.service.log())

    def test_many_refusals_write_one_log_line_per_source_and_minute(self):
        before = len(self.service.log())
        page = "http://127.0.0.1:%d" % (self.folder.port + 2)
        for _ in range(300):
            a = self.save(self.cookie, {"fieldEINTRAG": "Flut"}, {"Sec-Fetch-Site": "same-site", "Origin": page})
            self.assertEqual(a.status, 403)
        written = self.service.log()[before:]
        self.assertEqual(written.count("Anfrage von fremder Seite abgelehnt (" + page + ")"), 1)
        self.assertLess(len(written), 2000)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM WACHBUCH"), "0")

    def test_an_action_behind_a_text_naming_another_is_still_checked(self):
        # The route runs the request's own action; a text that names the
        # token sign-on in front of it must not let the request pass as that.
        cross = {"Sec-Fetch-Site": "cross-site", "Origin": FOREIGN}
        for method in ("GET", "POST"):
            for text in ("action=auth", "x\r\naction=auth"):
                with self.subTest(method=method, text=text):
                    self.db.exec("DELETE FROM WACHBUCH")
                    form = {"fieldEINTRAG": text, "action": "savewachbuch", "fieldTYP": "Information"}
                    if method == "GET":
                        query = vekweb_run.urllib.parse.urlencode(form)
                        a = self.get("/service.html?" + query, self.cookie, headers=cross)
                    else:
                        a = self.request("POST", "/service.html", form, self.cookie, headers=cross)
                    self.assertEqual(a.status, 403)
                    self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM WACHBUCH"), "0")
                    # From the service's own page the same request is written.
                    own = {"Sec-Fetch-Site": "same-origin"}
                    if method == "GET":
                        b = self.get("/service.html?" + query, self.cookie, headers=own)
                    else:
                        b = self.request("POST", "/service.html", form, self.cookie, headers=own)
                    self.assertIn(b.status, (200, 302))
                    self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM WACHBUCH"), "1")

    def test_login_session_admin_and_uploads_from_foreign_pages(self):
        cross = {"Sec-Fetch-Site": "cross-site", "Origin": FOREIGN}
        login = self.request("POST", "/service.html", {"action": "anmelden", "benutzer": "einsatzleiter",
                                                        "passwort": "vek", "funktion": "ELW 1"}, headers=cross)
        self.assertEqual(login.status, 403)
        self.assertIsNone(login.cookie())
        admin = self.get("/service.html?sessionadmin=all", self.other, headers=cross)
        self.assertEqual(admin.status, 403)
        boundary = "grenze"
        body = ("--%s\r\nContent-Disposition: form-data; name=\"datei\"; filename=\"a.txt\"\r\n\r\nx\r\n--%s--\r\n"
                % (boundary, boundary))
        c = vekweb_run.http.client.HTTPConnection("127.0.0.1", self.folder.port, timeout=20)
        c.request("POST", "/service.html", body=body, headers=dict(cross, **{
            "Content-Type": "multipart/form-data; boundary=" + boundary,
            "Cookie": "%s=%s" % (vekweb_run.COOKIE, self.cookie)}))
        self.assertEqual(c.getresponse().status, 403)
        c.close()
        # The token sign-on carries its own proof and is opened by other programs.
        auth = self.get("/service.html?action=auth&token=x", headers=cross)
        self.assertNotEqual(auth.status, 403)
        # Same-site pages of the service still log in.
        same = self.request("POST", "/service.html", {"action": "anmelden", "benutzer": "einsatzleiter",
                                                       "passwort": "vek", "funktion": "ELW 1"},
                            headers={"Sec-Fetch-Site": "same-origin"})
        self.assertEqual(same.status, 302)
        self.assertIsNotNone(same.cookie())

    def test_header_field_of_70_kib_answers_431(self):
        s = socket.create_connection(("127.0.0.1", self.folder.port), timeout=10)
        s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nX-Gross: " + b"a" * (70 * 1024) + b"\r\n\r\n")
        answer = s.recv(4096)
        s.close()
        self.assertTrue(answer.startswith(b"HTTP/1.1 431 "), answer[:80])

    def test_session_pages_are_not_stored_and_every_answer_says_nosniff(self):
        cases = [
            ("/service.html?showsite=start", self.cookie, "no-store"),
            ("/service.html?showsite=wachbuch", self.cookie, "no-store"),
            ("/service.html?ajax=statusboard", self.cookie, "no-store"),
            ("/service.html?showsite=start", None, "no-store"),  # the login page
            ("/gibtsnicht.html", self.cookie, "no-store"),
        ]
        for target, cookie, cache in cases:
            with self.subTest(target=target, session=bool(cookie)):
                a = self.get(target, cookie)
                self.assertEqual(a.header("Cache-Control"), cache)
                self.assertEqual(a.header("X-Content-Type-Options"), "nosniff")
        static = [p for p in os.listdir(os.path.join(self.folder.path, "html")) if p.endswith(".css")]
        if not static:
            static = ["css/" + p for p in os.listdir(os.path.join(self.folder.path, "html", "css"))
                      if p.endswith(".css")]
        a = self.get("/" + static[0])
        self.assertEqual(a.status, 200)
        self.assertEqual(a.header("Cache-Control"), "public, max-age=99600;")
        self.assertEqual(a.header("X-Content-Type-Options"), "nosniff")


class DatabaseDown(vekweb_run.ServiceTestCase):
    """The service's database port has nobody listening."""

    settings = [("Database", "Port", str(vekweb_run.free_port()))]

    @classmethod
    def setUpClass(cls):
        # With a German locale the start needs no database (the regional-format
        # warning would have to be stored).
        cls.locale = os.environ.get("LC_ALL")
        os.environ["LC_ALL"] = "de_DE.UTF-8"
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if cls.locale is None:
            os.environ.pop("LC_ALL", None)
        else:
            os.environ["LC_ALL"] = cls.locale

    def test_login_says_the_database_is_unreachable(self):
        for _ in range(6):  # more than the lockout would allow
            a = self.login("einsatzleiter", "vek", "ELW 1")
            # the login page's own blocks cannot run: the page of an unreachable database
            self.assertEqual(a.status, 503)
            self.assertIsNone(a.cookie())
            self.assertIn("Die Datenbank ist zur Zeit nicht erreichbar.", a.body)
            self.assertNotIn("Zu viele fehlerhafte Login-Versuche.", a.body)
        self.assertIn("Anmeldung einsatzleiter nicht möglich: Datenbank nicht erreichbar.", self.service.log())


class StopWithARequestUnderWay(vekweb_run.ServiceTestCase):
    @classmethod
    def prepare(cls):
        folder = os.path.join(cls.folder.path, "exports")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "langsam.txt"), "w", encoding="utf-8") as f:
            f.write("{sql}SELECT SLEEP(1.5) AS S|fertig %S%{/sql}")

    def test_sigterm_lets_the_answer_go_out_first(self):
        result = {}

        def slow():
            result["answer"] = self.get("/service.html?export=langsam&benutzer=einsatzleiter&passwort=vek")

        t = threading.Thread(target=slow)
        t.start()
        time.sleep(0.6)
        self.service.proc.send_signal(signal.SIGTERM)
        t.join(20)
        self.assertEqual(result["answer"].status, 200)
        self.assertIn("fertig 0", result["answer"].body)
        self.assertEqual(self.service.proc.wait(15), 0)
        log = self.service.log()
        self.assertLess(log.index("VEKweb wird heruntergefahren."), log.index("VEKweb beendet."))
        # Nothing is accepted any more.
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", self.folder.port), timeout=2).close()


if __name__ == "__main__":
    unittest.main()
