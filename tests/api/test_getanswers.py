"""The answers of every GET endpoint of the interface and of data.json on
the demo database, grown by a few hundred journal rows among them one of
12,000 characters and by long map elements, with tokens of the roles Nordheim and "*": status,
content type and body byte for byte as recorded in getanswers.txt. What
depends on the moment the demo was loaded is replaced before the
comparison: UUIDs by their number of appearance in the answer, Unix seconds
and German date-times by a mark. Rows are read from the server one at a
time; this keeps the answers they make the same.

    python3 tests/api/test_getanswers.py --write   records the answers anew
"""

import hashlib
import os
import re
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

RECORDED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "getanswers.txt")
VEKAPI = "[Senden]\r\nEinsatzStatus=1\r\n[Debug]\r\nLevel=0\r\n"
STAMMDATEN = "[EINSATZMITTEL]\r\nFelder=ID,RUFNAME,STATUS,STANDORT\r\n[STICHWORTE]\r\nFelder=ID,STICHWORT\r\n"
USERS = {"Nordheim": "api_nordheim", "*": "api_zentrale"}

RECORDS = ["geteinsaetze", "geteinsatzabschluss", "getrueckmeldungen", "geteinsatzverlauf",
           "geteinsatzabschnitte", "getmassnahmen", "getressourcen", "getschaeden", "getpatienten", "getfotos"]
UNITS = ["getemdispo", "getementz", "getemabschnitt", "getembesatzung", "getembesea"]


def requests():
    """(role, target) of every answer compared."""
    out = []
    for role in USERS:
        for endpoint in RECORDS:
            for query in ({}, {"einsatznummer": 1}, {"einsatznummer": 1, "lastID": 3}):
                out.append((role, endpoint, query))
        for endpoint in UNITS:
            out += [(role, endpoint, {}), (role, endpoint, {"einsatznummer": 1})]
        out += [(role, "getereignisse", {}), (role, "getdelupdates", {}), (role, "getstatusupdates", {}),
                (role, "getenrfromuuid", {"uuid": "x"}), (role, "getlagekarte", {"lage_user": "API_Master"}),
                (role, "getlagekarte", {"lage_user": "api_nordheim"}), (role, "getstammdaten", {"tabelle": "all"}),
                (role, "getstammdaten", {"tabelle": "einsatzmittel"}),
                (role, "getstammdaten", {"tabelle": "stichworte"})]
    return [(role, "/api/" + e + ("?" + urllib.parse.urlencode(q) if q else "")) for role, e, q in out]


UUID = re.compile(rb"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")
SECONDS = re.compile(rb"(?<![0-9])1[5-9][0-9]{8}(?![0-9])")
GERMAN = re.compile(rb"[0-3][0-9]\.[01][0-9]\.[12][0-9]{3}( [0-2][0-9]:[0-5][0-9]:[0-5][0-9])?")


def normalized(body):
    seen = {}

    def uuid(m):
        return b"<uuid %d>" % seen.setdefault(m.group(0).lower(), len(seen) + 1)
    return GERMAN.sub(b"<datum>", SECONDS.sub(b"<sekunden>", UUID.sub(uuid, body)))


def line(name, answer):
    body = normalized(answer.raw)
    return "%s\t%d\t%s\t%d\t%s" % (name, answer.status, answer.header("Content-Type") or "", len(body),
                                   hashlib.sha256(body).hexdigest())


class Answers(vekweb_run.ServiceTestCase):
    settings = [("API", "Aktiv", "1"), ("API", "StammDatenSync", "1")]

    @classmethod
    def prepare(cls):
        with open(os.path.join(cls.folder.path, "vekapi.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(VEKAPI)
        with open(os.path.join(cls.folder.path, "stammdatensync.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(STAMMDATEN)
        cls.db.exec("INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, ADD_USER, ADD_TIMESTAMP, TYP, VON, AN, EINTRAG) "
                    "SELECT 1, 'einsatzleiter', '2024-05-01 10:00:00' + INTERVAL seq MINUTE, 'Lagemeldung', "
                    "'ELW 1', IF(seq % 7 = 0, NULL, 'Leitstelle'), CONCAT('Meldung ', seq, ': Lage \"ruhig\"; "
                    "Kräfte\\tim Einsatz.') FROM seq_1_to_300")
        cls.db.exec("INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, ADD_USER, ADD_TIMESTAMP, TYP, EINTRAG) "
                    "VALUES (1, 'einsatzleiter', '2024-05-02 10:00:00', 'Lagemeldung', REPEAT('Langer Text ä ', 1000))")
        # The latest section change of the units decides one row: no two at the same second.
        cls.db.exec("UPDATE EINSATZMITTEL SET ABSCHNITTZEITSTEMPEL = '2024-05-01 10:00:00' + INTERVAL ID SECOND")
        # Long map elements on both layers the map reads, their wrappers in other letter cases.
        for layer in (1, 3):
            cls.db.exec("INSERT INTO MAP_LAGEKARTE (LAYERID, DATEN) VALUES (%d, CONCAT('<VEKmap><element typ=\"Text\">', "
                        "REPEAT('Lage <b>ä</b> ', 500), '</element></vekMAP>'))" % layer)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tokens = cls.api_tokens(USERS)
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()

    def answers(self):
        out = []
        for role, target in requests():
            a = self.get(target, headers={"Authorization": "Bearer " + self.tokens[role]})
            out.append(line(role + " " + target, a))
        for query in ("data=einsaetze_offen", "data=einsatzverlauf&einsatznummer=1",
                      "data=einsatzverlauf&einsatznummer=3"):
            out.append(line("elw /data.json?" + query, self.get("/data.json?" + query, self.elw)))
        return out

    def test_answers_as_recorded(self):
        got = self.answers()
        if os.environ.get("VEK_WRITE_ANSWERS"):
            with open(RECORDED, "w", encoding="utf-8", newline="\n") as f:
                f.write("\n".join(got) + "\n")
            self.skipTest("recorded anew")
        with open(RECORDED, encoding="utf-8") as f:
            recorded = f.read().splitlines()
        self.assertEqual(len(got), len(recorded))
        for g, r in zip(got, recorded):
            self.assertEqual(g, r)
        # The long entry came back whole, and the lists are not empty.
        self.assertTrue(any("geteinsatzverlauf?einsatznummer=1\t200" in g and int(g.split("\t")[3]) > 12000
                            for g in got))


if __name__ == "__main__":
    if "--write" in sys.argv:
        sys.argv.remove("--write")
        os.environ["VEK_WRITE_ANSWERS"] = "1"
    unittest.main()
