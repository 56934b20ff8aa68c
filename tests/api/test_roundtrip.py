"""What the POST endpoints of the interface write comes back through the
matching GET endpoints, through the real service on the demo database:
operation records, units, events and deletions posted by api_nordheim for an
operation released to Nordheim are read with the members and values as
posted (keys as strings, DATETIME as Unix seconds, as RecordToJSON types
them); Suedheim reads "[]", "*" the same rows as Nordheim. One case per
pair of endpoints; every answer is checked against openapi.json."""

import base64
import json
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402
import images  # noqa: E402
from test_getendpoints import seconds, validated  # noqa: E402

USERS = {"Nordheim": "api_nordheim", "Suedheim": "abteilung", "*": "api_zentrale"}
OP = "rt-op"
T = 1717236000          # 2024-06-01 10:00:00 as Unix seconds
FUTURE = 4102444800     # 2100-01-01
PHOTO = images.jpeg(40, 30)
CREW = {"PERSONAL": "Meier, Schulz", "BESATZUNG_1": 1, "BESATZUNG_2": 2, "BESATZUNG_3": 3, "BESATZUNG_PA": 2,
        "BESATZUNG_GES": 6, "AUFTRAG": "Wasser; \"Nord\""}


def wire(value):
    """A text as the interface writes it: angle brackets as "&lt;" and "&gt;",
    which the readers of the interface (its own writers too) turn back."""
    return value.replace("<", "&lt;").replace(">", "&gt;") if isinstance(value, str) else value


def rec(uid, **members):
    return dict(members, UNIQUE_ID=uid, EINSATZ_UNIQUE_ID=OP)


# Operation records: post path, body (one record), GET endpoint, GET
# parameters beyond the operation, the members that come back otherwise
# than posted (None: left out of the comparison), the members the service
# sets. Sections first: the later records name them.
RECORDS = [
    ("/api/posteinsatzabschnitte",
     rec("rt-ea", BEZEICHNUNG="Abschnitt Nord", EAL="Meier", KANAL="K 1", RUFNAME="EAL 1", ZUSATZ="z",
         KOORDX=8.25, KOORDY=50.5, BEREICH="B", NUMMER="7", TAKTZEICHEN="<tz/>"),
     "geteinsatzabschnitte", {}, {}, {"LASTCHANGE_USER": "api_nordheim"}),
    ("/api/posteinsatzabschnitte", rec("rt-ea2", BEZEICHNUNG="Unterabschnitt", PARENT_UNIQUE_ID="rt-ea"),
     "geteinsatzabschnitte", {}, {}, {"LASTCHANGE_USER": "api_nordheim"}),
    ("/api/postrueckmeldungen",
     rec("rt-rm", MELDENDER="Zugführer", MELDEWEG="Funk", MELDUNG="Lage; \"unklar\",\r\nzweite Zeile", ADD_TIME=T,
         VEKCUSER="vc", VEKCID="17"),
     "getrueckmeldungen", {}, {}, {"ADD_USER": "api_nordheim"}),
    ("/api/posteinsatzverlauf",
     rec("rt-vl", ADD_TIMESTAMP=T + 60, VERLAUFID="v-1", TYP="Info", VON="ELW", AN="Leitstelle", EINTRAG="Eintrag",
         AUFTRAG="Auftrag", ABSCHNITT="Nord"),
     "geteinsatzverlauf", {}, {}, {"ADD_USER": "api_nordheim"}),
    ("/api/postmassnahmen", rec("rt-ms", ADD_TIME=T + 120, EINTRAG="Absperren", TYP="Sicherung", STATUS="offen"),
     "getmassnahmen", {}, {}, {"ADD_USER": "api_nordheim"}),
    ("/api/postressourcen",
     rec("rt-res", TYP="Sand", BEZEICHNUNG="Sandsäcke", ANZAHL=40, LASTCHANGE=T + 180, ABSCHNITT_UNIQUE_ID="rt-ea"),
     "getressourcen", {}, {}, {}),
    ("/api/postschaeden",
     rec("rt-sd", BESCHREIBUNG="Keller", ANZAHL=2, FRAGLICH=1, TAKTZEICHEN="<tz/>", ABSCHNITT_UNIQUE_ID="rt-ea2"),
     "getschaeden", {}, {"FRAGLICH": "1"}, {}),
    ("/api/postpatienten",
     rec("rt-pat", NAME="Muster", VORNAME="Erika", GESCHLECHT="w", GEBDATUM="01.02.1960", EM="RTW 1", PATNUMMER="P-1",
         KOMMENTAR="k", ADDTIME=T + 240, TRANSPORTART="liegend", VERLETZUNG="Bein", SICHTUNGSKATEGORIE="II",
         PAT_ALTER="64", ZIELORT="Klinik", LASTCHANGE=T + 300, TAGS="a,b", ABSCHNITT_UNIQUE_ID="rt-ea"),
     "getpatienten", {}, {}, {}),
    # The database breaks the Base64 text into lines; the bytes stay.
    ("/api/postfoto",
     rec("rt-foto", FILENAME="lage.jpg", JPG=base64.b64encode(PHOTO).decode(), KOORDX=8.5, KOORDY=50.25,
         ADD_TIMESTAMP=T + 360),
     "getfotos", {}, {"JPG": None}, {"ADD_USER": "api_nordheim"}),
]

ID_TABLES = {"geteinsatzabschnitte": "einsatzabschnitte", "getrueckmeldungen": "rueckmeldungen",
             "geteinsatzverlauf": "einsatzverlauf", "getmassnahmen": "massnahmen",
             "getressourcen": "ressourcen_einsatz", "getschaeden": "ea_schaeden", "getpatienten": "patienten",
             "getfotos": "einsatz_fotos"}


class RoundTrip(apipost.APIPostCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.n = cls.add(cls, OP, ORT="Testdorf")
        cls.db.exec("DELETE FROM einsatz_freigabe WHERE EINSATZNUMMER = %s" % cls.n)
        cls.release(cls, cls.n, "Nordheim")
        cls.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL, STANDORT, BESATZUNG_1, BESATZUNG_GES)"
                    " VALUES ('RT 1', '2', '2024-06-01 09:00:00', 'Nordheim', 0, 0)")

    def get(self, endpoint, role, **params):
        target = "/api/" + endpoint + ("?" + urllib.parse.urlencode(params) if params else "")
        a = self.request("GET", target, headers={"Authorization": "Bearer " + self.tokens[USERS[role]]})
        return validated(self, endpoint, a)

    def assertRoles(self, endpoint, pick, expected, foreign=(), **params):
        """Nordheim and "*" read the expected rows (picked from the answer),
        the foreign roles "[]"."""
        for role in USERS:
            with self.subTest(endpoint=endpoint, role=role):
                got = self.get(endpoint, role, **params)
                if role in foreign:
                    self.assertEqual(got, [])
                else:
                    self.assertEqual([pick(r) for r in got if pick(r) is not None], expected)

    def posted(self, path, body, user="api_nordheim"):
        self.assertAnswered(self.post(path, body, user))

    def test_1_operation_records(self):
        for path, record, endpoint, params, changed, stamped in RECORDS:
            with self.subTest(path=path, uid=record["UNIQUE_ID"]):
                self.posted(path, [record])
                uid = record["UNIQUE_ID"]
                key = self.db.scalar("SELECT ID FROM %s WHERE UNIQUE_ID = '%s'" % (ID_TABLES[endpoint], uid))
                self.assertIsNotNone(key, uid)
                expected = dict(record, ID=key, **stamped)
                expected.update(changed)
                expected = {k: wire(v) for k, v in expected.items() if v is not None}

                def pick(row, uid=uid, names=expected):
                    if row.get("UNIQUE_ID") != uid:
                        return None
                    missing = sorted(set(names) - set(row))
                    return {k: row.get(k) for k in names} if not missing else ("missing", missing)
                self.assertRoles(endpoint, pick, [expected], foreign=("Suedheim",), einsatznummer=self.n,
                                 **params)
        # Stored with its angle brackets.
        self.assertEqual(self.db.scalar("SELECT TAKTZEICHEN FROM ea_schaeden WHERE UNIQUE_ID = 'rt-sd'"), "<tz/>")
        photo = [r for r in self.get("getfotos", "Nordheim", einsatznummer=self.n) if r["UNIQUE_ID"] == "rt-foto"]
        self.assertEqual(base64.b64decode(photo[0]["JPG"]), PHOTO)
        # A single row by its ID answers the same members.
        pat = self.db.scalar("SELECT ID FROM patienten WHERE UNIQUE_ID = 'rt-pat'")
        self.assertRoles("getpatienten", lambda r: (r["UNIQUE_ID"], r["ABSCHNITT_UNIQUE_ID"]), [("rt-pat", "rt-ea")],
                         foreign=("Suedheim",), ID=pat)

    def test_2_units_and_events(self):
        cs = "RT 1"

        def unit_rows(members):
            return lambda r: {k: r.get(k) for k in members} if r.get("RUFNAME") == cs else None

        def dispatch():
            return [{"ID": self.db.scalar("SELECT MAX(ID) FROM EM_EINSAETZE WHERE RUFNAME = '%s'" % cs),
                     "RUFNAME": cs,
                     "LASTCHANGE": seconds(self.db, "(SELECT MAX(DISPONIERT) FROM EM_EINSAETZE WHERE RUFNAME = '%s')"
                                           % cs),
                     "EINSATZ_UNIQUE_ID": OP}]

        def unit_time(column):
            return seconds(self.db, "(SELECT %s FROM EINSATZMITTEL WHERE RUFNAME = '%s')" % (column, cs))

        crew = dict(CREW, RUFNAME=cs)
        # post path, body, GET endpoint, GET parameters, the members compared, expected rows, foreign roles
        cases = [
            ("dispatch", "/api/dispoem", [{"RUFNAME": cs, "EINSATZ_UNIQUE_ID": OP}], "getemdispo", {"rufname": cs},
             ["ID", "RUFNAME", "LASTCHANGE", "EINSATZ_UNIQUE_ID"], dispatch, ("Suedheim",)),
            ("the operation's dispatches", None, None, "getemdispo", {"einsatznummer": self.n},
             ["ID", "RUFNAME", "LASTCHANGE", "EINSATZ_UNIQUE_ID"], dispatch, ("Suedheim",)),
            ("crew", "/api/postembesatzung", [crew], "getembesatzung", {"rufname": cs},
             ["RUFNAME", "LASTCHANGE"] + list(CREW),
             lambda: [dict(CREW, RUFNAME=cs, LASTCHANGE=unit_time("ZEITSTEMPEL"))], ("Suedheim",)),
            ("section", "/api/postemabschnitt", [{"RUFNAME": cs, "ABSCHNITT_UNIQUE_ID": "rt-ea"}], "getemabschnitt",
             {"rufname": cs}, ["RUFNAME", "LASTCHANGE", "ABSCHNITT_UNIQUE_ID"],
             lambda: [{"RUFNAME": cs, "LASTCHANGE": unit_time("ABSCHNITTZEITSTEMPEL"), "ABSCHNITT_UNIQUE_ID": "rt-ea"}],
             ("Suedheim",)),
            ("crew with section", "/api/postembesea", [dict(crew, BESATZUNG_GES=5, ABSCHNITT_UNIQUE_ID="rt-ea2")],
             "getembesea", {"rufname": cs, "einsatznummer": self.n},
             ["RUFNAME", "LASTCHANGE", "BESATZUNG_GES", "PERSONAL", "AUFTRAG", "ABSCHNITT_UNIQUE_ID"],
             lambda: [{"RUFNAME": cs, "BESATZUNG_GES": 5, "PERSONAL": CREW["PERSONAL"], "AUFTRAG": CREW["AUFTRAG"],
                       "ABSCHNITT_UNIQUE_ID": "rt-ea2",
                       "LASTCHANGE": seconds(self.db, "(SELECT GREATEST(ZEITSTEMPEL, ABSCHNITTZEITSTEMPEL) FROM"
                                                      " EINSATZMITTEL WHERE RUFNAME = '%s')" % cs)}], ("Suedheim",)),
            # Events have no operation: every role reads them.
            ("event", "/api/postereignisse",
             [{"UNIQUE_ID": "rt-er", "BEZEICHNUNG": "Stadtfest", "BESCHREIBUNG": "Umzug <Markt>, \"groß\"", "BEGINN": T,
               "ENDE": FUTURE, "ORT": "Testdorf", "STRASSE": "Markt", "KOORDX": 8.5, "KOORDY": 50.25}],
             "getereignisse", {},
             ["ID", "UNIQUE_ID", "BEZEICHNUNG", "BESCHREIBUNG", "BEGINN", "ENDE", "ORT", "STRASSE", "KOORDX", "KOORDY"],
             lambda: [{"ID": self.db.scalar("SELECT ID FROM EREIGNISSE WHERE UNIQUE_ID = 'rt-er'"),
                       "UNIQUE_ID": "rt-er", "BEZEICHNUNG": "Stadtfest",
                       "BESCHREIBUNG": wire("Umzug <Markt>, \"groß\""),
                       "BEGINN": T, "ENDE": FUTURE, "ORT": "Testdorf", "STRASSE": "Markt", "KOORDX": 8.5,
                       "KOORDY": 50.25}], ()),
            # Withdrawn: no dispatch any more, the unit's time alike for every role.
            ("withdrawal", "/api/postementz", [{"RUFNAME": cs}], "getemdispo", {"rufname": cs}, ["RUFNAME"],
             lambda: [], ()),
            ("the withdrawn unit", None, None, "getementz", {"rufname": cs}, ["RUFNAME", "LASTCHANGE"],
             lambda: [{"RUFNAME": cs, "LASTCHANGE": unit_time("ZEITSTEMPEL")}], ()),
            ("its crew", None, None, "getembesatzung", {"rufname": cs}, ["RUFNAME"], lambda: [], ()),
        ]
        for name, path, body, endpoint, params, members, expected, foreign in cases:
            with self.subTest(name):
                if path:
                    self.posted(path, body)
                pick = unit_rows(members)
                if endpoint == "getereignisse":
                    pick = (lambda r: {k: r.get(k) for k in members} if r.get("UNIQUE_ID") == "rt-er" else None)
                self.assertRoles(endpoint, pick, expected(), foreign=foreign, **params)

    def test_3_deletions(self):
        self.posted("/api/postressourcen", [rec("del-res", BEZEICHNUNG="Pumpe")])
        self.posted("/api/postschaeden", [rec("del-sd", BESCHREIBUNG="Dach")])
        self.posted("/api/postpatienten", [rec("del-pat", NAME="Meier")])
        last = int(self.db.scalar("SELECT COALESCE(MAX(ID), 0) FROM api_telegramm_logger"))
        for path, uid in (("/api/delressourcen", "del-res"), ("/api/delschaeden", "del-sd"),
                          ("/api/delpatienten", "del-pat")):
            self.posted(path, [{"UNIQUE_ID": uid}])
        arts = [("DELRESSOURCE", "del-res"), ("DELSCHADEN", "del-sd"), ("DELPAT", "del-pat")]
        rows = self.get("getdelupdates", "Nordheim", lastID=last)
        self.assertEqual([json.loads(r["TELEGRAMM"]) for r in rows],
                         [apipost.event(art, uid, "api_nordheim") for art, uid in arts])
        self.assertTrue(all(int(r["ID"]) > last for r in rows), rows)
        # The log is kept per release role: none for Suedheim, none for "*".
        for role in ("Suedheim", "*"):
            self.assertEqual(self.get("getdelupdates", role, lastID=last), [])
        # The deleted rows are gone from their endpoints.
        for endpoint, uid in (("getressourcen", "del-res"), ("getschaeden", "del-sd"), ("getpatienten", "del-pat")):
            self.assertRoles(endpoint, lambda r, uid=uid: r["UNIQUE_ID"] if r.get("UNIQUE_ID") == uid else None, [],
                             foreign=("Suedheim",), einsatznummer=self.n)


if __name__ == "__main__":
    unittest.main()
