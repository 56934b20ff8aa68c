"""Large POST bodies of the interface through the real service on a demo
database: a journal body of some 24 MiB (3,000 entries of distinct texts
with escapes, angle entities and characters beyond ASCII) is stored whole,
every entry as sent; the same body with a fault in its last element (cut
short, or an element that is no object) is refused with 500 and leaves
nothing, although the entries before the fault were read and written
before the fault came into view. While such a body is written the
service's resident memory rises by less than twice the body (the body is
read where it lies, record by record: a copy of it, a document or a list of
all its records goes beyond). Deletions of many rows read alike."""

import hashlib
import http.client
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

ENTRIES = 3000
TEXT_BYTES = 8 * 1024


def entry_text(tag, i):
    """A distinct text of about TEXT_BYTES with escapes, angles and umlauts."""
    head = "%s %d: Lage \"ruhig\" &lt;b&gt; Ärger\\ntab\t/ " % (tag, i)
    return head + (hashlib.sha256(("%s-%d" % (tag, i)).encode()).hexdigest() * (TEXT_BYTES // 64))


def status_kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith(key + ":"))


def stored_text(text):
    """The text as the writer stores it: angle entities turned back."""
    return text.replace("&lt;", "<").replace("&gt;", ">")


class LargeBodies(vekweb_run.ServiceTestCase):
    settings = [("API", "Aktiv", "1")]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.db.exec("INSERT INTO EINSAETZE (UNIQUE_ID, EROEFF, STATUS) VALUES ('gross-1', NOW(), 'Alarmiert')")
        cls.number = cls.db.scalar("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = 'gross-1'")
        cls.db.exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, FREIGABE_HAUPTORT)"
                    " VALUES (%s, 'Nordheim', 1)" % cls.number)
        cls.token = cls.api_tokens({"n": "api_nordheim"})["n"]

    def post(self, path, body):
        c = http.client.HTTPConnection("127.0.0.1", self.folder.port, timeout=600)
        try:
            c.request("POST", path, body=body, headers={"Authorization": "Bearer " + self.token,
                                                        "Content-Type": "application/json"})
            r = c.getresponse()
            return r.status, r.read()
        finally:
            c.close()

    def journal(self, tag, tail="", closed=True):
        """The body of ENTRIES journal entries, its last element replaced by
        tail when given; closed: with the array's closing bracket."""
        entries = [json.dumps({"EINSATZ_UNIQUE_ID": "gross-1", "UNIQUE_ID": "%s-%05d" % (tag, i),
                               "TYP": "Lage", "EINTRAG": entry_text(tag, i)}, ensure_ascii=(i % 2 == 0))
                   for i in range(ENTRIES)]
        if tail:
            entries[-1] = tail
        body = ("[" + ",".join(entries) + ("]" if closed else "")).encode("utf-8")
        self.assertGreater(len(body), 20 * 1024 * 1024)
        return body

    def stored(self, tag):
        return dict(self.db.rows("SELECT UNIQUE_ID, SHA2(EINTRAG, 256) FROM einsatzverlauf WHERE UNIQUE_ID LIKE '%s-%%'"
                                 % tag))

    def test_large_journal_is_stored_whole(self):
        status, raw = self.post("/api/posteinsatzverlauf", self.journal("ganz"))
        self.assertEqual((status, raw), (200, b""))
        want = {"ganz-%05d" % i: hashlib.sha256(stored_text(entry_text("ganz", i)).encode()).hexdigest()
                for i in range(ENTRIES)}
        self.assertEqual(self.stored("ganz"), want)
        self.assertEqual(self.db.scalar("SELECT COUNT(DISTINCT EINSATZNUMMER) FROM einsatzverlauf"
                                        " WHERE UNIQUE_ID LIKE 'ganz-%%'"), "1")
        self.assertEqual(self.db.scalar("SELECT MIN(EINSATZNUMMER) FROM einsatzverlauf WHERE UNIQUE_ID LIKE 'ganz-%%'"),
                         self.number)

    def test_large_journal_costs_less_than_twice_its_size(self):
        pid = self.service.proc.pid
        if vekweb_run.own_allocator(pid):
            self.skipTest("the sanitizer's allocator keeps freed blocks")
        self.assertEqual(self.post("/api/posteinsatzverlauf", json.dumps(
            [{"EINSATZ_UNIQUE_ID": "gross-1", "UNIQUE_ID": "warm", "EINTRAG": "x"}]).encode())[0], 200)
        body = self.journal("speicher")
        vekweb_run.settled_rss_kib(pid)
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")  # the peak from here
        before = status_kib(pid, "VmRSS")
        status, _ = self.post("/api/posteinsatzverlauf", body)
        self.assertEqual(status, 200)
        rise = (status_kib(pid, "VmHWM") - before) * 1024
        self.assertEqual(len(self.stored("speicher")), ENTRIES)
        self.assertLess(rise, 2 * len(body), (rise >> 20, len(body) >> 20))

    def test_fault_in_the_last_element_leaves_nothing(self):
        cases = [
            ("cut short", "{\"EINSATZ_UNIQUE_ID\": \"gross-1\", \"UNIQUE_ID\": \"x", False),
            ("no object", "7", True),
            ("date no number", json.dumps({"EINSATZ_UNIQUE_ID": "gross-1", "UNIQUE_ID": "y",
                                           "ADD_TIMESTAMP": "gestern"}), True),
        ]
        for n, (name, tail, closed) in enumerate(cases):
            with self.subTest(name):
                tag = "fehler%d" % n
                status, raw = self.post("/api/posteinsatzverlauf", self.journal(tag, tail, closed))
                self.assertEqual((status, raw), (500, b""))
                self.assertEqual(self.stored(tag), {})
        self.assertIn("[ERROR] Fehler beim Verarbeiten einer JSON: Fehler beim Auslesen der JSON: ",
                      self.service.log())

    def test_many_deletions(self):
        count = 2000
        self.db.exec("INSERT INTO patienten (EINSATZNUMMER, UNIQUE_ID) VALUES " + ", ".join(
            "(%s, 'pat-%05d')" % (self.number, i) for i in range(count)))
        pad = "x" * 2000  # members that name no column, read and left
        body = json.dumps([{"UNIQUE_ID": "pat-%05d" % i, "NOTIZ": pad} for i in range(0, count, 2)]).encode()
        status, raw = self.post("/api/delpatienten", body)
        self.assertEqual((status, raw), (200, b""))
        left = [r[0] for r in self.db.rows("SELECT UNIQUE_ID FROM patienten WHERE UNIQUE_ID LIKE 'pat-%' ORDER BY 1")]
        self.assertEqual(left, ["pat-%05d" % i for i in range(1, count, 2)])


if __name__ == "__main__":
    unittest.main()
