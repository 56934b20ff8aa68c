"""The memory a large page costs the real program: the collection point's
patient list with 20,000 patients (some 5.5 MiB of HTML) raises the
resident memory while it is built and sent by at most twice its size (the
page is made once, where its rows are written, and the later passes change
it where it lies; the query's rows are held once),
and once it has gone out its memory goes back to the system, also after
the page was built a second time on a thread that built one before."""

import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

PATIENTS = 20000
PAGE = "/service.html?showsite=patienten"


def status_kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith(key + ":"))


class LargePageMemory(vekweb_run.ServiceTestCase):
    @classmethod
    def prepare(cls):
        db = cls.db
        where = "UHS_PAT = 1 AND UHS_AUSGANG IS NULL"
        have = int(db.scalar("SELECT COUNT(*) FROM PATIENTEN WHERE %s" % where))
        cols = [name for name, extra in db.rows(
            "SELECT COLUMN_NAME, EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '%s' "
            "AND TABLE_NAME = 'PATIENTEN' ORDER BY ORDINAL_POSITION" % db.name)
            if "auto_increment" not in extra and name != "LASTCHANGE"]
        db.exec("INSERT INTO PATIENTEN (%s) SELECT %s FROM PATIENTEN t JOIN seq_1_to_%d s WHERE %s LIMIT %d"
                % (", ".join(cols), ", ".join("t." + c for c in cols), PATIENTS // have + 1,
                   " AND ".join("t." + w for w in where.split(" AND ")), PATIENTS - have))

    def test_large_page_in_flight_and_after(self):
        pid = self.service.proc.pid
        if vekweb_run.own_allocator(pid):
            self.skipTest("the sanitizer's allocator keeps freed blocks")
        cookie = self.login("uhs", "uhs", "*UHS*UHS Nordheim").cookie()
        self.assertTrue(cookie)
        self.assertEqual(self.get("/service.html?showsite=start", cookie=cookie).status, 200)
        time.sleep(1)
        at_rest = status_kib(pid, "VmRSS")

        # The first build fills what the page's statements and row plans
        # keep for the next ones; the page in flight is measured after it,
        # each time from memory that has settled.
        self.assertEqual(self.get(PAGE, cookie=cookie).status, 200)
        sizes, rises = [], []
        for _ in range(3):
            vekweb_run.settled_rss_kib(pid)
            with open("/proc/%d/clear_refs" % pid, "w") as f:
                f.write("5")  # the peak from here
            before = status_kib(pid, "VmRSS")
            answer = self.get(PAGE, cookie=cookie)
            self.assertEqual(answer.status, 200)
            sizes.append(len(answer.raw))
            rises.append((status_kib(pid, "VmHWM") - before) * 1024)
        size = sizes[0]
        self.assertGreater(size, 4 << 20)
        self.assertEqual(answer.body.count("<tr><td>"), PATIENTS)
        # The rows of the result and the page once (some 1.8 times the page
        # on jemalloc); a page made once more by a pass, doubled while it
        # grows, or copied whole on its way out goes beyond.
        self.assertLessEqual(max(rises), 2.0 * size, [r >> 20 for r in rises])

        # Eight at once, twice each: eight threads that each built the page
        # before. Their memory goes back (a hang guard only: at once as a
        # rule).
        def twice():
            for _ in range(2):
                self.assertEqual(self.get(PAGE, cookie=cookie).status, 200)
        workers = [threading.Thread(target=twice) for _ in range(8)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        bound = at_rest * 1024 + 3 * size
        deadline = time.monotonic() + 30
        while status_kib(pid, "VmRSS") * 1024 > bound and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertLess(status_kib(pid, "VmRSS") * 1024, bound, (at_rest >> 10, status_kib(pid, "VmRSS") >> 10))

if __name__ == "__main__":
    unittest.main()
