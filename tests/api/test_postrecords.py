"""The POST endpoints of an operation's records through the real service on
the demo database, with the stand-in central server and WebSocket clients of
the roles Nordheim, Suedheim and "*": each record kind and each deletion for
an operation of Nordheim with its rows, telegrams and events counted; the
records that are skipped (unknown, closed or foreign operation, journal-like
rows posted again, a foreign row by UNIQUE_ID); the failures; a 10 MiB photo
byte for byte."""

import base64
import hashlib
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402
import images  # noqa: E402

NONE = {r: [] for r in apipost.ROLES}
SMALL_JPEG = images.jpeg(64, 48)


class PostRecords(apipost.APIPostCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.n = cls.operation_of("rec-nord", "Nordheim")
        cls.s = cls.operation_of("rec-sued", "Suedheim")
        cls.closed = cls.operation_of("rec-zu", "Nordheim", STATUS="Geschlossen")
        cls.section = cls.section_of("sec-nord", cls.n)

    @classmethod
    def operation_of(cls, uid, role, **columns):
        number = cls.add(cls, uid, **columns)
        cls.release(cls, number, role)
        return number

    @classmethod
    def section_of(cls, uid, number):
        cls.db.exec("INSERT INTO einsatzabschnitte (EINSATZNUMMER, BEZEICHNUNG, UNIQUE_ID) VALUES (%s, 'EA %s', '%s')"
                    % (number, uid, uid))
        return cls.db.scalar("SELECT ID FROM einsatzabschnitte WHERE UNIQUE_ID = '%s'" % uid)

    def id_of(self, table, uid):
        return self.db.scalar("SELECT ID FROM %s WHERE UNIQUE_ID = '%s'" % (table, uid))

    def row(self, table, uid, columns):
        return self.db.rows("SELECT %s FROM %s WHERE UNIQUE_ID = '%s'" % (columns, table, uid))

    def assertSkipped(self, path, body, user="api_nordheim"):
        mark = self.central.mark()
        self.assertAnswered(self.post(path, body, user))
        self.assertEqual(self.central.settle(mark, 0.3), [])
        self.assertEqual(self.events(), NONE)

    def assertAnnounced(self, mark, telegrams, events, roles=("Nordheim", "*")):
        """The telegrams in order, and the events (art, key) for the roles."""
        self.assertEqual(self.sent(mark, telegrams[-1:]), telegrams)
        expected = [apipost.event(art, key, "api_nordheim") for art, key in events]
        self.assertEqual(self.events(), {r: expected if r in roles else [] for r in apipost.ROLES})

    def test_each_record_kind(self):
        n, sec = str(self.n), self.section
        op = {"EINSATZ_UNIQUE_ID": "rec-nord"}
        # path, body, check(): telegrams, events, rows (table, uid, columns, expected)
        cases = [
            ("/api/postrueckmeldungen",
             [dict(op, UNIQUE_ID="rm-1", MELDUNG="Lage", ABSCHNITT_UNIQUE_ID="sec-nord", ADD_USER="fremd")],
             lambda: (["EINSATZ|RUECKM|%s|API_MASTER" % n], [("RUECKM", n)],
                      [("rueckmeldungen", "rm-1", "EINSATZNUMMER, ABSCHNITT_ID, ADD_USER, MELDUNG",
                        [n, sec, "api_nordheim", "Lage"])])),
            # Rule A: without the section member the record's own ABSCHNITT_ID stays.
            ("/api/posteinsatzverlauf", [dict(op, UNIQUE_ID="vl-1", EINTRAG="Eintrag", ABSCHNITT_ID=77)],
             lambda: (["EINSATZ|VERLAUF|%s|API_MASTER" % n], [("VERLAUF", n)],
                      [("einsatzverlauf", "vl-1", "EINSATZNUMMER, ABSCHNITT_ID, ADD_USER", [n, "77", "api_nordheim"])])),
            ("/api/postmassnahmen", [dict(op, UNIQUE_ID="ms-1", EINTRAG="Riegel", ABSCHNITT_UNIQUE_ID="kein-ea")],
             lambda: (["EINSATZ|MASSN|%s|API_MASTER" % n], [("MASSN", n)],
                      [("massnahmen", "ms-1", "EINSATZNUMMER, ABSCHNITT_ID", [n, "-1"])])),
            # A section: its telegram, the event, then the operation's telegram.
            ("/api/posteinsatzabschnitte",
             [dict(op, UNIQUE_ID="sec-kind", BEZEICHNUNG="Nord 2", PARENT_UNIQUE_ID="sec-nord"),
              dict(op, UNIQUE_ID="sec-waise", BEZEICHNUNG="Waise", PARENT_UNIQUE_ID="kein-ea")],
             lambda: (["UPDATE|ABSCHNITT|%s|API_MASTER" % self.id_of("einsatzabschnitte", "sec-kind"),
                       "EINSATZ|ABSCHNITTE|%s|API_MASTER" % n,
                       "UPDATE|ABSCHNITT|%s|API_MASTER" % self.id_of("einsatzabschnitte", "sec-waise"),
                       "EINSATZ|ABSCHNITTE|%s|API_MASTER" % n],
                      [("ABSCHNITT", self.id_of("einsatzabschnitte", "sec-kind")),
                       ("ABSCHNITT", self.id_of("einsatzabschnitte", "sec-waise"))],
                      [("einsatzabschnitte", "sec-kind", "EINSATZNUMMER, PARENT, LASTCHANGE_USER",
                        [n, sec, "api_nordheim"]),
                       ("einsatzabschnitte", "sec-waise", "PARENT", ["-1"])])),
            # Rule B: -1 without the section member.
            ("/api/postressourcen",
             [dict(op, UNIQUE_ID="res-1", BEZEICHNUNG="Sandsäcke", ANZAHL=200),
              dict(op, UNIQUE_ID="res-2", BEZEICHNUNG="Pumpe", ABSCHNITT_UNIQUE_ID="sec-nord")],
             lambda: (["EINSATZ|RESSOURCE|%s|%s|API_MASTER" % (n, self.id_of("ressourcen_einsatz", "res-1")),
                       "EINSATZ|RESSOURCE|%s|%s|API_MASTER" % (n, self.id_of("ressourcen_einsatz", "res-2"))],
                      [("RESSOURCE", self.id_of("ressourcen_einsatz", "res-1")),
                       ("RESSOURCE", self.id_of("ressourcen_einsatz", "res-2"))],
                      [("ressourcen_einsatz", "res-1", "EINSATZNUMMER, ABSCHNITT_ID, ANZAHL", [n, "-1", "200"]),
                       ("ressourcen_einsatz", "res-2", "ABSCHNITT_ID", [sec])])),
            # Rule E: an unknown section leaves EA_ID unset, its key "0".
            ("/api/postschaeden",
             [dict(op, UNIQUE_ID="sd-1", BESCHREIBUNG="Baum", ABSCHNITT_UNIQUE_ID="sec-nord"),
              dict(op, UNIQUE_ID="sd-2", BESCHREIBUNG="Keller", ABSCHNITT_UNIQUE_ID="kein-ea")],
             lambda: (["UPDATE|EA_SCHADEN|%s|%s|sd-1|API_MASTER" % (sec, self.id_of("ea_schaeden", "sd-1")),
                       "UPDATE|EA_SCHADEN|0|%s|sd-2|API_MASTER" % self.id_of("ea_schaeden", "sd-2")],
                      [("SCHADEN", self.id_of("ea_schaeden", "sd-1")), ("SCHADEN", self.id_of("ea_schaeden", "sd-2"))],
                      [("ea_schaeden", "sd-1", "EINSATZNUMMER, EA_ID", [n, sec]),
                       ("ea_schaeden", "sd-2", "EINSATZNUMMER, EA_ID", [n, "NULL"])])),
            ("/api/postpatienten",
             [dict(op, UNIQUE_ID="pat-1", NAME="Muster"), dict(op, UNIQUE_ID="pat-2", NAME="Meier", VORNAME=None)],
             lambda: (["EINSATZ|PAT|%s|%s|API_MASTER" % (n, self.id_of("patienten", "pat-1")),
                       "EINSATZ|PAT|%s|%s|API_MASTER" % (n, self.id_of("patienten", "pat-2"))],
                      [("PAT", self.id_of("patienten", "pat-1")), ("PAT", self.id_of("patienten", "pat-2"))],
                      [("patienten", "pat-1", "EINSATZNUMMER, ABSCHNITT_ID, NAME", [n, "-1", "Muster"]),
                       ("patienten", "pat-2", "NAME, VORNAME IS NULL", ["Meier", "1"])])),
            ("/api/postfoto",
             [dict(op, UNIQUE_ID="foto-1", FILENAME="a.jpg", JPG=base64.b64encode(SMALL_JPEG).decode())],
             lambda: (["EINSATZ|FOTO|%s|%s|API_MASTER" % (n, self.id_of("einsatz_fotos", "foto-1")),
                       "EINSATZ|VERLAUF|%s|API_MASTER" % n],
                      [("FOTO", n)],
                      [("einsatz_fotos", "foto-1", "EINSATZNUMMER, HEX(JPG), ADD_USER",
                        [n, SMALL_JPEG.hex().upper(), "api_nordheim"])])),
        ]
        for path, body, check in cases:
            with self.subTest(path):
                mark = self.central.mark()
                self.assertAnswered(self.post(path, body))
                telegrams, events, rows = check()
                self.assertAnnounced(mark, telegrams, events)
                for table, uid, columns, expected in rows:
                    self.assertEqual(self.row(table, uid, columns), [expected], (table, uid))
        self.assertIn("[DEBUG] IncomingRückmeldung wird verarbeitet", self.service.log())

        # Deletions: a first unknown patient leaves one telegram and one event.
        res, sd = self.id_of("ressourcen_einsatz", "res-1"), self.id_of("ea_schaeden", "sd-1")
        cases = [
            ("/api/delpatienten", [{"UNIQUE_ID": "pat-unbekannt"}, {"UNIQUE_ID": "pat-2"}],
             ["EINSATZ|PAT|%s|pat-2|API_MASTER" % n], [("DELPAT", "pat-2")], ("patienten", "pat-2")),
            ("/api/delressourcen", [{"UNIQUE_ID": "res-1"}],
             ["EINSATZ|RESSOURCE|%s|%s|res-1|API_MASTER" % (n, res)], [("DELRESSOURCE", "res-1")],
             ("ressourcen_einsatz", "res-1")),
            ("/api/delschaeden", [{"UNIQUE_ID": "sd-1"}],
             ["UPDATE|EA_SCHADEN|%s|%s|sd-1|API_MASTER" % (sec, sd)], [("DELSCHADEN", "sd-1")], ("ea_schaeden", "sd-1")),
        ]
        for path, body, telegrams, events, (table, uid) in cases:
            with self.subTest(path):
                mark = self.central.mark()
                self.assertAnswered(self.post(path, body))
                self.assertAnnounced(mark, telegrams, events)
                self.assertEqual(self.row(table, uid, "ID"), [])
        self.assertEqual(self.row("patienten", "pat-1", "NAME"), [["Muster"]])
        # A deleted row is made again by a later post.
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postpatienten", [dict(op, UNIQUE_ID="pat-2", NAME="Neu")]))
        self.assertAnnounced(mark, ["EINSATZ|PAT|%s|%s|API_MASTER" % (n, self.id_of("patienten", "pat-2"))],
                             [("PAT", self.id_of("patienten", "pat-2"))])

    def test_skipped_records(self):
        n, s = str(self.n), str(self.s)
        self.db.exec("INSERT INTO rueckmeldungen (EINSATZNUMMER, MELDUNG, UNIQUE_ID) VALUES (%s, 'alt', 'rm-alt')" % n)
        self.db.exec("INSERT INTO patienten (EINSATZNUMMER, NAME, UNIQUE_ID) VALUES (%s, 'Süd', 'pat-sued')" % s)
        self.db.exec("INSERT INTO patienten (EINSATZNUMMER, NAME, UNIQUE_ID) VALUES (%s, 'Zu', 'pat-zu')"
                     % self.closed)
        self.db.exec("INSERT INTO ressourcen_einsatz (EINSATZNUMMER, BEZEICHNUNG, UNIQUE_ID) VALUES (%s, 'S', 'res-sued')"
                     % s)
        cases = [
            ("operation unknown", "/api/postrueckmeldungen", [{"UNIQUE_ID": "x-1", "EINSATZ_UNIQUE_ID": "gibt-es-nicht"}]),
            ("no operation named", "/api/postrueckmeldungen", [{"UNIQUE_ID": "x-2", "MELDUNG": "m"}]),
            ("operation closed", "/api/postmassnahmen", [{"UNIQUE_ID": "x-3", "EINSATZ_UNIQUE_ID": "rec-zu"}]),
            ("operation not released", "/api/postpatienten", [{"UNIQUE_ID": "x-4", "EINSATZ_UNIQUE_ID": "rec-sued"}]),
            ("an empty record", "/api/postressourcen", [{"unbekannt": 1}]),
            ("a feedback message posted again", "/api/postrueckmeldungen",
             [{"UNIQUE_ID": "rm-alt", "EINSATZ_UNIQUE_ID": "rec-nord", "MELDUNG": "neu"}]),
            # A foreign row named by UNIQUE_ID under the caller's own operation.
            ("a row of a foreign operation", "/api/postpatienten",
             [{"UNIQUE_ID": "pat-sued", "EINSATZ_UNIQUE_ID": "rec-nord", "NAME": "gekapert"}]),
            ("a row of a closed operation", "/api/postpatienten",
             [{"UNIQUE_ID": "pat-zu", "EINSATZ_UNIQUE_ID": "rec-nord", "NAME": "wieder offen"}]),
            ("deleting a foreign row", "/api/delressourcen", [{"UNIQUE_ID": "res-sued"}]),
            ("deleting a row of a closed operation", "/api/delpatienten", [{"UNIQUE_ID": "pat-zu"}]),
            ("deleting nothing known", "/api/delschaeden", [{"UNIQUE_ID": "sd-unbekannt"}, {}]),
        ]
        for name, path, body in cases:
            with self.subTest(name):
                self.assertSkipped(path, body)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM rueckmeldungen WHERE UNIQUE_ID LIKE 'x-%'"), "0")
        self.assertEqual(self.row("rueckmeldungen", "rm-alt", "MELDUNG"), [["alt"]])
        self.assertEqual(self.row("patienten", "pat-sued", "EINSATZNUMMER, NAME"), [[s, "Süd"]])
        self.assertEqual(self.row("patienten", "pat-zu", "NAME"), [["Zu"]])
        self.assertEqual(self.row("ressourcen_einsatz", "res-sued", "BEZEICHNUNG"), [["S"]])

        # Three resources, the second of a foreign operation: the first and the third.
        mark = self.central.mark()
        body = [{"UNIQUE_ID": "r3-%d" % i, "EINSATZ_UNIQUE_ID": uid} for i, uid in
                enumerate(("rec-nord", "rec-sued", "rec-nord"))]
        self.assertAnswered(self.post("/api/postressourcen", body))
        ids = [self.id_of("ressourcen_einsatz", "r3-%d" % i) for i in (0, 2)]
        self.assertAnnounced(mark, ["EINSATZ|RESSOURCE|%s|%s|API_MASTER" % (n, i) for i in ids],
                             [("RESSOURCE", i) for i in ids])
        self.assertEqual(self.row("ressourcen_einsatz", "r3-1", "ID"), [])

        # Role "*" may change the foreign row; the events go to its operation's roles.
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postpatienten", [{"UNIQUE_ID": "pat-sued", "EINSATZ_UNIQUE_ID": "rec-sued",
                                                              "NAME": "zentral"}], "api_zentrale"))
        pid = self.id_of("patienten", "pat-sued")
        self.assertEqual(self.sent(mark, ["EINSATZ|PAT|%s|%s|API_MASTER" % (s, pid)]),
                         ["EINSATZ|PAT|%s|%s|API_MASTER" % (s, pid)])
        self.assertEvents("PAT", pid, "api_zentrale", {"Suedheim", "*"})
        self.assertEqual(self.row("patienten", "pat-sued", "NAME"), [["zentral"]])

    def test_failures(self):
        before = self.db.scalar("SELECT COUNT(*) FROM massnahmen")
        cases = [
            ("no UNIQUE_ID", "/api/postmassnahmen", [{"EINSATZ_UNIQUE_ID": "rec-nord", "EINTRAG": "x"}],
             "[ERROR] UNIQUE_ID fehlt, daher kann der Eintrag nicht zugewiesen werden"),
            ("EINSATZNUMMER sent", "/api/postmassnahmen",
             [{"UNIQUE_ID": "f-2", "EINSATZ_UNIQUE_ID": "rec-nord", "EINSATZNUMMER": 1}], "[ERROR] "),
            ("not an array", "/api/delpatienten", {"UNIQUE_ID": "pat-1"},
             "[ERROR] Fehler beim Verarbeiten einer JSON: Fehler beim Auslesen der JSON: "),
        ]
        for name, path, body, line in cases:
            with self.subTest(name):
                log = len(self.service.log())
                mark = self.central.mark()
                self.assertAnswered(self.post(path, body), 500)
                self.assertEqual(self.central.settle(mark, 0.3), [])
                self.assertIn(line, self.service.log()[log:])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM massnahmen"), before)
        self.assertEqual(self.events(), NONE)

    def test_large_photo(self):
        # A photo followed by 10 MiB that its decoder never reads.
        data = SMALL_JPEG + os.urandom(10 * 1024 * 1024)
        body = [{"UNIQUE_ID": "foto-gross", "EINSATZ_UNIQUE_ID": "rec-nord", "FILENAME": "gross.jpg",
                 "JPG": base64.b64encode(data).decode()}]
        mark = self.central.mark()
        self.assertAnswered(self.post("/api/postfoto", body))
        pid = self.id_of("einsatz_fotos", "foto-gross")
        self.assertAnnounced(mark, ["EINSATZ|FOTO|%s|%s|API_MASTER" % (self.n, pid), "EINSATZ|VERLAUF|%s|API_MASTER" % self.n],
                             [("FOTO", self.n)])
        self.assertEqual(self.row("einsatz_fotos", "foto-gross", "LENGTH(JPG), MD5(JPG)"),
                         [[str(len(data)), hashlib.md5(data).hexdigest()]])
        # Posted again, the stored photo stays as it is.
        self.assertSkipped("/api/postfoto", [dict(body[0], JPG=base64.b64encode(b"anders").decode())])
        self.assertEqual(self.row("einsatz_fotos", "foto-gross", "MD5(JPG)"), [[hashlib.md5(data).hexdigest()]])

    def test_photos_refused(self):
        """Photos the upload would refuse are skipped with their reason;
        the photos beside them in the body are stored."""
        # name, JPG text, the reason logged
        cases = [
            ("random bytes", base64.b64encode(os.urandom(4096)).decode(), "Not a JPEG file"),
            ("a PNG", base64.b64encode(images.png(8, 8, (255, 0, 0))).decode(), "Not a JPEG file"),
            ("more than 100 megapixels", base64.b64encode(images.jpeg(64, 48, "forge=20000x20000")).decode(),
             "Das Bild hat 20000 x 20000 Pixel"),
            ("no Base64 text", "kein Bild!", "Der Text ist kein Base64"),
        ]
        for i, (name, text, reason) in enumerate(cases):
            with self.subTest(name):
                log = len(self.service.log())
                good = ["foto-ok-%d-%d" % (i, k) for k in range(2)]
                body = [{"UNIQUE_ID": good[0], "EINSATZ_UNIQUE_ID": "rec-nord", "JPG": base64.b64encode(SMALL_JPEG).decode()},
                        {"UNIQUE_ID": "foto-bad-%d" % i, "EINSATZ_UNIQUE_ID": "rec-nord", "JPG": text},
                        {"UNIQUE_ID": good[1], "EINSATZ_UNIQUE_ID": "rec-nord", "JPG": base64.b64encode(SMALL_JPEG).decode()}]
                mark = self.central.mark()
                self.assertAnswered(self.post("/api/postfoto", body))
                ids = [self.id_of("einsatz_fotos", uid) for uid in good]
                telegrams = []
                for pid in ids:
                    telegrams += ["EINSATZ|FOTO|%s|%s|API_MASTER" % (self.n, pid), "EINSATZ|VERLAUF|%s|API_MASTER" % self.n]
                self.assertAnnounced(mark, telegrams, [("FOTO", self.n), ("FOTO", self.n)])
                self.assertEqual(self.row("einsatz_fotos", "foto-bad-%d" % i, "ID"), [])
                self.assertIn("[ERROR] Bild konnte nicht verarbeitet werden. Das Bild ist kein gültiges JPEG. " + reason,
                              self.service.log()[log:])
                self.assertIn("(UNIQUE_ID foto-bad-%d)" % i, self.service.log()[log:])


if __name__ == "__main__":
    unittest.main()
