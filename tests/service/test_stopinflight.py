"""The stop under load, through the real service on a demo database: writes
of the interface wait on a table another session holds locked when SIGTERM
comes; the lock is released only after the time a stop once gave them
(5 s). Each write still gets its answer, every write answered as stored is
stored, and the service ends by itself afterwards."""

import json
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from vekweb_run import RunFolder, TestDatabase, Vekweb, http_request  # noqa: E402

WRITES = 6
HELD_AFTER_STOP = 6.0  # seconds: beyond the former bound, well within the stop's


class LockHolder:
    """A client session that holds a table locked until release()."""

    def __init__(self, db, table):
        s = db.server
        self.proc = subprocess.Popen(
            ["mariadb", "--protocol=TCP", "-h", s["host"], "-P", str(s["port"]), "-u", s["user"], "-N", "-B",
             "--unbuffered", db.name], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1,
            env=dict(os.environ, MYSQL_PWD=s["password"]))
        self.proc.stdin.write("LOCK TABLES %s WRITE;\nSELECT 'gesperrt';\n" % table)
        self.proc.stdin.flush()
        assert self.proc.stdout.readline().strip() == "gesperrt"

    def release(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()  # the session ends, its lock with it
            self.proc.wait(30)
            self.proc.stdout.close()


class StopInFlight(unittest.TestCase):
    def test_writes_in_flight_get_their_answers(self):
        db = TestDatabase(demo=True)
        folder = service = holder = None
        try:
            folder = RunFolder(db, [("API", "Aktiv", "1")])
            service = Vekweb(folder)
            login = http_request(folder.port, "POST", "/jwt",
                                 body=json.dumps({"action": "login", "username": "api_nordheim",
                                                  "password": "vek"}).encode())
            self.assertEqual(login.status, 200)
            db.exec("INSERT INTO EINSAETZE (UNIQUE_ID, EROEFF, STICHWORT) VALUES ('stop-op', NOW(), 'Test')")
            number = db.scalar("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = 'stop-op'")
            db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES (%s, 'Nordheim')" % number)
            headers = {"Authorization": "Bearer " + login.body}

            holder = LockHolder(db, "rueckmeldungen")
            answers = {}

            def post(i):
                body = json.dumps([{"UNIQUE_ID": "stop-%d" % i, "EINSATZ_UNIQUE_ID": "stop-op",
                                    "MELDUNG": "Meldung %d" % i}]).encode()
                try:
                    answers[i] = http_request(folder.port, "POST", "/api/postrueckmeldungen", headers=headers,
                                              body=body).status
                except OSError as e:  # closed without an answer
                    answers[i] = repr(e)

            threads = [threading.Thread(target=post, args=(i,)) for i in range(WRITES)]
            for t in threads:
                t.start()
            # Every write waits on the lock before the stop begins.
            end = time.monotonic() + 60
            while int(db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%s' "
                                "AND STATE LIKE 'Waiting for table%%lock'" % db.name)) < WRITES:
                self.assertLess(time.monotonic(), end, "the writes do not reach the lock")
                time.sleep(0.1)
            service.proc.send_signal(signal.SIGTERM)
            time.sleep(HELD_AFTER_STOP)
            self.assertIsNone(service.proc.poll(), "the service ended with writes in flight")
            holder.release()
            for t in threads:
                t.join(60)
            self.assertEqual(answers, {i: 200 for i in range(WRITES)})
            stored = db.rows("SELECT UNIQUE_ID FROM rueckmeldungen WHERE UNIQUE_ID LIKE 'stop-%' ORDER BY UNIQUE_ID")
            self.assertEqual(stored, [["stop-%d" % i] for i in range(WRITES)])
            self.assertEqual(service.proc.wait(60), 0)
            self.assertIn("VEKweb beendet.", service.log())
        finally:
            if holder:
                holder.release()
            if service:
                service.stop()
            if folder:
                folder.remove()
            db.drop()


if __name__ == "__main__":
    unittest.main()
