"""A collection point requests the onward transport of its patients through
the real program: the new operation at the collection point, the patient
bound to it, the measures in both operations with the database's checksum,
the keyword-set check and the double request."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

A = "&apos;"


def keyword_set(values=("RD", "RD 1", "Notfall", "1", "Ja"), quote=A):
    names = ("EINSATZART", "STICHWORT", "STICHWORT_KLARTEXT", "PRIORITAET", "SONDERSIGNAL")
    return ",".join("%s=%s%s%s" % (n, quote, v, quote) for n, v in zip(names, values))


class TransportRequest(outside_peers.ServiceWithCentral):

    @classmethod
    def prepare(cls):
        super().prepare()
        # Patients of the demo's collection point: 4 came from operation 1,
        # 2 was brought in directly; 40 belongs to another collection point.
        cls.db.exec("INSERT INTO PATIENTEN (ID, NAME, UHS_PAT, UHS_NAME) VALUES (40, 'Fremd', 1, 'UHS Süd')")

    def setUp(self):
        self.uhs = self.session("uhs", "uhs", "*UHS*UHS Nordheim")

    def request_transport(self, patient, stichwort, **fields):
        return self.action(self.uhs, "transportanforderung", ID=str(patient), STICHWORT=stichwort, **fields)

    def operations(self):
        return int(self.db.scalar("SELECT COUNT(*) FROM EINSAETZE"))

    def test_transport_of_a_patient_from_an_earlier_operation(self):
        mark = self.central.mark()
        page = self.request_transport(4, keyword_set(), meldung="Verbrennung, Transport in Klinik Nordheim" + A + "s",
                                      fieldZIELORT="Klinikum Nordheim", keyvalue="2", fieldEINSATZNUMMER="1")
        self.assertEqual(page.status, 200)
        number = int(self.db.scalar("SELECT UHS_TRANSPORT FROM PATIENTEN WHERE ID = 4"))
        self.assertIn('<span class="label">Einsatz "%d" erstellt.</span>' % number, page.body)
        self.assertEqual(self.db.rows(
            "SELECT STATUS, ORT, ORTSTEIL, OBJEKTNAME, STRASSE, HAUSNUMMER, MELDUNG, EINSATZART, STICHWORT,"
            " STICHWORT_KLARTEXT, PRIORITAET, SONDERSIGNAL, KOORDX, KOORDY, COALESCE(KOORD_SOURCE, 'NULL'),"
            " EROEFF_BENUTZER = MELDUNGSEINGANG_BENUTZER FROM EINSAETZE WHERE EINSATZNUMMER = %d" % number),
            [["Erfasst", "Nordheim", "Altstadt", "Bürgerhaus Nordheim", "Marktplatz", "1",
              "Verbrennung, Transport in Klinik Nordheim's", "RD", "RD 1", "Notfall", "1", "Ja",
              "8.65", "50.1225", "NULL", "1"]])
        # The handler's values win over the client's keyvalue and operation.
        self.assertEqual(self.db.rows("SELECT EINSATZNUMMER, ZIELORT FROM PATIENTEN WHERE ID = 4"),
                         [[str(number), "Klinikum Nordheim"]])
        self.assertEqual(self.db.scalar("SELECT COALESCE(ZIELORT, '') FROM PATIENTEN WHERE ID = 2"), "")
        # One measure in each operation, its checksum recomputed here.
        measures = self.db.rows(
            "SELECT EINSATZNUMMER, EINTRAG, ADD_USER,"
            " CHECKSUM = SHA2(CONCAT(ADD_TIME, CONCAT(ADD_USER, 'VEK', EINTRAG)), 256)"
            " FROM MASSNAHMEN WHERE EINTRAG LIKE 'Weitertransport%' ORDER BY ID")
        user = measures[0][2]
        self.assertTrue(user)
        self.assertEqual(measures, [["1", "Weitertransport in Einsatz #%d" % number, user, "1"],
                                    [str(number), "Weitertransport von Einsatz #1", user, "1"]])
        self.assertEqual(self.sent(mark, ["ALARM|AUFGABEN|START|%d" % number]),
                         ["EINSATZ|NEW|%d" % number, "ALARM|AUFGABEN|START|%d" % number])

        # The same request again creates nothing.
        before = self.operations()
        mark = self.central.mark()
        again = self.request_transport(4, keyword_set())
        self.assertIn("Achtung: Eine Transportanforderung wurde doppelt gestellt und daher ignoriert.", again.body)
        self.assertEqual(self.operations(), before)
        self.assertEqual(self.central.settle(mark), [])

    def test_keyword_sets_and_patients_that_are_refused(self):
        invalid = "Ungültige Daten für das Stichwort."
        cases = [
            ("", "Kein Stichwort gewählt!"),
            (keyword_set() + ",ZUSATZ=" + A + "x" + A, invalid),               # a sixth assignment
            (keyword_set().replace("Notfall" + A, "Notfall"), invalid),        # a quote missing
            (keyword_set()[:-len(A)], invalid),                                # the last quote missing
            ("STICHWORT=" + A + "RD 1" + A + ",EINSATZART=" + A + "RD" + A +
             ",STICHWORT_KLARTEXT=" + A + "x" + A + ",PRIORITAET=" + A + "1" + A +
             ",SONDERSIGNAL=" + A + "Ja" + A, invalid),                         # another order
            (keyword_set() + "X", invalid),                                    # something after the fifth
            (keyword_set().replace("EINSATZART", "einsatzart"), invalid),
        ]
        before = self.operations()
        mark = self.central.mark()
        for stichwort, message in cases:
            with self.subTest(stichwort=stichwort):
                page = self.request_transport(2, stichwort)
                self.assertIn('<span class="label">%s</span>' % message, page.body)
                self.assertIn('id="transportform"', page.body)
        # Another collection point's patient and a number that is not one.
        other = self.request_transport(40, keyword_set())
        self.assertIn("doppelt gestellt", other.body)
        self.assertEqual(self.request_transport("2|4", keyword_set()).body, "")
        self.assertEqual(self.operations(), before)
        self.assertEqual(self.central.settle(mark), [])
        self.assertEqual(self.db.scalar("SELECT COALESCE(UHS_TRANSPORT, 'offen') FROM PATIENTEN WHERE ID = 2"), "offen")

    def test_quotes_as_sent_and_a_patient_without_an_earlier_operation(self):
        measures = self.db.scalar("SELECT COUNT(*) FROM MASSNAHMEN")
        page = self.request_transport(2, keyword_set(("RD", "RD 2", "Notfall mit Notarzt", "1", "Ja"), quote="'"))
        number = self.db.scalar("SELECT UHS_TRANSPORT FROM PATIENTEN WHERE ID = 2")
        self.assertIn('Einsatz "%s" erstellt.' % number, page.body)
        self.assertEqual(self.db.scalar("SELECT STICHWORT_KLARTEXT FROM EINSAETZE WHERE EINSATZNUMMER = %s" % number),
                         "Notfall mit Notarzt")
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM MASSNAHMEN"), measures)
        # The list shows the transport instead of the button.
        listing = self.get("/service.html?showsite=patienten", self.uhs).body
        self.assertIn("Einsatz %s" % number, listing)
        self.assertNotIn('id="transport-2"', listing)

    def test_collection_point_out_of_service(self):
        self.db.exec("UPDATE UHS SET ENDE = NOW() - INTERVAL 1 HOUR WHERE BEZEICHNUNG = 'UHS Nordheim'")
        try:
            page = self.request_transport(4, keyword_set())
        finally:
            self.db.exec("UPDATE UHS SET ENDE = NOW() + INTERVAL 365 DAY WHERE BEZEICHNUNG = 'UHS Nordheim'")
        self.assertIn("Keine Berechtigung zum Erstellen einer Transportanforderung.", page.body)


if __name__ == "__main__":
    unittest.main()
