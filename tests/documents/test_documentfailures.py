"""Documents that cannot be written, through the real program: its
temporary folder (TMPDIR) is a file, so no document file can be made there,
whoever runs the program. A report, a label and a communication plan each
answer status 500 with the error page and the system's error text, never an
empty document; the log names the failure."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402


class DocumentsWithoutAFolder(outside_peers.QuietCentral):

    @classmethod
    def prepare(cls):
        super().prepare()
        cls.db.exec("INSERT INTO PATIENTEN (NAME, VORNAME, UHS_PAT, UHS_PATNUMMER) VALUES ('Muster', 'Max', 1, '7')")
        cls.patient = cls.db.scalar("SELECT MAX(ID) FROM PATIENTEN")
        cls.db.exec("INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG) VALUES (1, 'Abschnitt Test')")

    @classmethod
    def setUpClass(cls):
        fd, cls.not_a_folder = tempfile.mkstemp(prefix="vek_keinordner_")
        with os.fdopen(fd, "w") as f:
            f.write("a file where the temporary folder should be")
        cls.env = {"TMPDIR": cls.not_a_folder}
        super().setUpClass()
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            os.unlink(cls.not_a_folder)

    def test_every_document_answers_the_failure(self):
        cases = [
            ("report", "name=einsatz&einsatznummer=1"),
            ("label", "name=etikett&id=%s" % self.patient),
            ("wristband", "name=etikett&small=1&id=%s" % self.patient),
            ("communication plan", "name=kommplan&einsatznummer=1"),
        ]
        for what, query in cases:
            with self.subTest(what):
                a = self.get("/report.pdf?" + query, self.elw)
                self.assertEqual(a.status, 500, a.body[:300])
                self.assertTrue((a.header("Content-Type") or "").startswith("text/html"), a.header("Content-Type"))
                self.assertFalse(a.raw.startswith(b"%PDF"))
                self.assertIn("Das Dokument konnte nicht erstellt werden: ", a.body)
                self.assertIn(os.strerror(20), a.body)  # ENOTDIR, as the system words it
        self.assertIn("kann nicht angelegt werden: " + os.strerror(20), self.service.log())
        # The file stands as it was.
        with open(self.not_a_folder) as f:
            self.assertEqual(f.read(), "a file where the temporary folder should be")


if __name__ == "__main__":
    unittest.main()
