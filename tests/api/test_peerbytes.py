"""The bytes the interface's peers receive, through the real service on the
demo database with the stand-in central server and WebSocket clients: a call
sign that begins with a double quote stays one telegram field (written as a
quoted field) in a status, a position and a dispatch; record keys from the
sender pass the telegram builder; a unit record named by its UNIQUE_ID
announces the stored call sign; a position given as strings that hold
numbers; texts read from one installation and posted to another come out
byte for byte."""

import json
import os
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402
from test_wsmessages import MessageCase  # noqa: E402

QUOTED = '"Q'
QUOTED_FIELD = '"""Q"'  # as the telegram reader takes it back: "Q
# Texts that a second unescaping or a lost byte would change (a literal
# "&lt;" is left out: the interface writes "<" as that entity and reads the
# entity back as "<").
AWKWARD = ["C:\\neu\\temp", "a\\\\nb", "\\\"x\\\"", "Zeile 1\r\nZeile 2\tTab", "<b>fett</b> & \"zitiert\"",
           "\\u00e4 ä € 😀", "x\\/y / z", "'einfach' ; \\", "  Leer  "]


class PeerBytes(MessageCase):
    vekapi = "[Debug]\r\nLevel=0\r\n"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The marker's unit and the test units are Nordheim's, so its client may act on them.
        cls.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, STANDORT) VALUES ('MARK', '2', 'Nordheim')")
        cls.n = cls.add(cls, "pb-op", STATUS="Alarmiert")
        cls.release(cls, cls.n, "Nordheim")
        cls.db.exec("INSERT INTO einsatzabschnitte (EINSATZNUMMER, BEZEICHNUNG, UNIQUE_ID) VALUES (%s, 'EA', 'pb-ea')"
                    % cls.n)
        cls.section = cls.db.scalar("SELECT ID FROM einsatzabschnitte WHERE UNIQUE_ID = 'pb-ea'")
        cls.db.exec("UPDATE einsatz_freigabe SET push_timestamp = NOW()")

    def quoted_unit(self):
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL, STANDORT) VALUES"
                     " ('\"Q', '2', NOW(), 'Nordheim')")

    def test_1_a_leading_quote_stays_one_field(self):
        self.quoted_unit()
        text = json.dumps({"Typ": "EM", "Art": "STATUS", "Rufname": QUOTED, "Status": "3"})
        got, _, failures = self.exchange("Nordheim", text)
        self.assertEqual(got, ["UPDATE|EMITTEL|%s|BES|API_MASTER" % QUOTED_FIELD, "EM|%s|3|API_MASTER" % QUOTED_FIELD])
        self.assertEqual(failures, 0)
        text = json.dumps({"Typ": "EM", "Art": "POS", "Rufname": QUOTED, "KoordX": 8.5, "KoordY": 50.25})
        got, _, failures = self.exchange("Nordheim", text)
        self.assertEqual(got, ["UPDATE|EMGEOPOS|%s|API_MASTER" % QUOTED_FIELD])
        self.db.exec("UPDATE EINSATZMITTEL SET STATUS = '2' WHERE RUFNAME = '\"Q'")
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/dispoem", [{"RUFNAME": QUOTED, "EINSATZ_UNIQUE_ID": "pb-op"}]))
        want = ["UPDATE|EMITTEL|%s|DISPO|API_MASTER" % QUOTED_FIELD, "EINSATZ|UPDATE|%s|API_MASTER" % self.n]
        self.assertEqual(self.sent(mark, want[-1:]), want)
        self.assertEqual(self.db.scalar("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = '\"Q'"), self.n)

    def test_2_record_keys_pass_the_builder(self):
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postschaeden", [{"UNIQUE_ID": "sd|1", "EINSATZ_UNIQUE_ID": "pb-op",
                                                             "ABSCHNITT_UNIQUE_ID": "pb-ea", "BESCHREIBUNG": "x"}]))
        damage = self.db.scalar("SELECT ID FROM ea_schaeden WHERE UNIQUE_ID = 'sd|1'")
        want = ["UPDATE|EA_SCHADEN|%s|%s|sd1|API_MASTER" % (self.section, damage)]
        self.assertEqual(self.sent(mark, want), want)
        for path, uid in (("/api/postressourcen", "r|2"), ("/api/postpatienten", '"p|3')):
            self.assertAnswered(self.post(path, [{"UNIQUE_ID": uid, "EINSATZ_UNIQUE_ID": "pb-op"}]))
        resource = self.db.scalar("SELECT ID FROM ressourcen_einsatz WHERE UNIQUE_ID = 'r|2'")
        self.events()
        cases = [
            ("/api/delschaeden", "sd|1", "UPDATE|EA_SCHADEN|%s|%s|sd1|API_MASTER" % (self.section, damage)),
            ("/api/delressourcen", "r|2", "EINSATZ|RESSOURCE|%s|%s|r2|API_MASTER" % (self.n, resource)),
            ("/api/delpatienten", '"p|3', 'EINSATZ|PAT|%s|"""p3"|API_MASTER' % self.n),
        ]
        for path, uid, telegram in cases:
            with self.subTest(path):
                mark = self.central.mark()
                self.assertAnswered(self.post(path, [{"UNIQUE_ID": uid}]))
                self.assertEqual(self.sent(mark, [telegram]), [telegram])

    def test_3_unit_record_by_unique_id(self):
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, UNIQUE_ID, STANDORT) VALUES"
                     " ('PB 1', '2', 'pb-em', 'Nordheim')")
        crew = {"BESATZUNG_1": 1, "BESATZUNG_2": 2, "BESATZUNG_3": 3, "BESATZUNG_PA": 0, "BESATZUNG_GES": 6}
        self.events()  # what the tests before left
        # path, body, telegram word, event kind, call sign announced (None:
        # a key no unit has, refused to the role and not announced)
        cases = [
            ("/api/postembesatzung", [dict(crew, UNIQUE_ID="pb-em")], "BES", "BESATZUNG", "PB 1"),
            ("/api/postemabschnitt", [{"UNIQUE_ID": "pb-em", "RUFNAME": "", "ABSCHNITT_UNIQUE_ID": "pb-ea"}], "EA",
             "ABSCHNITT", "PB 1"),
            ("/api/postembesea", [dict(crew, UNIQUE_ID="pb-none")], "BESEA", "BESEA", None),
        ]
        for path, body, word, art, cs in cases:
            with self.subTest(path):
                mark = self.central.mark()
                self.assertAnswered(self.post(path, body))
                if cs is None:
                    self.assertEqual(self.central.settle(mark, 0.5), [])
                    self.assertEqual(self.events()["*"], [])
                    continue
                want = ["UPDATE|EMITTEL|%s|%s|API_MASTER" % (cs, word)]
                self.assertEqual(self.sent(mark, want), want)
                self.assertEqual(self.events()["*"],
                                 [{"Typ": "EM", "Art": art, "Rufname": cs, "Benutzer": "api_nordheim"}])
        self.assertEqual(self.db.rows("SELECT BESATZUNG_GES, ABSCHNITT FROM EINSATZMITTEL WHERE RUFNAME = 'PB 1'"),
                         [["6", self.section]])

    def test_4_positions_as_strings_holding_numbers(self):
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, STANDORT) VALUES ('PB 2', '2', 'Nordheim')")
        # KoordX, KoordY as JSON values; the stored pair, or None: refused
        cases = [
            ('"8.5"', '"50.25"', ["8.5", "50.25"]),
            ('"-1e1"', "0.5", ["-10", "0.5"]),
            ("7", '"-0.125"', ["7", "-0.125"]),
            ('"8,5"', "50", None),
            ('" 8.5"', "50", None),
            ('"8.5 "', "50", None),
            ('""', "50", None),
            ('"acht"', "50", None),
            ("true", "50", None),
        ]
        for x, y, stored in cases:
            with self.subTest(x=x, y=y):
                before = self.db.rows("SELECT KOORDX, KOORDY FROM EINSATZMITTEL WHERE RUFNAME = 'PB 2'")
                text = '{"Typ": "EM", "Art": "POS", "Rufname": "PB 2", "KoordX": %s, "KoordY": %s}' % (x, y)
                got, events, failures = self.exchange("Nordheim", text)
                rows = self.db.rows("SELECT KOORDX, KOORDY FROM EINSATZMITTEL WHERE RUFNAME = 'PB 2'")
                if stored is None:
                    # Refused: nothing written, sent or passed on (the log's
                    # line comes once a second for the same text).
                    self.assertEqual((got, rows), ([], before))
                    self.assertEqual(events, {r: [] for r in self.texts})
                else:
                    self.assertEqual((got, failures, rows), (["UPDATE|EMGEOPOS|PB 2|API_MASTER"], 0, [stored]))
                    self.assertEqual(events["*"], [text])
        self.assertIn("Fehler bei Empfang von WS-Daten: KoordX ist keine Zahl", self.service.log())

    def get(self, endpoint, **params):
        a = self.request("GET", "/api/" + endpoint + "?" + urllib.parse.urlencode(params),
                         headers={"Authorization": "Bearer " + self.tokens["api_nordheim"]})
        self.assertEqual(a.status, 200, a.body)
        return json.loads(a.body)

    def test_5_texts_from_one_installation_to_another(self):
        """A record read through the interface and posted again (as the
        other installation's sync service does, into its own operation)
        stores every text as the first one holds it."""
        other = self.add("pb-other", STATUS="Alarmiert")
        self.release(other, "Nordheim")
        texts = {"MELDENDER": AWKWARD[0], "MELDEWEG": AWKWARD[1], "MELDUNG": "|".join(AWKWARD)}
        for i, text in enumerate(AWKWARD):
            with self.subTest(text=text):
                uid = "pb-rm-%d" % i
                record = dict(texts, MELDENDER=text, UNIQUE_ID=uid, EINSATZ_UNIQUE_ID="pb-op")
                self.assertAnswered(self.post("/api/postrueckmeldungen", [record]))
                first = [r for r in self.get("getrueckmeldungen", einsatznummer=self.n) if r["UNIQUE_ID"] == uid]
                self.assertEqual(len(first), 1)
                again = {k: v for k, v in first[0].items() if k in texts}
                again.update(UNIQUE_ID=uid + "-b", EINSATZ_UNIQUE_ID="pb-other")
                self.assertAnswered(self.post("/api/postrueckmeldungen", [again]))
                columns = ", ".join("HEX(%s)" % c for c in texts)
                stored = self.db.rows("SELECT %s FROM RUECKMELDUNGEN WHERE UNIQUE_ID IN ('%s', '%s-b') ORDER BY ID"
                                      % (columns, uid, uid))
                posted = [record[c].encode("utf-8").hex().upper() for c in texts]
                self.assertEqual(stored, [posted, posted])
                second = [r for r in self.get("getrueckmeldungen", einsatznummer=other) if r["UNIQUE_ID"] == uid + "-b"]
                self.assertEqual({k: second[0][k] for k in texts}, {k: first[0][k] for k in texts})
        self.events()

    def from_central(self, telegram):
        p = self.central.proc
        mark = self.central.mark()
        p.proc.stdin.write("send\t" + telegram + "\n")
        p.proc.stdin.flush()
        p.wait_line(lambda l: l.startswith("OK\t") or l.startswith("ERR\t"), start=mark)

    def test_6_marked_task_telegrams_come_back_as_events(self):
        """The central server passes every telegram on; those the interface
        marked beyond a field "API" (the automatic tasks' of a dispatch)
        become the events of the unmarked telegram, the interface's own
        stay without one."""
        def event(art, key, typ="EINSATZ"):
            member = "Rufname" if typ == "EM" else "Enr"
            return {"Typ": typ, "Art": art, member: key, "Benutzer": "API_Master"}
        n = self.n
        after = event("VERLAUF", n)  # a plain telegram behind each case: its event ends the case
        cases = [
            ("EINSATZ|UPDATE|%s_MASTER" % n, [event("UPDATE", n)]),
            ("EINSATZ|MASSN|%s_MASTER" % n, [event("MASSN", n)]),
            ("UPDATE|EMITTEL|PB 3|DISPO_MASTER", [event("DISPO", "PB 3", "EM")]),
            ("EINSATZ|UPDATE|%s|API_MASTER" % n, []),
            ("ALARM|AUSLOESEN_MASTER", []),
            ("EINSATZ|AUFGABEN|%s_MASTER" % n, []),
        ]
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, STANDORT) VALUES ('PB 3', '3', 'Nordheim')")
        self.events()
        for telegram, want in cases:
            with self.subTest(telegram):
                self.from_central(telegram)
                self.from_central("EINSATZ|VERLAUF|%s" % n)
                texts = self.texts["*"]
                end = time.monotonic() + 20
                while not any(json.loads(t) == after for t in texts[self.used["*"]:] if t != "2"):
                    self.assertLess(time.monotonic(), end, "no event of the telegram behind")
                    time.sleep(0.05)
                self.assertEqual(self.events()["*"], want + [after])


if __name__ == "__main__":
    unittest.main()
