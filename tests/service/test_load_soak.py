"""The short form of the soak of mixed writes (bench/soak/soak.py; the long
one with a database restart is bench/soak/run): 12 clients at once write
messages, journal entries, dispatches (two clients after each unit),
patients and statuses through one service for 30 s; afterwards every
acknowledged write is stored exactly once, with its message number, its
recipient row and its one winner."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "soak"))
import soak  # noqa: E402
import vekweb_run  # noqa: E402

SECONDS = 30
CLIENTS = 12


class MixedWrites(unittest.TestCase):

    def setUp(self):
        self.db = vekweb_run.TestDatabase()
        self.addCleanup(self.db.drop)
        self.folder = vekweb_run.RunFolder(self.db)
        self.addCleanup(self.folder.remove)
        self.run_ = soak.Soak([self.folder.port], clients_per_port=CLIENTS, units=2000)
        soak.prepare(self.db.exec, self.run_.units, self.run_.status_units)
        self.service = vekweb_run.Vekweb(self.folder)
        self.addCleanup(self.service.stop)

    def test_every_acknowledged_write_is_stored_exactly_once(self):
        self.run_.run(SECONDS)
        print(self.run_.figures(), file=sys.stderr)
        self.assertEqual(self.run_.errors, [])
        for kind in soak.KINDS:
            self.assertGreater(self.run_.done[kind], 0, kind + "\n" + self.run_.figures())
        self.assertEqual(self.run_.check(self.db.rows), [], self.run_.figures())


if __name__ == "__main__":
    unittest.main()
