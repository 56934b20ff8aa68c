"""Sections of an operation through the real program on the demo database,
with the stand-in central server receiving the telegrams: sections from a
template (twice, unknown, with sub-sections under every section of the
parent's name), single main and sub-sections with their signs, and the
section edits: deletion with its refusals and its three emptiness tests,
renaming, the command contact and the helper list."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

MAIN_SIGN = "VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJFQUwiLz4="
SUB_SIGN = "VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+"
# 25 characters, several of them two bytes long
LONG_USER = "übungsleiterin_müller_äöß"


def md5_password(user, password):
    """The stored password of the default installation (characters beyond
    ASCII count as "?")."""
    import hashlib
    plain = "V4!" + user.lower() + ":" + password + "*+7"
    return hashlib.md5("".join(c if ord(c) < 128 else "?" for c in plain).encode()).hexdigest()


class Abschnitte(outside_peers.QuietCentral):

    @classmethod
    def prepare(cls):
        super().prepare()
        # An installation that lets section users make sections.
        cls.allow("abschnitt", "newabschnitt")
        cls.db.exec(
            "INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES (70, 'Alarmiert'), (71, 'Alarmiert'),"
            " (72, 'Alarmiert'), (73, 'Geschlossen'), (74, 'Alarmiert');"
            # two main sections (NULL and empty HAUPTABSCHNITT), three below the first
            "INSERT INTO STANDARD_ABSCHNITTE (ID, vorlage, BEZEICHNUNG, RUFNAME, EAL, KANAL, TZ, HAUPTABSCHNITT) VALUES"
            " (50, 'Probe', 'Leitung', 'ELW 9', 'Herr A', 'K1', 'VEKTZ_A', NULL),"
            " (51, 'Probe', 'Nord', 'R2', 'Frau B', 'K2', 'VEKTZ_B', 'Leitung'),"
            " (52, 'Probe', 'Logistik', 'R3', '', 'K3', 'VEKTZ_C', ''),"
            " (53, 'Probe', 'Süd', '', '', 'K4', 'VEKTZ_D', 'Leitung'),"
            " (54, 'Probe', 'Mitte', '', '', 'K5', 'VEKTZ_E', 'Leitung'),"
            # a row below a sub-section finds only sections made before
            " (55, 'Tief', 'Unter Nord', '', '', 'K6', 'VEKTZ_F', 'Nord');"
            "INSERT INTO BENUTZER (BENUTZERNAME, PASSWORT, NAME, VORNAME, VEKWEB, ADMINRECHTE) VALUES"
            " ('%s', '%s', 'Müller', 'Erika', 1, 4);"
            "INSERT INTO LF_BENUTZER_FUNKTIONEN (BENUTZER, FUNKTION) VALUES ('%s', 'ELW 1');"
            % (LONG_USER, md5_password(LONG_USER, "vek"), LONG_USER))

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def sections(self, number):
        return self.db.rows("SELECT ID, BEZEICHNUNG, RUFNAME, EAL, KANAL, PARENT, TAKTZEICHEN, LASTCHANGE_USER"
                            " FROM EINSATZABSCHNITTE WHERE EINSATZNUMMER = %d ORDER BY ID" % number)

    def new(self, number, bezeichnung, cookie=None, **extra):
        return self.action(cookie or self.elw, "newabschnitt", einsatznummer=number, bezeichnung=bezeichnung,
                           **extra).body

    def count(self):
        return int(self.db.scalar("SELECT COUNT(*) FROM EINSATZABSCHNITTE"))

    # ---- newabschnitt ----

    def test_template_twice_puts_sub_sections_under_every_parent(self):
        before = self.count()
        mark = self.central.mark()
        self.assertEqual(self.new("70", "§Probe"), "ok")
        first = self.sections(70)
        self.assertEqual([r[1:] for r in first], [
            ["Leitung", "ELW 9", "Herr A", "K1", "-1", "VEKTZ_A", "einsatzleiter"],
            ["Logistik", "R3", "", "K3", "-1", "VEKTZ_C", "einsatzleiter"],
            ["Nord", "R2", "Frau B", "K2", first[0][0], "VEKTZ_B", "einsatzleiter"],
            ["Süd", "", "", "K4", first[0][0], "VEKTZ_D", "einsatzleiter"],
            ["Mitte", "", "", "K5", first[0][0], "VEKTZ_E", "einsatzleiter"]])
        ids = [r[0] for r in first]
        self.assertEqual(self.sent(mark, ["EINSATZ|ABSCHNITTE|70"]),
                         ["UPDATE|ABSCHNITT|" + i for i in ids] + ["EINSATZ|ABSCHNITTE|70"])

        # Again: the main sections once more, the sub-sections under both
        # "Leitung", by ascending parent.
        mark = self.central.mark()
        self.assertEqual(self.new("70", "§Probe"), "ok")
        second = self.sections(70)[5:]
        leitung2 = second[0][0]
        self.assertEqual([(r[1], r[5]) for r in second], [
            ("Leitung", "-1"), ("Logistik", "-1"),
            ("Nord", ids[0]), ("Süd", ids[0]), ("Mitte", ids[0]),
            ("Nord", leitung2), ("Süd", leitung2), ("Mitte", leitung2)])
        self.assertEqual(self.sent(mark, ["EINSATZ|ABSCHNITTE|70"]),
                         ["UPDATE|ABSCHNITT|" + r[0] for r in second] + ["EINSATZ|ABSCHNITTE|70"])

        # Below a sub-section: under each "Nord" made before.
        self.assertEqual(self.new("70", "§Tief"), "ok")
        nord = [r[0] for r in self.sections(70) if r[1] == "Nord"]
        self.assertEqual([r[5] for r in self.sections(70) if r[1] == "Unter Nord"], nord)
        self.assertEqual(len(nord), 3)
        self.assertEqual(self.count(), before + 5 + 8 + 3)
        # Other operations are not parents.
        self.assertEqual(self.new("71", "§Tief"), "ok")
        self.assertEqual(self.sections(71), [])

    def test_unknown_template_sends_only_the_operation(self):
        before = self.count()
        mark = self.central.mark()
        self.assertEqual(self.new("72", "§Gibt es nicht"), "ok")
        self.assertEqual(self.count(), before)
        self.assertEqual(self.sent(mark, ["EINSATZ|ABSCHNITTE|72"]), ["EINSATZ|ABSCHNITTE|72"])

    def test_single_main_and_sub_sections_get_their_signs(self):
        cases = [("-1", "-1", MAIN_SIGN), ("", "-1", MAIN_SIGN)]
        for parent, stored, sign in cases:
            with self.subTest(parent=parent):
                mark = self.central.mark()
                self.assertEqual(self.new("72", "Haupt <%s>" % parent, parent=parent, rufname="Florian 1",
                                          eal="Frau C", kanal="TMO 1"), "ok")
                row = self.sections(72)[-1]
                self.assertEqual(row[1:], ["Haupt <%s>" % parent, "Florian 1", "Frau C", "TMO 1", stored, sign,
                                           "einsatzleiter"])
                self.assertEqual(self.sent(mark, ["EINSATZ|ABSCHNITTE|72"]),
                                 ["UPDATE|ABSCHNITT|" + row[0], "EINSATZ|ABSCHNITTE|72"])
        main = self.sections(72)[-1][0]
        self.assertEqual(self.new("72", "Unter", parent=main), "ok")
        self.assertEqual(self.sections(72)[-1][5:7], [main, SUB_SIGN])

    def test_refused_requests_write_and_send_nothing(self):
        abschnitt = self.session("abschnitt", "vek", "Abschnitt Nord")
        cases = [
            # (operation, name, extra, session)
            ("72", "Neu", {"parent": "x"}, None),
            ("72", "Neu", {"parent": "5|1"}, None),
            ("73", "Neu", {}, None),  # closed
            ("73", "§Probe", {}, None),
            ("", "Neu", {}, None),
            ("72", "", {}, None),
            ("7x", "Neu", {}, None),
            ("72", "Neu", {}, abschnitt),  # not the section user's operation
        ]
        before = self.count()
        mark = self.central.mark()
        for number, name, extra, cookie in cases:
            with self.subTest(number=number, name=name, extra=extra):
                self.assertEqual(self.new(number, name, cookie, **extra), "error")
        self.assertEqual(self.count(), before)
        self.assertEqual(self.central.settle(mark), [])
        self.assertIn("Fehler bei NewAbschnitt: ", self.service.log())

    # ---- deleteabschnitt ----

    def add_section(self, number, name, parent=-1):
        self.db.exec("INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG, EAL, RUFNAME, KANAL, PARENT)"
                     " VALUES (%d, '%s', 'EAL', 'RN', 'KN', %d)" % (number, name, parent))
        return int(self.db.scalar("SELECT MAX(ID) FROM EINSATZABSCHNITTE"))

    def delete(self, number, abschnitt, cookie=None):
        return self.action(cookie or self.elw, "deleteabschnitt", einsatznummer=number, abschnitt=abschnitt).body

    def test_delete_refusals_in_their_order(self):
        unit = self.add_section(74, "Mit Einheit")
        res = self.add_section(74, "Mit Ressource")
        top = self.add_section(74, "Mit Unterabschnitt")
        self.add_section(74, "Darunter", top)
        free = self.add_section(74, "Nur fremd benannt")
        closed = self.add_section(73, "Geschlossen mit Einheit")
        self.db.exec(
            "INSERT INTO EINSATZMITTEL (RUFNAME, EINSATZ, EINSATZNUMMER, ABSCHNITT) VALUES"
            " ('Abschnitt Einheit', 74, 74, '%d'), ('Zu 73', NULL, 73, '%d'),"
            # a unit of another operation that names the section does not hold it
            " ('Fremde Einheit', 71, 71, '%d');"
            "INSERT INTO RESSOURCEN_EINSATZ (EINSATZNUMMER, ABSCHNITT_ID, TYP, BEZEICHNUNG, ANZAHL) VALUES"
            " (74, %d, 'Personal', 'Helfer', 3);" % (unit, closed, free, res))
        busy = "Es sind noch Einheiten / Unterabschnitte in diesem Abschnitt aktiv!"
        cases = [
            ("", str(unit), "Keine Einsatznummer"),
            ("74", "", "Kein Abschnitt angegeben"),
            ("", "", "Keine Einsatznummer"),
            ("73", str(closed), "Einsatz ist bereits geschlossen!"),
            ("9999", str(unit), "Einsatz ist bereits geschlossen!"),
            ("74", str(unit), busy),
            ("74", str(res), busy),
            ("74", str(top), busy),
            ("74", "x", ""),
            ("7 4", str(unit), ""),
        ]
        before = self.count()
        mark = self.central.mark()
        for number, abschnitt, answer in cases:
            with self.subTest(number=number, abschnitt=abschnitt):
                self.assertEqual(self.delete(number, abschnitt), answer)
        self.assertEqual(self.count(), before)
        self.assertEqual(self.central.settle(mark), [])
        self.assertIn("Fehler deleteabschnitt: ", self.service.log())
        # A unit of another operation does not keep the section.
        self.assertEqual(self.delete("74", str(free)), "OK")

    def test_delete_writes_the_log_and_detaches_patients(self):
        gone = self.add_section(74, "Leer")
        kept = self.add_section(74, "Bleibt")
        self.db.exec("INSERT INTO PATIENTEN (EINSATZNUMMER, ABSCHNITT_ID, NAME) VALUES"
                     " (74, %d, 'Weg'), (74, %d, 'Bleibt'), (71, %d, 'Fremd')" % (gone, kept, gone))
        mark = self.central.mark()
        self.assertEqual(self.delete("74", str(gone)), "OK")
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSATZABSCHNITTE WHERE ID = %d" % gone), "0")
        self.assertEqual(self.db.rows("SELECT NAME, COALESCE(ABSCHNITT_ID, 'NULL') FROM PATIENTEN"
                                      " WHERE NAME IN ('Weg', 'Bleibt', 'Fremd') ORDER BY NAME"),
                         [["Bleibt", str(kept)], ["Fremd", str(gone)], ["Weg", "NULL"]])
        self.assertEqual(self.db.rows("SELECT BENUTZER, TYP, EINTRAG FROM SYSLOG_EINSAETZE WHERE EINSATZNUMMER = 74"
                                      " AND EINTRAG LIKE '%%Leer%%'"),
                         [["einsatzleiter", "1",
                           'Einsatzabschnitt "Leer" [EAL, RN, KN] gelöscht. (DB-ID: %d)' % gone]])
        self.assertEqual(self.sent(mark, ["UPDATE|ABSCHNITT|%d" % gone]),
                         ["EINSATZ|ABSCHNITTE|74", "UPDATE|ABSCHNITT|%d" % gone])

    # ---- abschnittupdate ----

    def update(self, cookie, number, id, **fields):
        return self.action(cookie, "abschnittupdate", einsatznummer=number, id=id, **fields).body

    def test_update_renames_within_the_operation_only(self):
        mine = self.add_section(72, "Alt")
        foreign = self.add_section(71, "Fremd")
        long_user = self.session(LONG_USER, "vek", "ELW 1")
        mark = self.central.mark()
        self.assertEqual(self.update(long_user, "72", str(mine), bezeichnung="Neu & <b>", eal="E", rufname="R",
                                     kanal="K"), "OK")
        self.assertEqual(self.db.rows("SELECT BEZEICHNUNG, EAL, RUFNAME, KANAL, LASTCHANGE_USER"
                                      " FROM EINSATZABSCHNITTE WHERE ID = %d" % mine),
                         [["Neu & <b>", "E", "R", "K", LONG_USER[:20]]])
        self.assertEqual(self.sent(mark, ["UPDATE|ABSCHNITT|%d" % mine]),
                         ["EINSATZ|ABSCHNITTE|72", "UPDATE|ABSCHNITT|%d" % mine])
        # A section of another operation: "OK", nothing changed.
        self.assertEqual(self.update(self.elw, "72", str(foreign), bezeichnung="Übernommen"), "OK")
        self.assertEqual(self.db.scalar("SELECT BEZEICHNUNG FROM EINSATZABSCHNITTE WHERE ID = %d" % foreign), "Fremd")
        cases = [("", str(mine), "Keine Einsatznummer"), ("72", "", "Kein Abschnitt angegeben"),
                 ("73", str(mine), "Einsatz ist bereits geschlossen!"), ("72", "1 OR 1=1", "")]
        for number, id, answer in cases:
            with self.subTest(number=number, id=id):
                self.assertEqual(self.update(self.elw, number, id, bezeichnung="X"), answer)
        self.assertEqual(self.db.scalar("SELECT BEZEICHNUNG FROM EINSATZABSCHNITTE WHERE ID = %d" % mine), "Neu & <b>")

    # ---- saveeinsatzleitung ----

    def test_command_contact_inserted_then_replaced(self):
        def save(number, name):
            return self.action(self.elw, "saveeinsatzleitung", einsatznummer=number, el_name=name,
                               el_rufname="ELW 1", el_kanal="TMO 310", el_telefon="0170 1").body
        mark = self.central.mark()
        self.assertEqual(save("72", "Erster"), "OK")
        self.assertEqual(save("72", "Zweiter"), "OK")
        self.assertEqual(self.db.rows("SELECT EL_NAME, EL_RUFNAME, EL_KANAL, EL_TELEFON FROM EINSAETZE_KOMMUNIKATION"
                                      " WHERE EINSATZNUMMER = 72"), [["Zweiter", "ELW 1", "TMO 310", "0170 1"]])
        self.assertEqual(self.sent(mark, ["EINSATZ|ABSCHNITTE|72"] * 2),
                         ["EINSATZ|ABSCHNITTE|72", "EINSATZ|ABSCHNITTE|72"])
        self.assertEqual(save("", "X"), "Keine Einsatznummer")
        self.assertEqual(save("73", "X"), "Einsatz ist bereits geschlossen!")
        # A failure answers its own message.
        self.assertIn("kein gültiger Integerwert", save("7;2", "X"))
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSAETZE_KOMMUNIKATION WHERE EINSATZNUMMER = 73"), "0")

    # ---- hlferfassungloeschen ----

    def test_helper_removed_from_its_operation(self):
        self.db.exec("INSERT INTO HELFER (EINSATZNUMMER, NAME) VALUES (72, 'Eins'), (71, 'Anders')")
        mine = self.db.scalar("SELECT ID FROM HELFER WHERE NAME = 'Eins'")
        foreign = self.db.scalar("SELECT ID FROM HELFER WHERE NAME = 'Anders'")
        def remove(number, id):
            return self.action(self.elw, "hlferfassungloeschen", einsatznummer=number, id=id).body
        self.assertEqual(remove("72", ""), "Kein Abschnitt angegeben")
        self.assertEqual(remove("", mine), "Keine Einsatznummer")
        self.assertEqual(remove("72", "x"), "")
        mark = self.central.mark()
        self.assertEqual(remove("72", foreign), "OK")
        self.assertEqual(remove("72", mine), "OK")
        self.assertEqual(self.db.rows("SELECT NAME FROM HELFER WHERE NAME IN ('Eins', 'Anders')"), [["Anders"]])
        self.assertEqual(self.sent(mark, ["EINSATZ|HELFER|72"] * 2), ["EINSATZ|HELFER|72", "EINSATZ|HELFER|72"])


if __name__ == "__main__":
    unittest.main()
