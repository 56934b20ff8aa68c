"""Hospital allocation through IVENA on the real program: the link of an
operation with an IVENA incident, and allocations answered by the stand-in
of the installation's IVENA side over the stand-in central server."""

import os
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

TASK = "IVENA MANV Zuweisung"


class Ivena(outside_peers.QuietCentral):

    @classmethod
    def prepare(cls):
        super().prepare()
        cls.db.exec(
            "INSERT INTO PATIENTEN (ID, EINSATZNUMMER, NAME, SICHTUNGSKATEGORIE, RMI, PAT_ALTER, BEH_PRIO) VALUES"
            " (900, 1, 'Beantwortet', 'I', '251', '45', '1'),"
            " (901, 1, 'Offen', 'II', '312', '70', '2'),"
            " (902, 1, 'Ohne Prio', 'II', '312', '70', NULL),"
            " (903, 1, 'Ohne RMI', 'II', '', '70', '2'),"
            " (904, 1, 'Ohne Alter', 'II', '312', NULL, '2'),"
            " (905, 1, 'Mehrfach', 'III', '101', '30', '3'),"
            " (906, 1, 'Ohne Schnittstelle', 'I', '251', '19', '1'),"
            " (907, 1, 'Leer', 'I', '251', '19', '1')")

    @classmethod
    def peers(cls):
        cls.ivena = outside_peers.IvenaInterface(cls.folder.path, delay_ms=300)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ivena.wait_connected()

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def allocate(self, patient, number="1"):
        start = time.monotonic()
        answer = self.action(self.elw, "manvzuweisung", patient_id=str(patient), einsatznummer=number)
        return answer, time.monotonic() - start

    def tasks(self, patient):
        return self.db.rows("SELECT EINSATZNUMMER, ALARM, ANST_ID, ADD_USER, FREE, CLOSE_TIME IS NULL FROM AUFGABEN"
                            " WHERE TEXT = '%s' AND WERT = '3|%s' ORDER BY ID" % (TASK, patient))

    def test_link_table(self):
        # The demo's link of operation 1 stays as it is throughout.
        demo = ["1", "MANV-MUSTERKREIS-0815"]
        steps = [(5, "A", [["5", "A"]]),
                 (6, "A", [["6", "A"]]),
                 (6, "B", [["6", "B"]]),
                 (7, "C", [["6", "B"], ["7", "C"]]),
                 (7, "B", [["7", "B"]])]
        for number, incident, rows in steps:
            with self.subTest(number=number, incident=incident):
                answer = self.action(self.elw, "assignivenamanv", einsatznummer=str(number), manv_id=incident)
                self.assertEqual((answer.status, answer.body), (200, ""))
                self.assertEqual(self.db.rows("SELECT EINSATZNUMMER, MANV_ID FROM IVENA_MANV ORDER BY EINSATZNUMMER"),
                                 [demo] + rows)
        # An operation number that is none changes nothing; the dispatcher logs it.
        answer = self.action(self.elw, "assignivenamanv", einsatznummer="7|X", manv_id="D")
        self.assertEqual(answer.body, "")
        self.assertEqual(self.db.rows("SELECT EINSATZNUMMER, MANV_ID FROM IVENA_MANV ORDER BY EINSATZNUMMER"),
                         [demo, ["7", "B"]])
        self.assertIn("Fehler doaction (", self.service.log())

    def test_answer_in_the_first_wait(self):
        mark = self.central.mark()
        answer, took = self.allocate(900)
        self.assertEqual(answer.status, 200)
        self.assertEqual(answer.body, self.db.scalar("SELECT URL FROM IVENA_PATIENTEN WHERE PATIENT_ID = 900"))
        self.assertTrue(answer.body.startswith("http://127.0.0.1:"), answer.body)
        self.assertGreaterEqual(took, 0.9)
        self.assertLess(took, 1.9)
        # The task as the interface found it, closed by it.
        self.assertEqual(self.tasks(900), [["1", "1", "1", "einsatzleiter", "1", "0"]])
        self.assertIn("ALARM|AUSLOESEN", self.central.telegrams(mark))
        # The address opens the stand-in's allocation page of that casualty.
        with urllib.request.urlopen(answer.body, timeout=10) as page:
            self.assertIn("Patient 900 Beantwortet", page.read().decode("utf-8"))

    def test_never_answered(self):
        self.ivena.command("never")
        try:
            answer, took = self.allocate(901)
        finally:
            self.ivena.command("answer")
        self.assertEqual(answer.status, 500)
        self.assertEqual(answer.reason, "Patient konnte nicht zugewiesen werden.")
        self.assertEqual(answer.body, "")
        self.assertGreaterEqual(took, 2.9)
        self.assertLess(took, 4.5)
        # The task stays open for the interface.
        self.assertEqual(self.tasks(901), [["1", "1", "1", "einsatzleiter", "1", "1"]])

    def test_missing_allocation_data(self):
        mark = self.central.mark()
        for patient in (902, 903, 904, 999999):
            with self.subTest(patient=patient):
                answer, _ = self.allocate(patient)
                self.assertEqual(answer.status, 400)
                self.assertEqual(answer.reason, "Patient benötigt einen PZC")
                self.assertEqual(answer.header("Content-Type"), "text/html; charset=utf-8")
                self.assertEqual(self.tasks(patient), [])
        self.assertNotIn("ALARM|AUSLOESEN", self.central.settle(mark))

    def test_newest_non_empty_address_of_several_rows(self):
        self.db.exec("INSERT INTO IVENA_PATIENTEN (PATIENT_ID, URL) VALUES"
                     " (905, 'https://ivena.example/alt'), (905, 'https://ivena.example/neu'), (905, NULL), (905, '')")
        answer, took = self.allocate(905)
        self.assertEqual((answer.status, answer.body), (200, "https://ivena.example/neu"))
        self.assertLess(took, 0.9)

    def test_only_empty_rows_end_the_wait(self):
        self.db.exec("INSERT INTO IVENA_PATIENTEN (PATIENT_ID, URL) VALUES (907, NULL)")
        answer, took = self.allocate(907)
        self.assertEqual(answer.status, 500)
        self.assertLess(took, 0.9)

    def test_no_registered_interface(self):
        saved = self.db.rows("SELECT ID, DATEINAME FROM SCHNITTSTELLE_DEF WHERE DATEINAME LIKE '%Schn_IVENA%'")
        self.db.exec("UPDATE SCHNITTSTELLE_DEF SET DATEINAME = 'Schn_Andere' WHERE DATEINAME LIKE '%Schn_IVENA%'")
        try:
            answer, took = self.allocate(906)
        finally:
            for i, name in saved:
                self.db.exec("UPDATE SCHNITTSTELLE_DEF SET DATEINAME = '%s' WHERE ID = %s" % (name, i))
        self.assertEqual(answer.status, 500)
        self.assertGreaterEqual(took, 2.9)
        self.assertEqual(self.tasks(906), [["1", "1", "0", "einsatzleiter", "1", "1"]])

    def test_numbers_that_are_none(self):
        before = self.db.scalar("SELECT COUNT(*) FROM AUFGABEN")
        for form in ({"patient_id": "900|X", "einsatznummer": "1"}, {"patient_id": "900", "einsatznummer": ""}):
            with self.subTest(form=form):
                answer = self.action(self.elw, "manvzuweisung", **form)
                self.assertEqual((answer.status, answer.body), (200, ""))
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM AUFGABEN"), before)


if __name__ == "__main__":
    unittest.main()
