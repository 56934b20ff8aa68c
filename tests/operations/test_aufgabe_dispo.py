"""The interface's inbound dispatch of one unit played by tests/peers'
aufgabe_dispo on the demo database: the telegrams it prints, a further unit
brought by a task, a unit without tasks and a task that fails."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402


class AufgabeDispo(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.db = vekweb_run.TestDatabase()
        cls.folder = vekweb_run.RunFolder(cls.db)

    @classmethod
    def tearDownClass(cls):
        cls.folder.remove()
        cls.db.drop()

    def play(self, rufname, status, number):
        program = os.path.join(vekweb_run.BINARY_DIR, "tests", "aufgabe_dispo")
        done = subprocess.run([program, "--dir", self.folder.path, rufname, status, number],
                              capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout.splitlines(), done.stderr

    def test_further_unit_once_then_its_refusal_is_dropped(self):
        self.assertEqual(self.db.scalar("SELECT COALESCE(EINSATZ, '-') FROM EINSATZMITTEL WHERE RUFNAME = 'NEF 1'"),
                         "-")
        code, out, _ = self.play("RTW 1", "2", "2")
        self.assertEqual(code, 0)
        self.assertEqual(out[-3:], ["UPDATE|EMITTEL|NEF 1|DISPO", "EINSATZ|UPDATE|2", "EINSATZ|AUFGABEN|2"])
        self.assertEqual(self.db.rows("SELECT EINSATZ, EINSATZNUMMER FROM EINSATZMITTEL WHERE RUFNAME = 'NEF 1'"),
                         [["2", "2"]])
        self.assertEqual(self.db.rows("SELECT MELDUNG FROM HISTORY WHERE RUFNAME = 'NEF 1' ORDER BY ID DESC LIMIT 1"),
                         [["2 +"]])
        # Again: NEF 1 is bound now, the refusal is dropped, the measure stays.
        code, out, _ = self.play("RTW 1", "2", "2")
        self.assertEqual((code, out[-1:]), (0, ["EINSATZ|AUFGABEN|2"]))
        self.assertNotIn("UPDATE|EMITTEL|NEF 1|DISPO", out)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM MASSNAHMEN WHERE EINSATZNUMMER = 2"
                                        " AND EINTRAG = 'Ausgeführt: NEF nachfordern'"), "2")
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EM_EINSAETZE WHERE RUFNAME = 'NEF 1'"
                                        " AND EINSATZNUMMER = 2"), "1")

    def test_unit_without_tasks_prints_nothing(self):
        self.assertEqual(self.play("DLK 23-1", "3", "2"), (0, [], ""))

    def test_failing_task_reaches_the_caller(self):
        self.db.exec("INSERT INTO STANDARD_AUFGABEN (RUFNAME, in_status, AUTOADD, ANSTEUERUNG_ID, NAME, DATEN)"
                     " VALUES ('MTW 1', '', '1', -13, 'Protokoll', 'Gibt es nicht')")
        code, out, err = self.play("MTW 1", "3", "2")
        self.assertEqual((code, out), (1, []))
        self.assertIn('Report "Gibt es nicht" konnte nicht gefunden werden.', err)
        # Rows written before the failure stay.
        self.assertEqual(self.db.rows("SELECT TEXT, CLOSE_USER FROM AUFGABEN WHERE RUFNAME = 'MTW 1'"),
                         [["Protokoll", "Dispo"]])


if __name__ == "__main__":
    unittest.main()
