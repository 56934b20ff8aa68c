"""A soak of mixed writes against running vekweb instances: many clients at
once post messages into one situation, journal entries, dispatches (two
clients after each unit), patients of the collection point and unit
statuses, for a bounded time, optionally with the database restarted in the
middle. Afterwards every acknowledged write must be stored exactly once
(and a refused one not at all; a dispatch has at most one winner).

Used by bench/soak/run (the long form, on the test server or the Galera
cluster of scripts/galera) and by tests/service/test_load_soak.py (a short
form in the suite)."""

import collections
import datetime
import itertools
import os
import random
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "support"))
import vekweb_run  # noqa: E402

TAKEN = "Das Einsatzmittel <%s> ist bereits einem Einsatz zugeteilt!"
OPERATIONS = range(9100, 9110)  # the soak's operations, one per client group
KINDS = ("message", "journal", "dispatch", "patient", "status")


def prepare(sql, units, status_units):
    """The soak's operations and units; sql(statement) runs on the database."""
    sql("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES " +
        ", ".join("(%d, 'Alarmiert')" % n for n in OPERATIONS))
    for first in range(0, units, 500):
        sql("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL) VALUES " +
            ", ".join("('Soak %d', '2', NOW())" % i for i in range(first, min(units, first + 500))))
    sql("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL) VALUES " +
        ", ".join("('Soak S%d', '2', NOW())" % i for i in range(status_units)))


class Client:
    """One browser: sessions of the command post and of the collection point
    on one instance."""

    def __init__(self, port):
        self.port = port
        self.elw = self.login("einsatzleiter", "vek", "ELW 1")
        self.uhs = self.login("uhs", "uhs", "*UHS*UHS Nordheim")
        answer = self.post(self.elw, action="lageselect", lageid="1")
        if answer.status != 303:
            raise RuntimeError("lageselect: %s %s" % (answer.status, answer.body[:200]))

    def post(self, cookie, **form):
        return vekweb_run.http_request(self.port, "POST", "/service.html", form, cookie)

    def login(self, user, password, funktion):
        for _ in range(100):
            try:
                cookie = self.post(None, action="anmelden", benutzer=user, passwort=password,
                                   funktion=funktion).cookie()
                if cookie:
                    return cookie
            except OSError:
                pass
            time.sleep(0.2)
        raise RuntimeError("no login for %s on port %d" % (user, self.port))


class Soak:
    """The writes of one run and their answers."""

    def __init__(self, ports, clients_per_port=6, units=4000, status_units=20):
        self.ports = ports
        self.clients_per_port = clients_per_port
        self.units = units
        self.status_units = status_units
        self.counter = itertools.count()
        self.lock = threading.Lock()
        self.done = collections.Counter()     # kind -> acknowledged
        self.refused = collections.Counter()  # kind -> refused or failed answers
        self.messages = {}                    # marker -> acknowledged ID
        self.refused_markers = collections.defaultdict(set)  # kind -> markers answered as not stored
        self.journal = set()
        self.patients = set()
        self.dispatch = collections.defaultdict(list)  # unit -> [(operation, answer)]
        self.statuses = collections.Counter()  # unit -> "OK" answers
        self.errors = []

    def note(self, kind, ok, marker=None):
        with self.lock:
            (self.done if ok else self.refused)[kind] += 1
            if not ok and marker is not None:
                self.refused_markers[kind].add(marker)

    def one(self, client, group, rng):
        n = next(self.counter)
        kind = KINDS[n % len(KINDS)]
        marker = "soak %d" % n
        operation = OPERATIONS[group % len(OPERATIONS)]
        try:
            if kind == "message":
                answer = client.post(client.elw, action="savenachricht", betrefftyp="Lagemeldung", betreff=marker,
                                     fieldINHALT="Soak", zugewiesen="ELW 1")
                ok = answer.status == 200 and answer.body.isdigit()
                if ok:
                    with self.lock:
                        self.messages[marker] = answer.body
            elif kind == "journal":
                answer = client.post(client.elw, action="saveeinsatzverlauf", einsatznummer=str(operation),
                                     typ="Lagemeldung", von="ELW 1", an="Leitstelle", eintrag=marker)
                ok = answer.body == "ok"
                if ok:
                    with self.lock:
                        self.journal.add(marker)
            elif kind == "dispatch":
                # Two clients in a row go after the same unit.
                unit = "Soak %d" % ((n // len(KINDS)) // 2 % self.units)
                # and into different operations (n and n + 5 differ by 5 places)
                operation = OPERATIONS[n % len(OPERATIONS)]
                answer = client.post(client.elw, action="emdispo", einsatznummer=str(operation), rufname=unit)
                ok = answer.body in ("ok", TAKEN % unit)
                with self.lock:
                    self.dispatch[unit].append((operation, answer.body))
            elif kind == "patient":
                answer = client.post(client.uhs, action="savepatientuhs", fieldNAME=marker, fieldUHS_PRIO="GELB",
                                     fdateUHS_EINGANG=datetime.datetime.now().strftime("%d.%m.%Y %H:%M"))
                ok = answer.status == 302 and answer.header("Location") == "service.html?showsite=start"
                if ok:
                    with self.lock:
                        self.patients.add(marker)
            else:
                unit = "Soak S%d" % rng.randrange(self.status_units)
                answer = client.post(client.elw, action="setstatus", rufname=unit, status=rng.choice("12"))
                ok = answer.body == "OK"
                if ok:
                    with self.lock:
                        self.statuses[unit] += 1
        except OSError:
            ok = False  # the service restarting or the connection cut: not acknowledged
        self.note(kind, ok, marker)

    def run(self, seconds, restart=None, restart_after=None):
        """Writes for about seconds; restart() is called once after
        restart_after seconds (the database restarted under the load)."""
        clients = [(Client(port), g) for g, port in enumerate(p for p in self.ports
                                                               for _ in range(self.clients_per_port))]
        end = time.monotonic() + seconds

        def work(client, group):
            rng = random.Random(group)
            try:
                while time.monotonic() < end:
                    self.one(client, group, rng)
            except Exception as e:  # noqa: BLE001 - reported with the figures
                with self.lock:
                    self.errors.append(repr(e))

        threads = [threading.Thread(target=work, args=c) for c in clients]
        started = time.monotonic()
        for t in threads:
            t.start()
        restarted = None
        if restart:
            time.sleep(restart_after if restart_after is not None else seconds / 2)
            t0 = time.monotonic()
            restart()
            restarted = time.monotonic() - t0
        for t in threads:
            t.join()
        return time.monotonic() - started, restarted

    def check(self, sql):
        """Lines naming every write that is not stored exactly as answered
        (empty when all hold); sql(statement) gives rows."""
        faults = []

        def counts(statement):
            return collections.Counter({r[0]: int(r[1]) for r in sql(statement)})

        stored = {r[0]: r for r in sql("SELECT BETREFF, ID, COUNT(*) FROM LF_NACHRICHTEN"
                                       " WHERE BETREFF LIKE 'Lagemeldung: soak %' GROUP BY BETREFF, ID")}
        per_subject = collections.Counter(r[0] for r in stored.values())
        for marker, mid in self.messages.items():
            row = stored.get("Lagemeldung: " + marker)
            if not row:
                faults.append("message %s (ID %s) acknowledged, not stored" % (marker, mid))
            elif row[1] != mid or per_subject[row[0]] != 1 or row[2] != "1":
                faults.append("message %s stored as %s, acknowledged as %s" % (marker, row, mid))
        recipients = counts("SELECT m.ID, COUNT(e.ID) FROM LF_NACHRICHTEN m LEFT JOIN LF_NACHRICHTEN_EMPF e"
                            " ON e.NACHRICHT = m.ID WHERE m.BETREFF LIKE 'Lagemeldung: soak %' GROUP BY m.ID")
        for mid, k in recipients.items():
            if k != 1:
                faults.append("message ID %s has %d recipient rows" % (mid, k))
        orphans = sql("SELECT COUNT(*) FROM LF_NACHRICHTEN_EMPF e WHERE NOT EXISTS"
                      " (SELECT 1 FROM LF_NACHRICHTEN m WHERE m.ID = e.NACHRICHT)")[0][0]
        if orphans != "0":
            faults.append("%s recipient rows without their message" % orphans)
        numbers = [int(r[0]) for r in sql("SELECT NUMMER FROM LF_NACHRICHTEN WHERE LAGE = 1 ORDER BY NUMMER")]
        if numbers != list(range(1, len(numbers) + 1)):
            faults.append("message numbers of situation 1 are not 1..%d" % len(numbers))

        journal = counts("SELECT EINTRAG, COUNT(*) FROM EINSATZVERLAUF WHERE EINTRAG LIKE 'soak %' GROUP BY EINTRAG")
        patients = counts("SELECT NAME, COUNT(*) FROM PATIENTEN WHERE NAME LIKE 'soak %' GROUP BY NAME")
        for kind, acknowledged, have in (("journal entry", self.journal, journal), ("patient", self.patients, patients)):
            for marker in acknowledged:
                if have[marker] != 1:
                    faults.append("%s %s acknowledged, stored %d times" % (kind, marker, have[marker]))
            for marker, k in have.items():
                if marker not in acknowledged and k != 0 and marker in self.refused_markers[
                        "journal" if kind == "journal entry" else "patient"]:
                    faults.append("%s %s answered as not stored, stored %d times" % (kind, marker, k))

        assigned = collections.defaultdict(list)
        for unit, number in sql("SELECT RUFNAME, EINSATZNUMMER FROM EM_EINSAETZE WHERE RUFNAME LIKE 'Soak %'"):
            assigned[unit].append(int(number))
        for unit, tries in self.dispatch.items():
            winners = [op for op, body in tries if body == "ok"]
            if len(winners) > 1:
                faults.append("unit %s dispatched %d times: %s" % (unit, len(winners), tries))
            elif winners and assigned[unit] != winners:
                faults.append("unit %s won by %s, stored as %s" % (unit, winners, assigned[unit]))
            elif not winners and any(body == TAKEN % unit for _, body in tries) and len(assigned[unit]) != 1:
                faults.append("unit %s refused as taken, stored as %s" % (unit, assigned[unit]))

        history = counts("SELECT RUFNAME, COUNT(*) FROM HISTORY WHERE RUFNAME LIKE 'Soak S%' AND KANAL = 'man.'"
                         " GROUP BY RUFNAME")
        for unit, k in self.statuses.items():
            if history[unit] < k:
                faults.append("unit %s: %d statuses acknowledged, %d history rows" % (unit, k, history[unit]))
            elif history[unit] > k:
                faults.append("unit %s: %d statuses acknowledged, %d history rows (answered as not stored, stored)"
                              % (unit, k, history[unit]))
        return faults

    def figures(self):
        return "\n".join("%-9s acknowledged %6d  refused %5d" % (k, self.done[k], self.refused[k]) for k in KINDS)
