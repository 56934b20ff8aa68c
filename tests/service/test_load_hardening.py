"""The real program under hostile load: 2,100 connections that send their
bodies too slowly, 30 parallel anonymous posts of 60 MiB, and a database
that hangs (its relay stopped with SIGSTOP for 20 s) under 160 connections.
Each case is bounded to well under a minute."""

import os
import resource
import select
import signal
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402
from lineprocess import LineProcess  # noqa: E402


def raise_file_limit(needed):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < needed:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, needed), hard))


def vm_value(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
    return 0


def timed_get(port, target, cookie=None):
    start = time.monotonic()
    a = vekweb_run.http_request(port, "GET", target, cookie=cookie)
    return a, time.monotonic() - start


class SlowAndHugeClients(vekweb_run.ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        raise_file_limit(8192)  # the service inherits it
        super().setUpClass()

    def test_2100_slow_bodies_do_not_lock_others_out(self):
        port = self.folder.port
        slow = []
        try:
            for i in range(2100):
                s = socket.create_connection(("127.0.0.1", port), timeout=5)
                s.setblocking(False)
                s.send(b"POST /service.html HTTP/1.1\r\nHost: x\r\nContent-Type: "
                       b"application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\nfeld=")
                slow.append(s)
            # Someone else is answered at once.
            a, took = timed_get(port, "/")
            self.assertEqual(a.status, 200)
            self.assertLess(took, 1.0)
            # The slow ones are cut off once the grace time is over.
            end = time.monotonic() + 25
            closed = 0
            while time.monotonic() < end:
                closed = 0
                for s in slow:
                    try:
                        if s.recv(1) == b"":
                            closed += 1
                    except BlockingIOError:
                        pass
                    except OSError:
                        closed += 1
                if closed == len(slow):
                    break
                time.sleep(0.5)
            self.assertEqual(closed, len(slow))
        finally:
            for s in slow:
                s.close()
        a, took = timed_get(port, "/")
        self.assertEqual(a.status, 200)

    def test_30_parallel_anonymous_posts_of_60_mib_are_refused_unread(self):
        port = self.folder.port
        size = 60 * 1024 * 1024
        chunk = b"x" * (1024 * 1024)
        statuses = []
        lock = threading.Lock()

        def post():
            s = socket.create_connection(("127.0.0.1", port), timeout=20)
            try:
                s.sendall(b"POST /service.html HTTP/1.1\r\nHost: x\r\nContent-Type: "
                          b"application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n" % size)
                # The answer comes before the body; sending stops once it is there.
                sent = 0
                try:
                    while sent < size and not select.select([s], [], [], 0)[0]:
                        s.sendall(chunk)
                        sent += len(chunk)
                    select.select([s], [], [], 10)
                except OSError:
                    pass
                answer = b""
                try:
                    answer = s.recv(200)
                except OSError:
                    pass
                with lock:
                    statuses.append(answer[:12])
            finally:
                s.close()

        threads = [threading.Thread(target=post) for _ in range(30)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        self.assertEqual(statuses, [b"HTTP/1.1 413"] * 30)
        pid = self.service.proc.pid
        if not vekweb_run.own_allocator(pid):
            self.assertLess(vm_value(pid, "VmHWM"), 200 * 1024 * 1024)
        a, took = timed_get(port, "/")
        self.assertEqual(a.status, 200)


class HungDatabase(vekweb_run.ServiceTestCase):
    """The service reaches the database through a relay; stopping the relay
    with SIGSTOP leaves every connection open and unanswered."""

    @classmethod
    def setUpClass(cls):
        raise_file_limit(8192)
        server = vekweb_run.server_settings()
        cls.relay = LineProcess([sys.executable, os.path.join(os.path.dirname(__file__), "..", "support",
                                                             "tcprelay.py"), server["host"], server["port"]])
        line = cls.relay.wait_line(lambda l: l.startswith("PORT "))
        cls.settings = [("Database", "Port", line.split()[1]), ("Database", "Timeout", "30")]
        try:
            super().setUpClass()
        except Exception:
            cls.relay.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        os.kill(cls.relay.proc.pid, signal.SIGCONT)
        super().tearDownClass()
        cls.relay.stop()

    def test_a_stopped_database_under_load_floods_nothing_and_heals(self):
        port = self.folder.port
        cookie = self.login("einsatzleiter", "vek", "ELW 1").cookie()
        self.assertTrue(cookie)
        page = "/service.html?showsite=wachbuch"
        self.assertEqual(self.get(page, cookie).status, 200)
        lines_before = self.service.log().count("\n")

        os.kill(self.relay.proc.pid, signal.SIGSTOP)
        stop = time.monotonic() + 20
        answers = []
        lock = threading.Lock()

        def client():
            while time.monotonic() < stop:
                try:
                    a = vekweb_run.http_request(port, "GET", page, cookie=cookie)
                    with lock:
                        answers.append(a.status)
                except OSError:
                    with lock:
                        answers.append(0)

        threads = [threading.Thread(target=client) for _ in range(160)]
        for t in threads:
            t.start()
        time.sleep(20)
        os.kill(self.relay.proc.pid, signal.SIGCONT)
        back = time.monotonic()
        # Pages answer again within a second of the database's return.
        healed = None
        while healed is None and time.monotonic() < back + 10:
            a = vekweb_run.http_request(port, "GET", page, cookie=cookie)
            if a.status == 200 and "<h2>Wachbuch</h2>" in a.body:
                healed = time.monotonic() - back
        for t in threads:
            t.join(60)
        self.assertIsNotNone(healed)
        # The aim is a second; the bound leaves room for this process, whose
        # 160 client threads take their answers at the same moment.
        self.assertLess(healed, 2.0)
        a, took = timed_get(port, page, cookie)
        self.assertEqual(a.status, 200)
        self.assertLess(took, 1.0)
        # Many requests were refused meanwhile, but the log stayed small.
        self.assertIn(500, answers)
        log = self.service.log()
        written = log.count("\n") - lines_before
        self.assertLess(written, 1000, log[-3000:])
        self.assertIn("wiederholt: Die gepoolten Datenbankverbindungen haben ihr Maximum (115) erreicht.", log)


if __name__ == "__main__":
    unittest.main()
