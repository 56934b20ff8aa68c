"""The interface's POST bodies under parallel posters and retries, through
the real service on the demo database with the stand-in central server and
WebSocket clients of the roles Nordheim, Suedheim and "*": eight posters of
one record behind a barrier, round after round, leave one row for every
record kind, and the new rows are announced once; a post that times out at
the client while the database holds a lock, posted again, leaves one row; a
body that fails at its last record leaves every table as it was and sends
nothing, and the same body posted again, mended, writes and announces every
record once."""

import base64
import collections
import http.client
import json
import os
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402
import images  # noqa: E402

POSTERS = 8
# A photo the interface takes: a JPEG that decodes.
JPG = base64.b64encode(images.jpeg(16, 16)).decode()
ROUNDS = 5
NONE = {r: [] for r in apipost.ROLES}
CREW = {"BESATZUNG_1": 1, "BESATZUNG_2": 2, "BESATZUNG_3": 3, "BESATZUNG_PA": 2, "BESATZUNG_GES": 6}
# Every table an inbound body writes, compared whole (CHECKSUM TABLE).
TABLES = ("EINSAETZE", "einsatz_freigabe", "rueckmeldungen", "einsatzverlauf", "massnahmen", "einsatzabschnitte",
          "einsatz_fotos", "ea_schaeden", "ressourcen_einsatz", "patienten", "ereignisse", "EINSATZMITTEL",
          "EM_EINSAETZE", "HISTORY", "AUFGABEN")


class ParallelPosts(apipost.APIPostCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.db.exec("UPDATE einsatz_freigabe SET push_timestamp = NOW()")
        cls.n = cls.add(cls, "par-op")
        cls.release(cls, cls.n, "Nordheim")
        cls.other = cls.add(cls, "par-other", INTERNE_NUMMER="IN-PAR")
        cls.release(cls, cls.other, "Nordheim")
        cls.db.exec("INSERT INTO einsatzabschnitte (EINSATZNUMMER, BEZEICHNUNG, UNIQUE_ID) VALUES (%s, 'EA', 'par-ea')"
                    % cls.n)
        cls.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER, STANDORT) VALUES"
                    " ('PAR 1', '3', %s, %s, 'Nordheim')" % (cls.n, cls.n))
        cls.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('PAR 1', %s, 1)" % cls.n)

    def count(self, table, uid):
        return int(self.db.scalar("SELECT COUNT(*) FROM %s WHERE UNIQUE_ID = '%s'" % (table, uid)))

    def id_of(self, table, uid):
        return self.db.scalar("SELECT ID FROM %s WHERE UNIQUE_ID = '%s'" % (table, uid))

    def parallel(self, path, body):
        """POSTERS posts of the body (or of body(i) for poster i) started
        together; their statuses."""
        barrier = threading.Barrier(POSTERS)
        statuses = []

        def poster(i):
            barrier.wait(60)
            statuses.append(self.post(path, body(i) if callable(body) else body).status)
        threads = [threading.Thread(target=poster, args=(i,)) for i in range(POSTERS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        return statuses

    def test_parallel_posters_leave_one_row(self):
        n = str(self.n)
        op = {"EINSATZ_UNIQUE_ID": "par-op"}
        jpg = JPG
        # path, table, record of the round's UNIQUE_ID, announced per round
        # (telegram of the round's UNIQUE_ID -> how often), the event kind for
        # "*" and how often per round
        cases = [
            ("/api/postrueckmeldungen", "rueckmeldungen", lambda u: dict(op, UNIQUE_ID=u, MELDUNG="m"),
             lambda u: {"EINSATZ|RUECKM|%s|API_MASTER" % n: 1}, "RUECKM", 1),
            ("/api/posteinsatzverlauf", "einsatzverlauf", lambda u: dict(op, UNIQUE_ID=u, EINTRAG="e"),
             lambda u: {"EINSATZ|VERLAUF|%s|API_MASTER" % n: 1}, "VERLAUF", 1),
            ("/api/postfoto", "einsatz_fotos", lambda u: dict(op, UNIQUE_ID=u, FILENAME="p.jpg", JPG=jpg),
             lambda u: {"EINSATZ|FOTO|%s|%s|API_MASTER" % (n, self.id_of("einsatz_fotos", u)): 1}, "FOTO", 1),
            # Rows kept up to date: each post updates the one row.
            ("/api/posteinsatzabschnitte", "einsatzabschnitte", lambda u: dict(op, UNIQUE_ID=u, BEZEICHNUNG="b"),
             lambda u: {"UPDATE|ABSCHNITT|%s|API_MASTER" % self.id_of("einsatzabschnitte", u): POSTERS},
             "ABSCHNITT", POSTERS),
            ("/api/postpatienten", "patienten", lambda u: dict(op, UNIQUE_ID=u, NAME="p"),
             lambda u: {"EINSATZ|PAT|%s|%s|API_MASTER" % (n, self.id_of("patienten", u)): POSTERS}, "PAT", POSTERS),
            ("/api/postereignisse", "ereignisse", lambda u: {"UNIQUE_ID": u, "BEZEICHNUNG": "e"},
             lambda u: {}, None, 0),
            # A new operation: one NEW with its tasks, the others update it.
            ("/api/posteinsaetze", "EINSAETZE", lambda u: {"UNIQUE_ID": u, "MELDUNG": "neu"},
             lambda u: {"EINSATZ|NEW|%s|API_MASTER" % self.operation("UNIQUE_ID = '%s'" % u)[0][0]: 1,
                        "ALARM|AUSLOESEN_MASTER": 1,
                        "EINSATZ|UPDATE|%s|API_MASTER" % self.operation("UNIQUE_ID = '%s'" % u)[0][0]: POSTERS - 1},
             "NEW", 1),
        ]
        for path, table, record, announced, art, events in cases:
            with self.subTest(path):
                mark = self.central.mark()
                uids = ["%s-%d" % (table, r) for r in range(ROUNDS)]
                for uid in uids:
                    self.assertEqual(self.parallel(path, [record(uid)]), [200] * POSTERS, uid)
                    self.assertEqual(self.count(table, uid), 1, uid)
                sent = collections.Counter(self.central.settle(mark, 0.5))
                expected = collections.Counter()
                for uid in uids:
                    expected.update(announced(uid))
                self.assertEqual({t: sent[t] for t in expected}, dict(expected))
                if table == "EINSAETZE":
                    for uid in uids:
                        number = self.operation("UNIQUE_ID = '%s'" % uid)[0][0]
                        self.assertEqual(self.releases(number), [["Nordheim", "0"]], uid)
                got = self.events()["*"]
                self.assertEqual(len([e for e in got if e.get("Art") == art]), events * ROUNDS, got)

        # Posters of different new operations meet in the key index's gaps
        # and are run again: each operation is made once.
        for r in range(ROUNDS):
            uids = ["apart-%d-%d" % (r, i) for i in range(POSTERS)]
            mark = self.central.mark()
            self.assertEqual(self.parallel("/api/posteinsaetze", lambda i: [{"UNIQUE_ID": uids[i]}]), [200] * POSTERS)
            self.assertEqual([self.count("EINSAETZE", uid) for uid in uids], [1] * POSTERS)
            sent = self.central.settle(mark, 0.3)
            self.assertEqual(len([t for t in sent if t.startswith("EINSATZ|NEW|")]), POSTERS)
        self.events()

        # The records of units: every poster updates the one unit row and
        # its one active assignment.
        mark = self.central.mark()
        for r in range(ROUNDS):
            body = [dict(CREW, RUFNAME="PAR 1", BESATZUNG_GES=10 + r)]
            self.assertEqual(self.parallel("/api/postembesatzung", body), [200] * POSTERS)
            self.assertEqual(self.db.rows("SELECT AKTIV, BESATZUNG_GES FROM EM_EINSAETZE WHERE RUFNAME = 'PAR 1'"),
                             [["1", str(10 + r)]])
        sent = self.central.settle(mark, 0.5)
        self.assertEqual(sent, ["UPDATE|EMITTEL|PAR 1|BES|API_MASTER"] * POSTERS * ROUNDS)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSATZMITTEL WHERE RUFNAME = 'PAR 1'"), "1")
        self.events()

    def hold_lock(self, sql):
        """A client of its own that holds the locks of the statement in an
        open transaction until release() is called on what it returns."""
        s = self.db.server
        holder = subprocess.Popen(
            ["mariadb", "--protocol=TCP", "-h", s["host"], "-P", str(s["port"]), "-u", s["user"], "-N", "-B", "-n",
             self.db.name], env=dict(os.environ, MYSQL_PWD=s["password"]), stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True)
        holder.stdin.write("START TRANSACTION;\n%s;\nSELECT 'gehalten';\n" % sql)
        holder.stdin.flush()
        for line in holder.stdout:
            if line.strip() == "gehalten":
                break

        class Held:
            def release(self):
                holder.communicate("COMMIT;\n", timeout=30)
        return Held()

    def post_timing_out(self, path, body):
        """A post whose client gives up after a second."""
        c = http.client.HTTPConnection("127.0.0.1", self.folder.port, timeout=1)
        try:
            c.request("POST", path, body=json.dumps(body).encode(),
                      headers={"Authorization": "Bearer " + self.tokens["api_nordheim"]})
            with self.assertRaises((socket.timeout, TimeoutError)):
                c.getresponse()
        finally:
            c.close()

    def test_retry_after_a_timeout_under_a_lock(self):
        n = str(self.n)
        cases = [
            ("/api/postrueckmeldungen", "rueckmeldungen", {"EINSATZ_UNIQUE_ID": "par-op", "MELDUNG": "spät"},
             lambda uid: ["EINSATZ|RUECKM|%s|API_MASTER" % n]),
            ("/api/posteinsaetze", "EINSAETZE", {"MELDUNG": "spät"},
             lambda uid: ["EINSATZ|NEW|%s|API_MASTER" % self.operation("UNIQUE_ID = '%s'" % uid)[0][0], "ALARM|AUSLOESEN_MASTER",
                          "EINSATZ|UPDATE|%s|API_MASTER" % self.operation("UNIQUE_ID = '%s'" % uid)[0][0]]),
        ]
        for path, table, record, telegrams in cases:
            with self.subTest(path):
                uid = "lock-" + table
                # Another writer holds the place of the new row.
                held = self.hold_lock("SELECT COUNT(*) FROM %s WHERE UNIQUE_ID = '%s' FOR UPDATE" % (table, uid))
                mark = self.central.mark()
                body = [dict(record, UNIQUE_ID=uid)]
                self.post_timing_out(path, body)
                self.post_timing_out(path, body)
                held.release()
                # The writers go on only now: the row is there once one of
                # them has committed (the telegrams name its number).
                end = time.monotonic() + 60
                while self.count(table, uid) < 1:
                    self.assertLess(time.monotonic(), end, "no row for %s" % uid)
                    time.sleep(0.05)
                for telegram in telegrams(uid):
                    self.central.wait_telegram(telegram, mark, timeout=60)
                sent = self.central.settle(mark, 0.5)
                for telegram in telegrams(uid):
                    self.assertEqual(sent.count(telegram), 1, (telegram, sent))
                self.assertEqual(self.count(table, uid), 1)
        self.events()

    def checksums(self):
        return self.db.rows("CHECKSUM TABLE " + ", ".join(TABLES))

    def test_failing_last_record_then_retry(self):
        n = str(self.n)
        op = {"EINSATZ_UNIQUE_ID": "par-op"}
        jpg = JPG
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER, STANDORT) VALUES"
                     " ('FAIL 1', '3', %s, %s, 'Nordheim'), ('FAIL 2', '3', %s, %s, 'Nordheim')"
                     % (n, n, n, n))
        self.db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('FAIL 1', %s, 1),"
                     " ('FAIL 2', %s, 1)" % (n, n))
        section = self.id_of("einsatzabschnitte", "par-ea")

        def new_operation(uid):
            return self.operation("UNIQUE_ID = '%s'" % uid)[0][0]
        # path, the records before the last, the failing last one, the mended
        # last one, the telegrams the mended body sends, its events for "*"
        cases = [
            # The last record would take over the key of par-op.
            # A key longer than the column: the database refuses it.
            ("/api/posteinsaetze", [{"UNIQUE_ID": "fail-op-1"}],
             {"UNIQUE_ID": "fail-op-" + "x" * 40}, {"UNIQUE_ID": "fail-op-2"},
             lambda: [t for uid in ("fail-op-1", "fail-op-2") for t in
                      ("EINSATZ|NEW|%s|API_MASTER" % new_operation(uid), "ALARM|AUFGABEN|START|%s_MASTER" % new_operation(uid),
                       "ALARM|AUFGABEN|AAO|%s_MASTER" % new_operation(uid), "ALARM|AUSLOESEN_MASTER")], 2),
            ("/api/postrueckmeldungen", [dict(op, UNIQUE_ID="fail-rm-1", MELDUNG="a")], dict(op, MELDUNG="b"),
             dict(op, UNIQUE_ID="fail-rm-2", MELDUNG="b"), lambda: ["EINSATZ|RUECKM|%s|API_MASTER" % n] * 2, 2),
            ("/api/postfoto", [dict(op, UNIQUE_ID="fail-foto-1", JPG=jpg)], dict(op, JPG=jpg),
             dict(op, UNIQUE_ID="fail-foto-2", JPG=jpg),
             lambda: [t for uid in ("fail-foto-1", "fail-foto-2") for t in
                      ("EINSATZ|FOTO|%s|%s|API_MASTER" % (n, self.id_of("einsatz_fotos", uid)),
                       "EINSATZ|VERLAUF|%s|API_MASTER" % n)], 2),
            # An update of a stored section is taken back as well.
            ("/api/posteinsatzabschnitte", [dict(op, UNIQUE_ID="par-ea", BEZEICHNUNG="geändert")],
             dict(op, BEZEICHNUNG="x"), dict(op, UNIQUE_ID="fail-ea", BEZEICHNUNG="neu"),
             lambda: ["UPDATE|ABSCHNITT|%s|API_MASTER" % section, "EINSATZ|ABSCHNITTE|%s|API_MASTER" % n,
                      "UPDATE|ABSCHNITT|%s|API_MASTER" % self.id_of("einsatzabschnitte", "fail-ea"),
                      "EINSATZ|ABSCHNITTE|%s|API_MASTER" % n], 2),
            ("/api/postereignisse", [{"UNIQUE_ID": "fail-ev-1", "BEZEICHNUNG": "a"}], {"BEZEICHNUNG": "b"},
             {"UNIQUE_ID": "fail-ev-2", "BEZEICHNUNG": "b"}, lambda: ["UPDATE|EREIGNIS|API_MASTER"], 0),
            ("/api/postembesatzung", [dict(CREW, RUFNAME="FAIL 1")], {"RUFNAME": "FAIL 2", "BESATZUNG_1": 1},
             dict(CREW, RUFNAME="FAIL 2"),
             lambda: ["UPDATE|EMITTEL|FAIL 1|BES|API_MASTER", "UPDATE|EMITTEL|FAIL 2|BES|API_MASTER"], 2),
        ]
        for path, first, failing, mended, telegrams, events in cases:
            with self.subTest(path):
                before = self.checksums()
                mark = self.central.mark()
                self.assertAnswered(self.post(path, first + [failing]), 500)
                self.assertEqual(self.checksums(), before)
                self.assertEqual(self.central.settle(mark, 0.3), [])
                self.assertEqual(self.events(), NONE)
                # Posted again, mended: every record written and announced once.
                mark = self.central.mark()
                self.assertAnswered(self.post(path, first + [mended]))
                self.assertEqual(self.central.settle(mark, 0.5), telegrams())
                self.assertEqual(len(self.events()["*"]), events)
        self.assertRegex(self.service.log(), r"\[ERROR\] Data too long for column")
        self.assertEqual(self.db.rows("SELECT BEZEICHNUNG FROM einsatzabschnitte WHERE UNIQUE_ID = 'par-ea'"),
                         [["geändert"]])
        self.assertEqual(self.db.rows("SELECT RUFNAME, BESATZUNG_GES FROM EM_EINSAETZE WHERE RUFNAME LIKE 'FAIL %'"
                                      " ORDER BY RUFNAME"), [["FAIL 1", "6"], ["FAIL 2", "6"]])
        self.events()


if __name__ == "__main__":
    unittest.main()
