"""The messages API clients send on the WebSocket channel, through the real
service on the demo database with the stand-in central server on its
telegram link: unit status, position and receipt as a table of cases sent by
Bearer clients of Nordheim, Suedheim and "*" (each on units and operations
it may act on; tests/api/test_rolerights.py has the rights) and a client
with its token in the URL, whose messages are refused; the rows written, the
telegrams in order, the rebroadcast of the received text to every
connection (with only the members a status or a position has), and the
messages that are refused or ignored. A position message of a unit of its own after each case marks the
point up to which the case was processed."""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402

MARK = '{"Typ": "EM", "Art": "POS", "Rufname": "MARK", "KoordX": 0, "KoordY": 0}'
MARK_TELEGRAM = "UPDATE|EMGEOPOS|MARK|API_MASTER"
FAILURE = "Fehler bei Empfang von WS-Daten: "


def status(cs, s):
    return json.dumps({"Typ": "EM", "Art": "STATUS", "Rufname": cs, "Status": s})


class MessageCase(apipost.APIPostCase):
    url_client = True
    vekapi = "[Debug]\r\nLevel=0\r\n"

    def exchange(self, role, text):
        """Sends the text and then the marker on the client's connection;
        the telegrams before the marker's, the raw events each client got
        before the marker's rebroadcast, and the failure lines logged."""
        if role == "URL":
            # The log writes a line repeated within a second once: the
            # URL client's refusals are one text.
            time.sleep(1.2)
        failures = self.service.log().count(FAILURE)
        mark = self.central.mark()
        self.send_ws(role, text)
        if role == "URL":
            # Its messages are refused, the marker too: once the refusal is
            # logged, the marker comes from a client of "*".
            self.logged(lambda log: log.count(FAILURE) > failures)
            role = "*"
        self.send_ws(role, MARK)
        self.central.wait_telegram(MARK_TELEGRAM, mark, timeout=30)
        telegrams = self.central.telegrams(mark)
        telegrams = telegrams[:telegrams.index(MARK_TELEGRAM)]
        events = {}
        for r, texts in self.events(raw=True).items():
            self.assertEqual(texts[-1:], [MARK], r)
            events[r] = texts[:-1]
        return telegrams, events, self.service.log().count(FAILURE) - failures


    def logged(self, condition, timeout=30):
        end = time.monotonic() + timeout
        while not condition(self.service.log()):
            self.assertLess(time.monotonic(), end, "not logged")
            time.sleep(0.05)


class Messages(MessageCase):
    options = {"UNTERDRSTATUS": "8-4", "STATUS4KLARTEXT": ""}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.db.exec("UPDATE einsatz_freigabe SET push_timestamp = NOW()")
        # The marker's unit is bound to an operation released to every sender.
        mark = cls.add(cls, "w-mark")
        cls.db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, push_timestamp)"
                    " VALUES (%s, 'Nordheim', NOW()), (%s, 'Suedheim', NOW())" % (mark, mark))
        cls.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER) VALUES ('MARK', '2', %s, %s)"
                    % (mark, mark))

    def unit_row(self, cs):
        return self.db.rows("SELECT STATUS, COALESCE(EINSATZ, ''), COALESCE(EINSATZNUMMER, ''),"
                            " COALESCE(ABSCHNITT, ''), BESATZUNG_GES FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % cs)[0]

    def test_1_status_cases(self):
        n = self.add("w-op", STATUS="Erfasst")
        self.db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, push_timestamp)"
                     " VALUES (%s, 'Nordheim', NOW())" % n)
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER, ABSCHNITT, AUFTRAG,"
                     " BESATZUNG_GES, STANDORT) VALUES ('W 1', '2', %s, %s, '7', 'Wasser', 3, 'Suedheim')" % (n, n))
        self.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('W 1', %s, 1)" % n)
        unit = "UPDATE|EMITTEL|W 1|BES|API_MASTER"
        op = "EINSATZ|UPDATE|%s|API_MASTER" % n

        def em(s):
            return "EM|W 1|%s|API_MASTER" % s
        # name, sender, status, telegrams, unit row after, history text (None: no row)
        cases = [
            ("3 from Erfasst: the operation is alarmed", "Nordheim", "3", [unit, op, em("3")],
             ["3", n, n, "7", "3"], "3 - Einsatz übernommen"),
            ("4 with an empty plain text", "*", "4", [unit, em("4")], ["4", n, n, "7", "3"], "4 - Status 4"),
            ("8-4 suppressed: 8 then 4 writes nothing", "Nordheim", "8", [unit, em("8")], ["8", n, n, "7", "3"],
             "8 - Am Transportziel"),
            ("suppressed", "*", "4", [], ["8", n, n, "7", "3"], None),
            ("5 is not shown: history only", "Nordheim", "5", [em("5")], ["8", n, n, "7", "3"], "5 - Sprechwunsch"),
            ("1 next to last frees the unit, keeps its number", "Nordheim", "1", [unit, em("1")],
             ["1", "", n, "", "3"], "1 - Einsatzbereit über Funk"),
            ("2 last ends the assignment and the operation", "Nordheim", "2", [unit, op, em("2")],
             ["2", "", "", "", "0"], "2 - Einsatzbereit auf Wache"),
        ]
        for name, sender, s, telegrams, row, history in cases:
            with self.subTest(name):
                before = self.db.scalar("SELECT COUNT(*) FROM HISTORY WHERE RUFNAME = 'W 1'")
                text = status("W 1", s)
                got, events, failures = self.exchange(sender, text)
                self.assertEqual(got, telegrams)
                self.assertEqual(events, {r: [text] for r in self.texts})
                self.assertEqual(failures, 0)
                self.assertEqual(self.unit_row("W 1"), row)
                rows = self.db.rows("SELECT MELDUNG, MELDUNG_KURZ, KANAL FROM HISTORY WHERE RUFNAME = 'W 1'"
                                    " ORDER BY ID DESC LIMIT 1")
                if history is None:
                    self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM HISTORY WHERE RUFNAME = 'W 1'"), before)
                else:
                    self.assertEqual(rows, [[history, s, "VEKsync"]])
        # The stamps of 3, 4, 8 (places 1, 2, 4), 1 and 2 (5 and 6), each
        # with its check value over the database's time, flag 0; AKTIV 0 at 2.
        self.assertEqual(self.db.rows(
            "SELECT STATUS1_MANUELL, STATUS1_CHECKSUM = SHA2(CONCAT(STATUS1, '3', 'S'), 256),"
            " STATUS2_CHECKSUM = SHA2(CONCAT(STATUS2, '4', 'S'), 256),"
            " STATUS4_CHECKSUM = SHA2(CONCAT(STATUS4, '8', 'S'), 256), STATUS3 IS NULL,"
            " STATUS5_CHECKSUM = SHA2(CONCAT(STATUS5, '1', 'S'), 256),"
            " STATUS6_CHECKSUM = SHA2(CONCAT(STATUS6, '2', 'S'), 256), STATUS6_MANUELL, AKTIV"
            " FROM EM_EINSAETZE WHERE RUFNAME = 'W 1'"), [["0", "1", "1", "1", "1", "1", "1", "0", "0"]])
        self.assertEqual(self.operation("EINSATZNUMMER = %s" % n, "STATUS, LASTCHANGE_USER"), [["Beendet", "W 1"]])

    def test_2_refused_and_ignored(self):
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, STANDORT) VALUES ('W 2', '2', 'Nordheim')")
        # name, sender, text, failures logged
        cases = [
            ("a status of two characters", "Nordheim", status("W 2", "34"), 1),
            ("a status that is no digit", "*", status("W 2", "a"), 1),
            ("text that is not JSON", "Nordheim", "hallo", 0),
            ("a JSON array", "Nordheim", "[1, 2]", 1),
            ("another kind", "Nordheim", '{"Typ": "EM", "Art": "DISPO", "Rufname": "W 2"}', 0),
            ("a coordinate that is a text", "Nordheim",
             '{"Typ": "EM", "Art": "POS", "Rufname": "W 2", "KoordX": "8,5", "KoordY": 50}', 1),
            ("a coordinate longer than 64 characters", "Nordheim",
             '{"Typ": "EM", "Art": "POS", "Rufname": "W 2", "KoordX": 8.5, "KoordY": "5%s"}' % ("0" * 64), 1),
            ("a receipt from a client of the URL", "URL", '{"Typ": "EINSATZ", "Art": "ACK", "Enr": 1}', 1),
            ("a status from a client of the URL", "URL", status("W 2", "3"), 1),
            ("a position from a client of the URL", "URL",
             '{"Typ": "EM", "Art": "POS", "Rufname": "W 2", "KoordX": 1, "KoordY": 2}', 1),
            ("a status of a unit of another place", "Suedheim", status("W 2", "3"), 0),
            ("a receipt for no operation", "Nordheim", '{"Typ": "EINSATZ", "Art": "ACK", "Enr": 999999}', 1),
            ("a receipt without a number", "Nordheim", '{"Typ": "EINSATZ", "Art": "ACK", "Enr": "eins"}', 1),
        ]
        rm = self.db.scalar("SELECT COUNT(*) FROM RUECKMELDUNGEN")
        for name, sender, text, failures in cases:
            with self.subTest(name):
                got, events, logged = self.exchange(sender, text)
                self.assertEqual(got, [])
                self.assertEqual(events, {r: [] for r in self.texts})
                self.assertEqual(logged, failures)
        self.assertEqual(self.unit_row("W 2")[0], "2")
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM HISTORY WHERE RUFNAME = 'W 2'"), "0")
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM RUECKMELDUNGEN"), rm)
        log = self.service.log()
        self.assertIn(FAILURE + 'Der Status "34" ist kein Statuszeichen', log)
        self.assertIn(FAILURE + "Die Nachricht ist kein JSON-Objekt", log)
        self.assertIn(FAILURE + "Der Einsatz 999999 ist nicht vorhanden", log)
        self.assertIn(FAILURE + "Die Verbindung ", log)
        self.assertIn("[ERROR] Keine Berechtigung der Rolle Suedheim für Einsatzmittel W 2, übersprungen", log)

    def test_3_position_and_receipt(self):
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, STANDORT) VALUES ('W 3', '2', 'Suedheim')")
        cases = [
            ('{"Typ": "EM", "Art": "POS", "Rufname": "W 3", "KoordX": 8.651, "KoordY": 5.0125e1, "Zeit": 1767225600}',
             ["8.651", "50.125", "2026-01-01 00:00:00"]),
            ('{"Typ": "EM", "Art": "POS", "Rufname": "W 3", "KoordX": -1, "KoordY": 0.5}',
             ["-1", "0.5", "1969-12-31 23:59:59"]),
        ]
        for text, row in cases:
            with self.subTest(text):
                got, events, failures = self.exchange("Suedheim", text)
                self.assertEqual(got, ["UPDATE|EMGEOPOS|W 3|API_MASTER"])
                self.assertEqual(events, {r: [text] for r in self.texts})
                self.assertEqual(self.db.rows("SELECT KOORDX, KOORDY, LASTGEOPOS FROM EINSATZMITTEL"
                                              " WHERE RUFNAME = 'W 3'"), [row])

        n = self.add("w-ack")
        self.db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, push_timestamp)"
                     " VALUES (%s, 'Nordheim', NOW())" % n)
        # sender, its user, taken; Suedheim holds no release of the
        # operation: its receipt is refused.
        for sender, user, taken in (("Nordheim", "api_nordheim", True), ("Suedheim", "abteilung", False)):
            with self.subTest(sender):
                got, events, failures = self.exchange(sender, '{"Typ": "EINSATZ", "Art": "ACK", "Enr": %s}' % n)
                self.assertEqual(got, ["EINSATZ|ACK|%s" % n, "EINSATZ|RUECKM|%s|API_MASTER" % n] if taken else [])
                self.assertEqual(events, {r: [] for r in self.texts})
                self.assertEqual(failures, 0)
                self.assertEqual(self.db.rows(
                    "SELECT ADD_USER, MELDENDER, MELDEWEG, CHECKSUM = SHA2(CONCAT(ADD_TIME, 'API_MasterVEK', MELDUNG),"
                    " 256) FROM RUECKMELDUNGEN WHERE EINSATZNUMMER = %s AND MELDUNG = 'Der Einsatzeingang wurde von"
                    " %s bestätigt!'" % (n, user)), [["API_Master", user, "Sende-über-ZRV2", "1"]] if taken else [])
        self.assertIn("[ERROR] Keine Berechtigung der Rolle Suedheim für die Quittung des Einsatzes %s, übersprungen"
                      % n, self.service.log())
        self.assertEqual(self.db.rows("SELECT BENUTZERROLLE, QUITTUNG_USER, QUITTUNG_TIMESTAMP IS NOT NULL"
                                      " FROM einsatz_freigabe WHERE EINSATZNUMMER = %s" % n),
                         [["Nordheim", "api_nordheim", "1"]])


    def test_4_relayed_message_says_only_what_its_sender_proved(self):
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, STANDORT) VALUES ('W 5', '2', 'Nordheim')")

        def relayed(*pairs):
            """The channel's form of the members kept: name, colon, blank, value."""
            return "{" + ",".join('"%s": %s' % (k, json.dumps(v, ensure_ascii=False)) for k, v in pairs) + "}"
        # name, sender, text, what the others get
        cases = [
            ("a claimed user and an extra member dropped", "Nordheim",
             '{"Typ": "EM", "Art": "STATUS", "Benutzer": "einsatzleiter", "Rufname": "W 5", "Status": "3",'
             ' "Quelle": {"von": "Leitstelle"}}',
             relayed(("Typ", "EM"), ("Art", "STATUS"), ("Rufname", "W 5"), ("Status", "3"))),
            ("a second call sign after the one read", "*",
             '{"Typ":"EM","Art":"STATUS","Rufname":"W 5","Status":"4","Rufname":"MARK"}',
             relayed(("Typ", "EM"), ("Art", "STATUS"), ("Rufname", "W 5"), ("Status", "4"))),
            ("only its own members, in another order: as received", "Nordheim",
             '{ "Status":"8","Rufname" : "W 5","Art":"STATUS","Typ":"EM" }', None),
            ("a position with a claimed user", "Nordheim",
             '{"Typ": "EM", "Art": "POS", "Rufname": "W 5", "KoordX": 8.5, "KoordY": "50.25", "Zeit": 1767225600,'
             ' "Benutzer": "API_Master"}',
             relayed(("Typ", "EM"), ("Art", "POS"), ("Rufname", "W 5"), ("KoordX", 8.5), ("KoordY", "50.25"),
                     ("Zeit", 1767225600))),
            ("a time that is no whole number left out", "*",
             '{"Typ":"EM","Art":"POS","Rufname":"W 5","KoordX":1,"KoordY":2,"Zeit":"%s"}' % ("7" * 30),
             relayed(("Typ", "EM"), ("Art", "POS"), ("Rufname", "W 5"), ("KoordX", 1), ("KoordY", 2))),
            ("a position with its own members only: as received", "*",
             '{"Typ":"EM","Art":"POS","Rufname":"W 5","KoordX":1.5,"KoordY":2,"Zeit":7}', None),
        ]
        for name, sender, text, out in cases:
            with self.subTest(name):
                out = out or text
                before = self.db.scalar("SELECT COALESCE(MAX(ID), 0) FROM api_telegramm_logger")
                got, events, failures = self.exchange(sender, text)
                self.assertEqual(events, {r: [out] for r in self.texts})
                self.assertEqual(failures, 0)
                self.assertNotEqual(got, [])
                self.assertEqual(self.db.rows("SELECT Telegramm FROM api_telegramm_logger WHERE ID > %s AND"
                                              " Telegramm LIKE '%%W 5%%'" % before), [[out]])
        self.assertEqual(self.unit_row("W 5")[0], "8")

        # A call sign that no unit has: refused, nothing written, created or passed on.
        for name, sender, text in [
            ("status", "*", status("GIBTSNICHT", "3")),
            ("status of a role", "Nordheim", status("GIBTSNICHT", "3")),
            ("position", "*", '{"Typ": "EM", "Art": "POS", "Rufname": "GIBTSNICHT", "KoordX": 1, "KoordY": 2}'),
            ("status without call sign", "*", '{"Typ": "EM", "Art": "STATUS", "Status": "3"}'),
            ("position without call sign", "*", '{"Typ": "EM", "Art": "POS", "KoordX": 1, "KoordY": 2}'),
        ]:
            with self.subTest(name):
                # The log writes a line repeated within a second once.
                time.sleep(1.2)
                got, events, failures = self.exchange(sender, text)
                self.assertEqual(got, [])
                self.assertEqual(events, {r: [] for r in self.texts})
                self.assertEqual(failures, 1)
        self.assertIn(FAILURE + 'Das Einsatzmittel "GIBTSNICHT" ist nicht vorhanden', self.service.log())
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSATZMITTEL WHERE RUFNAME = 'GIBTSNICHT'"), "0")
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM HISTORY WHERE RUFNAME = 'GIBTSNICHT'"), "0")


class ReceiveOff(MessageCase):
    """Status and position messages switched off: ignored without a word."""

    vekapi = "[Empfangen]\r\nEMStatus=0\r\nEMPos=0\r\n[Debug]\r\nLevel=0\r\n"

    def test_off(self):
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES ('W 4', '2')")
        for text in (status("W 4", "3"), '{"Typ": "EM", "Art": "POS", "Rufname": "W 4", "KoordX": 1, "KoordY": 2}'):
            with self.subTest(text):
                failures = self.service.log().count(FAILURE)
                mark = self.central.mark()
                self.send_ws("*", text)
                # The receipt after it is still taken: once its telegrams
                # are in, the message before was handled.
                n = self.add("off-%d" % len(text))
                self.send_ws("*", '{"Typ": "EINSATZ", "Art": "ACK", "Enr": %s}' % n)
                self.central.wait_telegram("EINSATZ|RUECKM|%s|API_MASTER" % n, mark, timeout=30)
                self.assertEqual(self.central.telegrams(mark),
                                 ["EINSATZ|ACK|%s" % n, "EINSATZ|RUECKM|%s|API_MASTER" % n])
                self.assertEqual(self.events(), {r: [] for r in self.texts})
                self.assertEqual(self.service.log().count(FAILURE), failures)
        self.assertEqual(self.db.rows("SELECT STATUS, KOORDX IS NULL FROM EINSATZMITTEL WHERE RUFNAME = 'W 4'"),
                         [["2", "1"]])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM HISTORY WHERE RUFNAME = 'W 4'"), "0")


if __name__ == "__main__":
    unittest.main()
