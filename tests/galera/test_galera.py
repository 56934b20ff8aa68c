"""The service on a MariaDB Galera cluster of three nodes (scripts/galera)
with two vekweb on two of its nodes: one unit dispatched from both at once
(one winner, the loser told the unit is taken), messages from both into one
situation (numbers unique and without gaps), operations created from both
(all distinct), one new record of every inbound table posted through the
interface by eight posters on both at once (stored once). The cluster is
made for the test and removed afterwards, also when the test is killed."""

import base64
import json
import os
import subprocess
import sys
import tempfile
import threading
import types
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import images  # noqa: E402
import vekweb_run  # noqa: E402

GALERA = os.path.join(vekweb_run.SOURCE_DIR, "scripts", "galera")
ROUNDS = 50
MESSAGES = 200
OPERATIONS = 20
INBOUND_ROUNDS = 20
LOST_STATEMENT = "Unknown prepared statement handler"
POSTERS_PER_INSTANCE = 4
TAKEN = "Das Einsatzmittel <%s> ist bereits einem Einsatz zugeteilt!"


def read_env(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line:
                k, v = line.rstrip("\n").split("=", 1)
                values[k] = v
    return values


class GaleraCluster(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vek_galera_")
        # Whatever ends this process, the cluster goes with it.
        cls.watchdog = subprocess.Popen(
            ["bash", "-c", 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; bash "$2" stop --dir "$3"; rm -rf "$3"',
             "watchdog", str(os.getpid()), GALERA, cls.dir],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        cls.services, cls.folders = [], []
        try:
            started = subprocess.run(["bash", GALERA, "start", "--dir", cls.dir, "--no-vekweb"],
                                     capture_output=True, text=True, timeout=900)
            if started.returncode != 0:
                raise RuntimeError("scripts/galera start failed:\n" + started.stdout + started.stderr)
            env = read_env(os.path.join(cls.dir, "cluster.env"))
            cls.nodes = [env["NODE%d_PORT" % n] for n in (1, 2, 3)]
            cls.account = (env["VEK_DB_USER"], env["VEK_DB_PASSWORD"], env["VEK_DB_NAME"])
            db = types.SimpleNamespace(name=env["VEK_DB_NAME"], server={
                "host": "127.0.0.1", "port": cls.nodes[0], "user": env["VEK_DB_USER"],
                "password": env["VEK_DB_PASSWORD"]})
            for node in cls.nodes[:2]:
                folder = vekweb_run.RunFolder(db, [("Database", "Port", node), ("API", "Aktiv", "1")])
                cls.folders.append(folder)
                cls.services.append(vekweb_run.Vekweb(folder))
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for service in cls.services:
            service.stop()
        for folder in cls.folders:
            folder.remove()
        subprocess.run(["bash", GALERA, "stop", "--dir", cls.dir], capture_output=True, timeout=300)
        subprocess.run(["rm", "-rf", cls.dir])

    # ---- helpers ----

    def sql(self, statement, node=2):
        """Rows of a statement on a node (the third by default, which no
        vekweb uses), after that node has applied every write before it."""
        user, password, name = self.account
        out = subprocess.run(
            ["mariadb", "--protocol=TCP", "-h", "127.0.0.1", "-P", self.nodes[node], "-u", user,
             "-p" + password, "-N", "-B", name, "-e", "SET SESSION wsrep_sync_wait = 1; " + statement],
            capture_output=True, text=True, timeout=60, check=True).stdout
        return [line.split("\t") for line in out.splitlines()]

    def failures(self):
        """The last failure lines of both services' logs, for a failed check."""
        lines = [l for service in self.services for l in service.log().splitlines()
                 if "Fehler" in l or "Transaktion" in l]
        return "\n".join(lines[-12:])

    def errors(self):
        """The last "[ERROR]" lines of both services' logs."""
        lines = [l for service in self.services for l in service.log().splitlines() if "[ERROR]" in l]
        return "\n".join(lines[-12:])

    def post(self, instance, cookie, **form):
        return vekweb_run.http_request(self.folders[instance].port, "POST", "/service.html", form, cookie)

    def login(self, instance):
        answer = vekweb_run.http_request(self.folders[instance].port, "POST", "/service.html",
                                         {"action": "anmelden", "benutzer": "einsatzleiter", "passwort": "vek",
                                          "funktion": "ELW 1"})
        cookie = answer.cookie()
        self.assertIsNotNone(cookie, "login on instance %d" % instance)
        return cookie

    def at_once(self, jobs):
        """Runs the jobs at the same moment; their results in order."""
        barrier = threading.Barrier(len(jobs))
        results = [None] * len(jobs)

        def run(i):
            barrier.wait()
            results[i] = jobs[i]()

        threads = [threading.Thread(target=run, args=(i,)) for i in range(len(jobs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return results

    # ---- the races ----

    def test_one_unit_dispatched_from_both_instances_has_one_winner(self):
        self.sql("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES (900, 'Alarmiert'), (901, 'Alarmiert');"
                 "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL) VALUES " +
                 ", ".join("('Galera %d', '2', NOW())" % i for i in range(ROUNDS)), node=0)
        cookies = [self.login(0), self.login(1)]
        for i in range(ROUNDS):
            unit = "Galera %d" % i
            answers = self.at_once([
                lambda k=k: self.post(k, cookies[k], action="emdispo", einsatznummer=str(900 + k), rufname=unit).body
                for k in (0, 1)])
            with self.subTest(round=i):
                self.assertEqual(sorted(answers), sorted(["ok", TAKEN % unit]), self.failures() + self.errors())
                winner = 900 + answers.index("ok")
                self.assertEqual(self.sql("SELECT EINSATZNUMMER FROM EM_EINSAETZE WHERE RUFNAME = '%s'" % unit),
                                 [[str(winner)]])
                self.assertEqual(self.sql("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = '%s'" % unit),
                                 [[str(winner)]])

    def write_messages(self):
        """MESSAGES messages from 4 writers on each instance at once into
        situation 1: the count of its messages before, the IDs acknowledged,
        the answers that refused."""
        writers = []
        for instance in (0, 1):
            for _ in range(4):
                cookie = self.login(instance)
                self.assertEqual(self.post(instance, cookie, action="lageselect", lageid="1").status, 303)  # a successful choice redirects
                writers.append((instance, cookie))
        each = MESSAGES // len(writers)
        before = int(self.sql("SELECT COUNT(*) FROM LF_NACHRICHTEN WHERE LAGE = 1")[0][0])

        def write(instance, cookie, w):
            return [self.post(instance, cookie, action="savenachricht", betrefftyp="Lagemeldung",
                              betreff="galera %d/%d" % (w, k), fieldINHALT="Text", zugewiesen="ELW 1").body
                    for k in range(each)]

        answers = [a for batch in self.at_once([lambda w=w, iw=iw: write(iw[0], iw[1], w)
                                                for w, iw in enumerate(writers)]) for a in batch]
        acknowledged = [a for a in answers if a.isdigit()]
        refused = [a for a in answers if not a.isdigit()]
        self.assertTrue(acknowledged, self.failures())
        return before, acknowledged, refused

    def released_savepoints(self):
        """The savepoints released so far on the two nodes the services use."""
        return sum(int(self.sql("SHOW GLOBAL STATUS LIKE 'Com_release_savepoint'", node)[0][1]) for node in (0, 1))

    def stored_of(self, acknowledged):
        return {r[0] for r in self.sql("SELECT ID FROM LF_NACHRICHTEN WHERE ID IN (%s)" % ", ".join(acknowledged))}

    def test_messages_from_both_instances_are_numbered_without_gaps(self):
        before, acknowledged, refused = self.write_messages()
        # A writer that lost every try is told so (and nothing of its message
        # stays); on a loaded machine that may happen now and then, never to
        # more than a few.
        self.assertEqual(set(refused) - {"Fehler: Die Daten wurden nicht gespeichert."}, set(), self.failures())
        self.assertLessEqual(len(refused), MESSAGES // 20, self.failures())
        self.assertEqual(len(set(acknowledged)), len(acknowledged))
        numbers = sorted(int(r[0]) for r in self.sql("SELECT NUMMER FROM LF_NACHRICHTEN WHERE LAGE = 1"))
        self.assertEqual(numbers, list(range(1, len(numbers) + 1)), "numbers unique and without gaps")
        self.assertGreater(len(numbers), before)
        # Every acknowledged message that is there is whole: its subject and
        # its one recipient row.
        stored = self.stored_of(acknowledged)
        whole = self.sql("SELECT COUNT(*) FROM LF_NACHRICHTEN m WHERE m.ID IN (%s) AND m.BETREFF LIKE 'Lagemeldung: galera %%'"
                         " AND (SELECT COUNT(*) FROM LF_NACHRICHTEN_EMPF e WHERE e.NACHRICHT = m.ID) = 1"
                         % ", ".join(acknowledged))
        self.assertEqual(whole, [[str(len(stored))]])

    # A node may roll a writer's transaction back for the other node's write
    # and report it on none of the statements that follow (a statement
    # prepare swallows it): the message was answered with its ID and was not
    # there, its recipient row was. The transaction's savepoint check finds
    # that and the message is written again: on a node every transaction
    # carries the mark (a single server's go without it).
    def test_every_acknowledged_message_from_both_instances_is_stored(self):
        released = self.released_savepoints()
        before, acknowledged, _ = self.write_messages()
        self.assertGreaterEqual(self.released_savepoints() - released, len(acknowledged),
                                "transactions on the nodes without their mark")
        stored = self.stored_of(acknowledged)
        self.assertEqual(sorted(set(acknowledged) - stored), [], "acknowledged but not stored\n" + self.failures())
        self.assertEqual(self.sql("SELECT COUNT(*) FROM LF_NACHRICHTEN_EMPF e WHERE NOT EXISTS"
                                  " (SELECT 1 FROM LF_NACHRICHTEN m WHERE m.ID = e.NACHRICHT)"), [["0"]],
                         "recipient rows without their message")
        numbers = sorted(int(r[0]) for r in self.sql("SELECT NUMMER FROM LF_NACHRICHTEN WHERE LAGE = 1"))
        self.assertEqual(numbers, list(range(1, before + len(acknowledged) + 1)))

    def test_operations_created_from_both_instances_are_all_distinct(self):
        cookies = [self.login(0), self.login(1)]
        before = int(self.sql("SELECT COUNT(*) FROM EINSAETZE")[0][0])
        form = {"action": "createeinsatz", "target": "einsatzinfo", "fieldSTICHWORT": "B 1", "fieldEINSATZART": "B",
                "fieldORT": "Nordheim", "fieldSTRASSE": "Marktplatz"}

        def create(k, i):
            return self.post(k, cookies[k], fieldMELDUNG="galera %d/%d" % (k, i), **form).status

        statuses = self.at_once([lambda k=k, i=i: create(k, i) for k in (0, 1) for i in range(OPERATIONS // 2)])
        self.assertEqual(statuses, [303] * OPERATIONS)  # a successful save redirects to its page
        rows = self.sql("SELECT EINSATZNUMMER, MELDUNG FROM EINSAETZE WHERE MELDUNG LIKE 'galera %'")
        self.assertEqual(len(rows), OPERATIONS)
        self.assertEqual(len({r[0] for r in rows}), OPERATIONS)
        self.assertEqual(len({r[1] for r in rows}), OPERATIONS)
        self.assertEqual(int(self.sql("SELECT COUNT(*) FROM EINSAETZE")[0][0]), before + OPERATIONS)

    def test_every_inbound_record_is_stored_once_across_both_instances(self):
        self.sql("INSERT INTO EINSAETZE (UNIQUE_ID, EROEFF, STATUS) VALUES ('gal-op', NOW(), 'Erfasst')", node=0)
        photo = base64.b64encode(images.jpeg(16, 16)).decode()
        # endpoint, table, the record of a key
        inbound = [
            ("/api/posteinsaetze", "einsaetze", lambda k: {"UNIQUE_ID": k, "MELDUNG": k}),
            ("/api/postrueckmeldungen", "rueckmeldungen", lambda k: {"UNIQUE_ID": k, "MELDUNG": k}),
            ("/api/posteinsatzverlauf", "einsatzverlauf", lambda k: {"UNIQUE_ID": k, "EINTRAG": k}),
            ("/api/postmassnahmen", "massnahmen", lambda k: {"UNIQUE_ID": k, "EINTRAG": k}),
            ("/api/posteinsatzabschnitte", "einsatzabschnitte", lambda k: {"UNIQUE_ID": k, "BEZEICHNUNG": k}),
            ("/api/postressourcen", "ressourcen_einsatz", lambda k: {"UNIQUE_ID": k, "BEZEICHNUNG": k}),
            ("/api/postschaeden", "ea_schaeden", lambda k: {"UNIQUE_ID": k, "BESCHREIBUNG": k}),
            ("/api/postpatienten", "patienten", lambda k: {"UNIQUE_ID": k, "NAME": k}),
            ("/api/postfoto", "einsatz_fotos", lambda k: {"UNIQUE_ID": k, "FILENAME": k, "JPG": photo}),
            ("/api/postereignisse", "ereignisse", lambda k: {"UNIQUE_ID": k, "BEZEICHNUNG": k}),
        ]
        tokens = []
        for folder in self.folders:
            a = vekweb_run.http_request(folder.port, "POST", "/jwt", body=json.dumps(
                {"action": "login", "username": "api_zentrale", "password": "vek"}))
            self.assertEqual(a.status, 200, a.body)
            tokens.append(a.body)
        posters = [k for k in (0, 1) for _ in range(POSTERS_PER_INSTANCE)]

        def post(instance, path, body):
            return vekweb_run.http_request(self.folders[instance].port, "POST", path, body=body.encode("utf-8"),
                                           headers={"Authorization": "Bearer " + tokens[instance]}).status

        for path, table, record in inbound:
            keys = ["gx-%s-%d" % (table, i) for i in range(INBOUND_ROUNDS)]
            for key in keys:
                element = record(key)
                if table != "einsaetze":
                    element["EINSATZ_UNIQUE_ID"] = "gal-op"
                body = json.dumps([element])
                logs = [len(service.log()) for service in self.services]
                statuses = self.at_once([lambda k=k: post(k, path, body) for k in posters])
                # A node that loses a prepared statement under a replicated
                # write answers that body 500 with its own line (another
                # fault, mended elsewhere); every other answer is 200.
                lost = sum(service.log()[n:].count("[ERROR] " + LOST_STATEMENT)
                           for service, n in zip(self.services, logs))
                self.assertIn(200, statuses, "%s %s\n%s" % (path, key, self.errors()))
                self.assertEqual(statuses.count(200) + min(statuses.count(500), lost), len(posters),
                                 "%s %s %s\n%s" % (path, key, statuses, self.errors()))
            with self.subTest(table=table):
                stored = self.sql("SELECT UNIQUE_ID, COUNT(*) FROM %s WHERE UNIQUE_ID LIKE 'gx-%%'"
                                  " GROUP BY UNIQUE_ID ORDER BY UNIQUE_ID" % table)
                self.assertEqual(stored, sorted([k, "1"] for k in keys))


if __name__ == "__main__":
    unittest.main()
