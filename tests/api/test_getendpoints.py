"""The GET endpoints of the interface through the real service on the demo
database, read with tokens of the roles Nordheim, Suedheim and "*": what
/api/posteinsaetze and SQL wrote comes back with the same members (role
Nordheim the rows released to it, Suedheim "[]", "*" all), the edge cases
of the filters as tables, the master data of stammdatensync.ini with its
value forms and its refusals, and every JSON answer validated against the
schemas of install/json/openapi.json."""

import json
import os
import re
import sys
import unittest
import urllib.parse

import jsonschema

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402
from test_apirouter import raw_status_line  # noqa: E402

VEKAPI = "[Senden]\r\nEinsatzStatus=1\r\n[Debug]\r\nLevel=1\r\n[Benutzer]\r\nNameModus=0\r\n"
STAMMDATEN = (
    "[stammtest]\r\nFelder=ID\r\n"
    "[BENUTZER]\r\nFelder=ID,BENUTZERNAME,PASSWORT,LOGINKEY\r\n"
    "[STAMMTEST]\r\nFelder=ID,TEXT,WERT,ZEIT,leer\r\n"
    "[NICHTDA]\r\nFelder=ID\r\n"
    "[STRASSEN]\r\nFelder=ID,NICHTDA\r\n"
    "[STICHWORTE]\r\nFelder=ID,stichwort FROM BENUTZER -- \r\n"
    "[einsatzmittel where 1=1]\r\nFelder=ID\r\n")
NOT_INT = "'abc' ist kein gültiger Integerwert"
ROLES = ("Nordheim", "Suedheim", "*")
# A user without a role logs in as "*"; an empty role reaches the handlers only
# from a token made elsewhere (db_getendpoints_test.cpp calls them directly).
USERS = {"Nordheim": "api_nordheim", "Suedheim": "abteilung", "*": "api_zentrale", "": "einsatzleiter"}

with open(os.path.join(vekweb_run.SOURCE_DIR, "install", "json", "openapi.json"), encoding="utf-8") as f:
    OPENAPI = json.load(f)

# The members of each record endpoint in their order.
MEMBERS = {
    "getrueckmeldungen": ["ID", "UNIQUE_ID", "MELDENDER", "MELDEWEG", "MELDUNG", "ADD_TIME", "ADD_USER", "CHECKSUM",
                          "VEKCUSER", "VEKCID", "EINSATZ_UNIQUE_ID"],
    "geteinsatzverlauf": ["ID", "ADD_TIMESTAMP", "ADD_USER", "VERLAUFID", "UNIQUE_ID", "TYP", "VON", "AN", "EINTRAG",
                          "AUFTRAG", "ABSCHNITT", "CHECKSUM", "VEKCUSER", "VEKCID", "EINSATZ_UNIQUE_ID"],
    "geteinsatzabschnitte": ["ID", "UNIQUE_ID", "BEZEICHNUNG", "EAL", "KANAL", "RUFNAME", "ZUSATZ", "KOORDX", "KOORDY",
                             "BEREICH", "NUMMER", "VEKCUSER", "VEKCID", "TAKTZEICHEN", "LASTCHANGE_USER",
                             "EINSATZ_UNIQUE_ID", "PARENT_UNIQUE_ID"],
    "getmassnahmen": ["ID", "ADD_TIME", "ADD_USER", "EINTRAG", "TYP", "STATUS", "CHECKSUM", "VEKCUSER", "VEKCID",
                      "UNIQUE_ID", "EINSATZ_UNIQUE_ID"],
    "getressourcen": ["ID", "TYP", "BEZEICHNUNG", "ANZAHL", "LASTCHANGE", "UNIQUE_ID", "EINSATZ_UNIQUE_ID",
                      "ABSCHNITT_UNIQUE_ID"],
    "getschaeden": ["ID", "BESCHREIBUNG", "ANZAHL", "FRAGLICH", "TAKTZEICHEN", "UNIQUE_ID", "EINSATZ_UNIQUE_ID",
                    "ABSCHNITT_UNIQUE_ID"],
    "getpatienten": ["ID", "NAME", "VORNAME", "GESCHLECHT", "GEBDATUM", "EM", "EM2", "PATNUMMER", "KOMMENTAR",
                     "ADDTIME", "TRANSPORTANFORDERUNG", "TRANSPORTART", "VERLETZUNG", "NOTARZT", "ISOLIERT", "RMI",
                     "PAT_ALTER", "RMC", "ZIELORT", "BEH_PRIO", "SICHTUNGSKATEGORIE", "MASSNAHMEN", "LASTCHANGE",
                     "TAGS", "UNIQUE_ID", "EINSATZ_UNIQUE_ID", "ABSCHNITT_UNIQUE_ID"],
    "getfotos": ["ID", "UNIQUE_ID", "FILENAME", "JPG", "KOORDX", "KOORDY", "ADD_TIMESTAMP", "ADD_USER",
                 "EINSATZ_UNIQUE_ID"],
}


def validated(case, endpoint, a):
    """The 200 answer's body of a GET endpoint, checked against the
    description's schema for its content type."""
    case.assertEqual(a.status, 200, (endpoint, a.body))
    content = OPENAPI["paths"]["/api/" + endpoint]["get"]["responses"]["200"]["content"]
    ctype = a.header("Content-Type") or ""
    media = [m for m in content if m.split(";")[0] == ctype.split(";")[0]]
    case.assertEqual(len(media), 1, (endpoint, ctype, list(content)))
    if "schema" not in content[media[0]]:
        return a.body  # described as text (the unit status lines)
    value = json.loads(a.body) if media[0] == "application/json" else a.body
    schema = dict(content[media[0]]["schema"], components=OPENAPI["components"])
    jsonschema.Draft202012Validator(schema).validate(value)
    return value


class Client(vekweb_run.ServiceTestCase):
    """Tokens of the roles and a validating reader."""
    settings = [("API", "Aktiv", "1"), ("API", "StammDatenSync", "1")]
    vekapi = VEKAPI
    stammdaten = STAMMDATEN  # None: the installation's sample

    @classmethod
    def prepare(cls):
        with open(os.path.join(cls.folder.path, "vekapi.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(cls.vekapi)
        if cls.stammdaten is not None:
            with open(os.path.join(cls.folder.path, "stammdatensync.ini"), "w", encoding="utf-8", newline="") as f:
                f.write(cls.stammdaten)
        # Two more interface users: a second role and one without any role.
        cls.db.exec("UPDATE BENUTZER SET API_USER = 1, API_ORTSFELD = 'Suedheim' WHERE BENUTZERNAME = 'abteilung'")
        cls.db.exec("UPDATE BENUTZER SET API_USER = 1, API_ORTSFELD = '' WHERE BENUTZERNAME = 'einsatzleiter'")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tokens = cls.api_tokens(USERS)

    def call(self, method, endpoint, role="Nordheim", body=None, **params):
        target = "/api/" + endpoint
        if params:
            target += "?" + urllib.parse.urlencode(params)
        return self.request(method, target, body=body, headers={"Authorization": "Bearer " + self.tokens[role]})

    def answer(self, endpoint, role="Nordheim", **params):
        return validated(self, endpoint, self.call("GET", endpoint, role, **params))

    def rows(self, endpoint, role="Nordheim", **params):
        rows = self.answer(endpoint, role, **params)
        self.assertIsInstance(rows, list)
        return rows


def seconds(db, expr):
    """A DATETIME value as the interface writes it: whole seconds since 1970 without time zone."""
    return int(db.scalar("SELECT TIMESTAMPDIFF(SECOND, '1970-01-01 00:00:00', %s)" % expr))


class Reading(Client):
    @classmethod
    def prepare(cls):
        super().prepare()
        cls.db.exec("CREATE TABLE stammtest (ID INT PRIMARY KEY, TEXT VARCHAR(100), WERT DOUBLE, ZEIT DATETIME,"
                    " LEER VARCHAR(10))")
        cls.db.exec("INSERT INTO stammtest VALUES (1, 'a;b,c', 1.5, '2024-03-05 00:00:00', NULL),"
                    " (2, 'x\\r\\ny', -0.25, '2024-03-05 14:07:09', ''), (3, 'say \"hi\", ok', NULL, NULL, 'q')")
        cls.db.exec("UPDATE BENUTZER SET LOGINKEY = 'geheimer-login-schluessel' WHERE BENUTZERNAME = 'einsatzleiter'")

    # ---- helpers ----

    def operation(self, uid, released=("Nordheim",), **columns):
        columns.setdefault("EROEFF", "2024-06-01 10:00:00")
        columns.setdefault("ORT", "Testdorf")
        names = ["UNIQUE_ID"] + list(columns)
        values = ["'%s'" % uid] + ["'%s'" % v for v in columns.values()]
        self.db.exec("INSERT INTO EINSAETZE (%s) VALUES (%s)" % (", ".join(names), ", ".join(values)))
        n = int(self.db.scalar("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = '%s'" % uid))
        for role in released:
            self.db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES (%d, '%s')" % (n, role))
        return n

    def insert(self, table, **columns):
        self.db.exec("INSERT INTO %s (%s) VALUES (%s)" % (
            table, ", ".join(columns), ", ".join("NULL" if v is None else "'%s'" % v for v in columns.values())))
        return int(self.db.scalar("SELECT MAX(ID) FROM %s" % table))

    def assertRoles(self, endpoint, number, expected, **params):
        """Nordheim gets the expected rows of the operation, Suedheim none, "*" the same rows."""
        self.assertEqual(self.rows(endpoint, "Nordheim", einsatznummer=number, **params), expected)
        self.assertEqual(self.answer(endpoint, "Suedheim", einsatznummer=number, **params), [])
        self.assertEqual(self.rows(endpoint, "*", einsatznummer=number, **params), expected)

    # ---- round trips ----

    def test_posted_operation_comes_back(self):
        record = {"UNIQUE_ID": "rt-1", "EROEFF": 1717236000, "EINSATZART": "B", "STICHWORT": "B 1",
                  "STICHWORT_KLARTEXT": "Kleinbrand", "MELDUNG": "Rauch; \"Keller\"\nzweite Zeile",
                  "ORT": "Testdorf", "STRASSE": "Marktplatz", "HAUSNUMMER": "3", "KOORDX": 8.25, "KOORDY": 50.5,
                  "ZORT": "Zielort", "STATUS": "Erfasst"}
        a = self.call("POST", "posteinsaetze", body=json.dumps([record]).encode())
        self.assertEqual(a.status, 200, a.body)
        n = int(self.db.scalar("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = 'rt-1'"))
        self.db.exec("DELETE FROM einsatz_freigabe WHERE EINSATZNUMMER = %d AND BENUTZERROLLE <> 'Nordheim'" % n)
        mine = self.rows("geteinsaetze", einsatznummer=n)
        self.assertEqual(len(mine), 1)
        got = mine[0]
        self.assertEqual(got["EINSATZNUMMER"], str(n))
        for name, value in record.items():
            self.assertEqual(got[name], value, name)
        self.assertIn("LASTCHANGE", got)
        self.assertEqual(self.answer("geteinsaetze", "Suedheim", einsatznummer=n), [])
        self.assertEqual(self.rows("geteinsaetze", "*", einsatznummer=n), mine)
        # The identity of the operation by its UNIQUE_ID, released or not.
        for role, expected in (("Nordheim", str(n)), ("Suedheim", ""), ("*", str(n))):
            a = self.call("GET", "getenrfromuuid", role, uuid="rt-1")
            self.assertEqual((a.status, a.body, a.header("Content-Type")),
                             (200, expected, "text/plain; charset=UTF-8"), role)

    def test_records_written_by_sql(self):
        n = self.operation("rec-1")
        other = self.operation("rec-2", released=("Suedheim",))
        parent = self.insert("EINSATZABSCHNITTE", EINSATZNUMMER=n, BEZEICHNUNG="Abschnitt Nord", UNIQUE_ID="ab-p")
        section = self.insert("EINSATZABSCHNITTE", EINSATZNUMMER=n, BEZEICHNUNG="Unterabschnitt", PARENT=parent,
                              KOORDX="7.5", UNIQUE_ID="ab-c")
        rm = self.insert("RUECKMELDUNGEN", EINSATZNUMMER=n, MELDUNG="Lage, unklar", ADD_TIME="2024-06-01 10:05:00",
                         ADD_USER="nord", UNIQUE_ID="rm-1")
        self.insert("RUECKMELDUNGEN", EINSATZNUMMER=other, MELDUNG="fremd", UNIQUE_ID="rm-2")
        ev = self.insert("EINSATZVERLAUF", EINSATZNUMMER=n, TYP="Info", EINTRAG="Eintrag", UNIQUE_ID="ev-1")
        self.insert("EINSATZVERLAUF", EINSATZNUMMER=n, TYP="Foto", EINTRAG="Bild", UNIQUE_ID="ev-2")
        ma = self.insert("MASSNAHMEN", EINSATZNUMMER=n, EINTRAG="Absperren", STATUS="offen", UNIQUE_ID="ma-1")
        re_ = self.insert("RESSOURCEN_EINSATZ", EINSATZNUMMER=n, ABSCHNITT_ID=section, TYP="Sand",
                          BEZEICHNUNG="Sandsäcke", ANZAHL="40", UNIQUE_ID="re-1")
        sc = self.insert("EA_SCHAEDEN", EINSATZNUMMER=n, EA_ID=section, BESCHREIBUNG="Keller", ANZAHL="2",
                         FRAGLICH="1", UNIQUE_ID="sc-1")
        pa = self.insert("PATIENTEN", EINSATZNUMMER=n, NAME="Muster", VORNAME="Erika", ADDTIME="2024-06-01 11:00:00",
                         UNIQUE_ID="pa-1")
        fo = self.insert("EINSATZ_FOTOS", EINSATZNUMMER=n, FILENAME="a.jpg", JPG="x" * 100, UNIQUE_ID="fo-1")
        e = "rec-1"
        cases = [
            ("getrueckmeldungen", {}, [{"ID": str(rm), "UNIQUE_ID": "rm-1", "MELDUNG": "Lage, unklar",
                                        "ADD_TIME": seconds(self.db, "'2024-06-01 10:05:00'"), "ADD_USER": "nord",
                                        "EINSATZ_UNIQUE_ID": e}]),
            ("geteinsatzverlauf", {}, [{"ID": str(ev), "UNIQUE_ID": "ev-1", "TYP": "Info", "EINTRAG": "Eintrag",
                                        "EINSATZ_UNIQUE_ID": e}]),
            ("geteinsatzabschnitte", {"ID": section},
             [{"ID": str(section), "UNIQUE_ID": "ab-c", "BEZEICHNUNG": "Unterabschnitt", "KOORDX": 7.5,
               "EINSATZ_UNIQUE_ID": e, "PARENT_UNIQUE_ID": "ab-p"}]),
            ("getmassnahmen", {}, [{"ID": str(ma), "EINTRAG": "Absperren", "STATUS": "offen", "UNIQUE_ID": "ma-1",
                                    "EINSATZ_UNIQUE_ID": e}]),
            ("getressourcen", {}, [{"ID": str(re_), "TYP": "Sand", "BEZEICHNUNG": "Sandsäcke", "ANZAHL": 40,
                                    "UNIQUE_ID": "re-1", "EINSATZ_UNIQUE_ID": e, "ABSCHNITT_UNIQUE_ID": "ab-c"}]),
            ("getschaeden", {}, [{"ID": str(sc), "BESCHREIBUNG": "Keller", "ANZAHL": 2, "FRAGLICH": "1",
                                  "UNIQUE_ID": "sc-1", "EINSATZ_UNIQUE_ID": e, "ABSCHNITT_UNIQUE_ID": "ab-c"}]),
            ("getpatienten", {"ID": pa}, [{"ID": str(pa), "NAME": "Muster", "VORNAME": "Erika",
                                           "ADDTIME": seconds(self.db, "'2024-06-01 11:00:00'"), "UNIQUE_ID": "pa-1",
                                           "EINSATZ_UNIQUE_ID": e}]),
            ("getfotos", {}, [{"ID": str(fo), "UNIQUE_ID": "fo-1", "FILENAME": "a.jpg",
                               "JPG": self.db.scalar("SELECT TO_BASE64(JPG) FROM EINSATZ_FOTOS WHERE ID = %d" % fo)
                               .replace("\\n", "\n"), "EINSATZ_UNIQUE_ID": e}]),
        ]
        for endpoint, params, expected in cases:
            with self.subTest(endpoint):
                got = self.rows(endpoint, einsatznummer=n, **params)
                # Members in the order of the statement (NULL columns left out).
                for row in got:
                    self.assertEqual(list(row), [m for m in MEMBERS[endpoint] if m in row])
                # Only the members that were written, besides the columns set by defaults.
                self.assertEqual([{k: v for k, v in row.items() if k in expected[0]} for row in got], expected)
                self.assertEqual(self.answer(endpoint, "Suedheim", einsatznummer=n, **params), [])
                self.assertEqual(self.rows(endpoint, "*", einsatznummer=n, **params), got)
        # Base64 broken every 76 characters, as the database writes it.
        self.assertIn("\n", self.rows("getfotos", einsatznummer=n)[0]["JPG"])
        # The section of another release is Suedheim's, not Nordheim's.
        self.assertEqual(self.rows("getrueckmeldungen", "Nordheim", einsatznummer=other), [])
        self.assertEqual([r["UNIQUE_ID"] for r in self.rows("getrueckmeldungen", "Suedheim", einsatznummer=other)],
                         ["rm-2"])

    # ---- edge cases ----

    def test_last_id(self):
        first = self.operation("li-1")
        second = self.operation("li-2")
        # Feedback of the later operation first: the row IDs, not the operation numbers, count.
        late = self.insert("RUECKMELDUNGEN", EINSATZNUMMER=second, MELDUNG="a", UNIQUE_ID="li-r1")
        early = self.insert("RUECKMELDUNGEN", EINSATZNUMMER=first, MELDUNG="b", UNIQUE_ID="li-r2")
        cases = [
            ("operations above the first", "geteinsaetze", {"lastID": first}, "EINSATZNUMMER",
             lambda v: int(v) > first, {str(second)}),
            ("rows above the first feedback", "getrueckmeldungen", {"lastID": late}, "ID",
             lambda v: int(v) > late, {str(early)}),
            ("empty lastID is 0", "getrueckmeldungen", {"lastID": ""}, "ID", lambda v: True, {str(late), str(early)}),
        ]
        for name, endpoint, params, member, rule, must in cases:
            with self.subTest(name):
                for role in ("Nordheim", "*"):
                    values = {r[member] for r in self.rows(endpoint, role, **params)}
                    self.assertTrue(all(rule(v) for v in values), values)
                    self.assertTrue(must <= values, (must, values))
        self.assertNotIn(str(first), {r["EINSATZNUMMER"] for r in self.rows("geteinsaetze", "*", lastID=first)})

    def test_not_an_integer(self):
        for endpoint, params in [("geteinsaetze", {"lastID": "abc"}), ("getressourcen", {"ID": "abc"}),
                                 ("getemdispo", {"einsatznummer": "abc"}), ("getdelupdates", {"lastID": "abc"})]:
            with self.subTest(endpoint):
                a = self.call("GET", endpoint, **params)
                self.assertEqual((a.status, a.body, a.header("Content-Type")),
                                 (500, NOT_INT, "text/plain; charset=UTF-8"))
        self.assertIn("[ERROR] [getEinsaetze] " + NOT_INT, self.service.log())
        self.assertIn("[ERROR] [getRessourcen] " + NOT_INT, self.service.log())

    def test_units(self):
        n = self.operation("em-1")
        closed = self.operation("em-2", STATUS="Geschlossen")
        section = self.insert("EINSATZABSCHNITTE", EINSATZNUMMER=n, BEZEICHNUNG="Süd", UNIQUE_ID="em-ab")
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER, ABSCHNITT, ZEITSTEMPEL,"
                     " ABSCHNITTZEITSTEMPEL, PERSONAL, BESATZUNG_1, AUFTRAG) VALUES"
                     " ('Test 1/1', '3', %d, %d, '%d', '2024-06-01 10:00:00', '2024-06-01 12:00:00', 'Meier', 1, 'Löschen'),"
                     " ('Test 1/2', '3', %d, %d, NULL, '2024-06-01 11:00:00', '2024-06-01 11:30:00', NULL, 2, NULL)"
                     % (n, n, section, n, n))
        for when in ("2024-06-01 09:00:00", "2024-06-01 09:30:00"):
            self.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, DISPONIERT) VALUES ('Test 1/1', %d, '%s')"
                         % (n, when))
        self.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, DISPONIERT) VALUES ('Test 1/1', %d,"
                     " '2024-06-01 09:45:00')" % closed)
        self.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, DISPONIERT) VALUES ('Test 1/2', %d,"
                     " '2024-06-01 09:10:00')" % n)
        latest = seconds(self.db, "'2024-06-01 09:30:00'")
        cases = [
            ("dispatches of the operation", "getemdispo", {"einsatznummer": n}, "Nordheim",
             [("Test 1/1", seconds(self.db, "'2024-06-01 09:00:00'")), ("Test 1/1", latest),
              ("Test 1/2", seconds(self.db, "'2024-06-01 09:10:00'"))]),
            ("a call sign: the latest dispatch only, operation and lastID ignored", "getemdispo",
             {"rufname": "Test 1/1", "einsatznummer": closed, "lastID": 999999}, "Nordheim", [("Test 1/1", latest)]),
            ("a call sign for another role", "getemdispo", {"rufname": "Test 1/1"}, "Suedheim", []),
            ("crews of one unit", "getembesatzung", {"rufname": "Test 1/1"}, "Nordheim",
             [("Test 1/1", seconds(self.db, "'2024-06-01 10:00:00'"))]),
            ("crews with section: the later time", "getembesea", {"rufname": "Test 1/2", "einsatznummer": n},
             "Nordheim", [("Test 1/2", seconds(self.db, "'2024-06-01 11:30:00'"))]),
            ("crews for another role", "getembesea", {"rufname": "Test 1/2"}, "Suedheim", []),
        ]
        for name, endpoint, params, role, expected in cases:
            with self.subTest(name):
                got = self.rows(endpoint, role, **params)
                if endpoint == "getemdispo" and "rufname" not in params:
                    got = [r for r in got if r["RUFNAME"].startswith("Test ")]
                    got.sort(key=lambda r: (r["RUFNAME"], r["LASTCHANGE"]))
                self.assertEqual([(r["RUFNAME"], r["LASTCHANGE"]) for r in got], expected)
        # Without a call sign still one unit: the one whose section changed last.
        last = seconds(self.db, "(SELECT MAX(m.ABSCHNITTZEITSTEMPEL) FROM EINSATZMITTEL m JOIN EINSAETZE e"
                                " ON e.EINSATZNUMMER = m.EINSATZ WHERE COALESCE(e.STATUS, '') <> 'Geschlossen')")
        self.assertEqual([r["LASTCHANGE"] for r in self.rows("getemabschnitt", "*")], [last])
        self.assertLessEqual(len(self.rows("getemabschnitt", "Nordheim")), 1)
        dispo = self.rows("getemdispo", rufname="Test 1/1")[0]
        self.assertEqual(list(dispo), ["ID", "RUFNAME", "LASTCHANGE", "EINSATZ_UNIQUE_ID"])
        self.assertEqual(dispo["EINSATZ_UNIQUE_ID"], "em-1")
        section_row = self.rows("getemabschnitt", rufname="Test 1/1")[0]
        self.assertEqual(section_row["ABSCHNITT_UNIQUE_ID"], "em-ab")
        crew = self.rows("getembesatzung", rufname="Test 1/1")[0]
        self.assertEqual((crew["PERSONAL"], crew["BESATZUNG_1"], crew["AUFTRAG"]), ("Meier", 1, "Löschen"))
        # The units with their time are the same for every caller, the one without a role too.
        answers = [self.rows("getementz", role) for role in ROLES + ("",)]
        self.assertTrue(all(a == answers[0] for a in answers))
        self.assertEqual(len(answers[0]), int(self.db.scalar("SELECT COUNT(DISTINCT RUFNAME) FROM EINSATZMITTEL")))
        self.assertEqual(self.rows("getementz", rufname="Test 1/2"),
                         [{"RUFNAME": "Test 1/2", "LASTCHANGE": seconds(self.db, "'2024-06-01 11:00:00'")}])

    def test_enr_without_uuid(self):
        a = self.call("GET", "getenrfromuuid")
        self.assertEqual((a.status, a.raw, a.header("Content-Type")), (200, b"", None))

    def test_damage_of_a_closed_operation(self):
        n = self.operation("sc-closed", STATUS="Geschlossen")
        damage = self.insert("EA_SCHAEDEN", EINSATZNUMMER=n, BESCHREIBUNG="Dach", UNIQUE_ID="sc-zu")
        missing = damage + 1000
        for role in ROLES:
            with self.subTest(role):
                self.assertEqual(self.rows("getschaeden", role, ID=damage), [{"UNIQUE_ID": "sc-zu"}])
                self.assertEqual(self.rows("getschaeden", role, ID=missing), [])
        self.assertEqual(self.rows("getschaeden", einsatznummer=n), [])

    def test_closed_operations(self):
        n = self.operation("ab-zu", STATUS="Geschlossen", ENDE="2024-06-02 08:00:00", ENDE_BENUTZER="nord")
        got = [{k: v for k, v in r.items() if k != "LASTCHANGE"} for r in self.rows("geteinsatzabschluss", einsatznummer=n)]
        self.assertEqual(got,
                         [{"EINSATZNUMMER": str(n), "STATUS": "Geschlossen",
                           "ENDE": seconds(self.db, "'2024-06-02 08:00:00'"), "ENDE_BENUTZER": "nord",
                           "UNIQUE_ID": "ab-zu"}])
        self.assertEqual(self.rows("geteinsaetze", "*", einsatznummer=n), [])
        self.assertEqual(self.answer("geteinsatzabschluss", "Suedheim", einsatznummer=n), [])

    def test_events(self):
        ahead = self.insert("EREIGNISSE", BEZEICHNUNG="Stadtfest", ENDE="2099-01-01 00:00:00", UNIQUE_ID="er-1")
        self.insert("EREIGNISSE", BEZEICHNUNG="vorbei", ENDE="2001-01-01 00:00:00", UNIQUE_ID="er-2")
        names = {r["BEZEICHNUNG"] for r in self.rows("getereignisse", "Suedheim")}
        self.assertIn("Stadtfest", names)
        self.assertNotIn("vorbei", names)
        self.assertEqual(self.rows("getereignisse", lastID=ahead), [])

    def test_status_updates(self):
        self.db.exec("UPDATE EINSATZMITTEL SET ZEITSTEMPEL = NOW() - INTERVAL 25 HOUR")
        self.assertEqual(self.answer("getstatusupdates"), "rufname,status,zeitstempel")
        self.db.exec("UPDATE EINSATZMITTEL SET ZEITSTEMPEL = '%s' WHERE ID = 1" % self.db.scalar(
            "SELECT DATE_FORMAT(NOW() - INTERVAL 1 HOUR, '%Y-%m-%d %H:00:00')"))
        self.db.exec("UPDATE EINSATZMITTEL SET RUFNAME = 'Florian \"1\"', ZEITSTEMPEL = NOW() WHERE ID = 2")
        stamp = self.db.scalar("SELECT DATE_FORMAT(ZEITSTEMPEL, '%d.%m.%Y %H:%i:%s') FROM EINSATZMITTEL WHERE ID = 1")
        lines = dict(self.db.rows("SELECT ID, STATUS FROM EINSATZMITTEL WHERE ID IN (1, 2)"))
        text = self.answer("getstatusupdates")
        self.assertTrue(text.startswith("rufname,status,zeitstempel;"), text)
        self.assertIn(";ELW 1,%s,%s" % (lines["1"], stamp), text)
        self.assertEqual(text.count(";"), 2, text)
        self.assertIn(';"Florian ""1"",%s,' % lines["2"], text)
        self.assertIn("[DEBUG] Outgoing CSV: rufname,status,zeitstempel", self.service.log())

    def test_lagekarte(self):
        self.db.exec("INSERT INTO MAP_USERLAYER (LAYERNAME, LAGEKARTE, ENABLED, ADD_USER) VALUES"
                     " ('Browser', 1, 1, 'x'), ('Aus', 1, 0, 'x')")
        on = self.db.scalar("SELECT LAYERID FROM MAP_USERLAYER WHERE LAYERNAME = 'Browser'")
        off = self.db.scalar("SELECT LAYERID FROM MAP_USERLAYER WHERE LAYERNAME = 'Aus'")
        head, tail = "<vekmap><Text T=\"", "\"/></vekmap>"
        big = head + "x" * (75000 - len(head) - len(tail)) + tail
        self.assertEqual(len(big), 75000)
        self.db.exec("INSERT INTO MAP_LAGEKARTE (LAYERID, DATEN) VALUES (%s, '<VEKMAP><Punkt N=\"1\"/></VekMap>'),"
                     " (%s, '%s'), (%s, '<vekmap><Punkt N=\"2\"/></vekmap>'), (%s, '<vekmap><Aus/></vekmap>')"
                     % (on, on, big, on, off))
        own = self.db.scalar("SELECT LAYERID FROM MAP_USERLAYER WHERE LAYERNAME = 'Lagekarte_api_nordheim (VEKsync)'")
        self.db.exec("DELETE FROM MAP_LAGEKARTE WHERE LAYERID = %s" % own)
        self.db.exec("INSERT INTO MAP_LAGEKARTE (LAYERID, DATEN) VALUES (%s, '<vekmap><Eigen/></vekmap>')" % own)
        master = self.answer("getlagekarte", lage_user="API_Master")
        self.assertIn('<Punkt N="1"/>\r\n', master)
        self.assertIn('<Punkt N="2"/>\r\n', master)
        self.assertNotIn("xxxx", master)
        self.assertNotIn("<Aus/>", master)
        self.assertNotIn("vekmap", master.lower())
        self.assertNotIn("<Eigen/>", master)
        cases = [("api_nordheim", "<Eigen/>\r\n"), ("niemand", "<>"), ("", "<>"), ("api_master", "<>")]
        for user, expected in cases:
            with self.subTest(user):
                self.assertEqual(self.answer("getlagekarte", "Suedheim", lage_user=user), expected)
        self.assertIn("[DEBUG] Lagekarten user: niemand", self.service.log())
        self.assertIn("[DEBUG] Lagekarten update: /api/getlagekarte?lage_user=niemand", self.service.log())

    # ---- master data ----

    def test_stammdaten(self):
        tables = ["stammtest", "benutzer", "nichtda", "strassen", "stichworte", "einsatzmittel where 1=1"]
        self.assertEqual(self.answer("getstammdaten", tabelle="all"), {"Stammdaten": tables})
        # Two sections of one name: the first place, the last list.
        text = self.answer("getstammdaten", tabelle="stammtest")
        self.assertEqual(text, 'ID,TEXT,WERT,ZEIT,leer'
                               ';1,a#59b#44c,1.5,05.03.2024 00:00:00,(NULL)'
                               ';2,x#13#10y,-0.25,05.03.2024 14:07:09,'
                               ';3,"say ""hi""#44 ok",(NULL),(NULL),q')
        self.assertIn("Outgoing Stammdaten: stammtest, 3 Zeilen", self.service.log())
        users = self.answer("getstammdaten", tabelle="benutzer")
        hashes = [h for (h,) in self.db.rows("SELECT PASSWORT FROM BENUTZER WHERE PASSWORT <> ''")]
        self.assertTrue(hashes)
        for h in hashes + ["geheimer-login-schluessel"]:
            self.assertIn(h, users)
            self.assertNotIn(h, self.service.log())
        self.assertIn("Outgoing Stammdaten: benutzer, %s Zeilen" % self.db.scalar("SELECT COUNT(*) FROM BENUTZER"),
                      self.service.log())

    def test_stammdaten_refused(self):
        port = self.folder.port
        auth = "Authorization: Bearer " + self.tokens["*"]
        for name, query, line in [
                ("no table", "", b"HTTP/1.1 400 Es muss eine Tabelle \xfcbergeben werden"),
                ("a capitalised name", "?tabelle=STAMMTEST",
                 b"HTTP/1.1 400 Die \xfcbergebene Tabelle kann nicht \xfcbermittelt werden")]:
            with self.subTest(name):
                head = "GET /api/getstammdaten%s HTTP/1.1\r\nHost: x\r\n%s\r\nConnection: close\r\n\r\n" % (query, auth)
                self.assertEqual(raw_status_line(port, head), line)
        for table, logged in [("nichtda", "nichtda"), ("strassen", "strassen"), ("stichworte", "stichworte"),
                              ("einsatzmittel where 1=1", "einsatzmittel where 1=1")]:
            with self.subTest(table):
                a = self.call("GET", "getstammdaten", "*", tabelle=table)
                self.assertEqual((a.status, a.header("Content-Type")), (500, "text/plain; charset=UTF-8"))
                self.assertRegex(self.service.log(), r"\[ERROR\] \[getStammdaten\] [^\r\n]*" + re.escape(logged))


class Deletions(Client):
    """Deletions of resources and patients sent, damages not."""
    vekapi = "[Senden]\r\nSchaeden=0\r\n[Debug]\r\nLevel=1\r\n"

    def test_delupdates(self):
        for art, role in [("RESSOURCE", "Nordheim"), ("DELRESSOURCE", "Nordheim"), ("SCHADEN", "Nordheim"),
                          ("DELPAT", "Nordheim"), ("DELRESSOURCE", "Suedheim"), ("EINSATZ", "Nordheim")]:
            self.db.exec("INSERT INTO api_telegramm_logger (Telegramm, Typ, Art, Benutzerrolle) VALUES"
                         " ('{\"Art\":\"%s\"}', 'X', '%s', '%s')" % (art, art, role))
        ids = dict((r[1], r[0]) for r in self.db.rows("SELECT ID, Art FROM api_telegramm_logger WHERE Benutzerrolle ="
                                                       " 'Nordheim' ORDER BY ID"))
        expected = [{"ID": ids[a], "TELEGRAMM": '{"Art":"%s"}' % a} for a in ("RESSOURCE", "DELRESSOURCE", "DELPAT")]
        cases = [("two kinds", {}, expected),
                 ("with an operation number", {"einsatznummer": 5}, expected),
                 ("lastID", {"lastID": ids["DELRESSOURCE"]}, expected[2:])]
        for name, params, rows in cases:
            with self.subTest(name):
                self.assertEqual(self.rows("getdelupdates", **params), rows)
        self.assertEqual(self.rows("getdelupdates", "*"), [])
        self.assertEqual([r["TELEGRAMM"] for r in self.rows("getdelupdates", "Suedheim")], ['{"Art":"DELRESSOURCE"}'])
        self.assertIn("[DEBUG] Delete update", self.service.log())
        self.assertEqual(self.call("GET", "getschaeden").status, 405)


class ShippedSample(Client):
    """The installation's stammdatensync.ini, as scripts/demo --api runs it."""
    stammdaten = None

    def test_sample_releases(self):
        self.assertEqual(self.answer("getstammdaten", tabelle="all"),
                         {"Stammdaten": ["stichworte", "einsatzmittel", "strassen"]})
        for table in ("stichworte", "einsatzmittel", "strassen"):
            with self.subTest(table):
                text = self.answer("getstammdaten", tabelle=table)
                records = text.split(";")
                self.assertEqual(len(records) - 1, int(self.db.scalar("SELECT COUNT(*) FROM %s" % table)))
                self.assertGreater(len(records), 1)
                header = records[0].split(",")
                self.assertIn("ID", header)
                self.assertTrue(all(len(r.split(",")) == len(header) for r in records[1:]), text)


if __name__ == "__main__":
    unittest.main()
