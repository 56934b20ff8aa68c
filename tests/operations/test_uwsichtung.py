"""The sighting of storm-damage operations (saveuwsichtung) through the
real program on the demo database, with the stand-in central server
receiving the telegrams."""

import datetime
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

FIRST = 70


def sighted(prio, dauer, equipment, comment):
    return ("Unwettereinsatz gesichtet ## Priorität: %s ## Erwartete Dauer: %s ## Benötigte Ausrüstung: %s"
            " ## Kommentar: %s" % (prio, dauer, equipment, comment))


class StormSighting(outside_peers.ServiceWithCentral):

    @classmethod
    def prepare(cls):
        super().prepare()
        for n in range(FIRST, FIRST + 20):
            cls.db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, EROEFF, EROEFF_BENUTZER, MELDUNG, ORT)"
                        " VALUES (%d, 'Unwetter', NOW(), 'abschnitt', 'Keller %d unter Wasser', 'Nordheim')" % (n, n))
        cls.next = FIRST

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    @classmethod
    def operation(cls):
        n = cls.next
        cls.next += 1
        return n

    def sight(self, number, **form):
        fields = {"keyvalue": str(number), "param2": str(number), "fieldUWDAUER": "2 h",
                  "fieldUWKOMMENTAR": "Zugang über Hof", "fieldUWPRIO": "2"}
        fields.update(form)
        return self.action(self.elw, "saveuwsichtung", **{k: v for k, v in fields.items() if v is not None})

    def feedback(self, number):
        return self.db.rows("SELECT ADD_USER, MELDENDER, MELDEWEG, COALESCE(CHECKSUM, 'NULL'), MELDUNG"
                            " FROM RUECKMELDUNGEN WHERE EINSATZNUMMER = %d ORDER BY ID" % number)

    def operation_row(self, number):
        return self.db.rows("SELECT STATUS, UWPRIO, UWDAUER, UWKOMMENTAR, COALESCE(UWTECHNIK, 'NULL'),"
                            " UWTIMESTAMP FROM EINSAETZE WHERE EINSATZNUMMER = %d" % number)[0]

    def test_priority_codes(self):
        for code, text in (("0", "Ungesichtet"), ("1", "Hoch"), ("2", "Mittel"), ("3", "Niedrig"), ("7", ""),
                           ("", "")):
            n = self.operation()
            with self.subTest(code=code):
                mark = self.central.mark()
                answer = self.sight(n, fieldUWPRIO=code)
                self.assertEqual((answer.status, answer.header("Location")),
                                 (302, "service.html?showsite=unwetterliste"))
                self.assertEqual(self.feedback(n), [["einsatzleiter", "ELW 1", "VEKweb", "NULL",
                                                     sighted(text, "2 h", "", "Zugang über Hof")]])
                self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|%d" % n]), ["EINSATZ|UPDATE|%d" % n])
                status, prio, dauer, kommentar, technik, stamp = self.operation_row(n)
                self.assertEqual((status, prio, dauer, kommentar, technik),
                                 ("Unwetter", code, "2 h", "Zugang über Hof", ""))
                when = datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S")
                self.assertLess(abs((datetime.datetime.now() - when).total_seconds()), 30)

    def test_equipment_items(self):
        cases = [
            # (items sent, equipment text, UWTECHNIK)
            ({"technik2": "1", "technik4": "3"}, "Tauchpumpe, Drehleiter, ", "13"),
            ({"technik1": "0", "technik2": "1", "technik5": "4"}, "Industriesauger, Tauchpumpe, Seilwinde, ", "014"),
            ({"technik1": "0", "technik2": "1", "technik3": "2", "technik4": "3", "technik5": "4", "technik6": "5"},
             "Industriesauger, Tauchpumpe, Kettensäge, Drehleiter, Seilwinde, Größerer Kräftebedarf, ", "012345"),
            # a value that is not the item's code does not count, but is kept
            ({"technik3": "5", "technik6": "5"}, "Größerer Kräftebedarf, ", "55"),
        ]
        for items, text, codes in cases:
            n = self.operation()
            with self.subTest(items=items):
                self.assertEqual(self.sight(n, **items).status, 302)
                self.assertEqual(self.feedback(n)[0][4], sighted("Mittel", "2 h", text, "Zugang über Hof"))
                self.assertEqual(self.operation_row(n)[4], codes)

    def test_opened_as_operation_target_and_numbers(self):
        # "Erfasst" opens the operation; the client's author lines are not written.
        n = self.operation()
        answer = self.sight(n, fieldSTATUS="Erfasst", target="einsatzliste", fieldEROEFF_BENUTZER="mallory")
        self.assertEqual(answer.header("Location"), "service.html?showsite=einsatzliste")
        self.assertEqual(self.feedback(n)[0][4], "Unwettereinsatz aus Sichtungsmodul eröffnet")
        self.assertEqual(self.operation_row(n)[0], "Erfasst")
        self.assertEqual(self.db.scalar("SELECT EROEFF_BENUTZER FROM EINSAETZE WHERE EINSATZNUMMER = %d" % n),
                         "abschnitt")

        # The feedback goes to param2, else einsatznummer; the update to keyvalue.
        a, b = self.operation(), self.operation()
        mark = self.central.mark()
        self.sight(a, param2=str(b), fieldUWDAUER="1 h")
        self.assertEqual((len(self.feedback(a)), len(self.feedback(b))), (0, 1))
        self.assertEqual((self.operation_row(a)[2], self.operation_row(b)[2]), ("1 h", "NULL"))
        self.assertEqual(self.sent(mark, ["EINSATZ|UPDATE|%d" % b]), ["EINSATZ|UPDATE|%d" % b])
        c = self.operation()
        self.sight(c, param2=None, einsatznummer=str(c))
        self.assertEqual(len(self.feedback(c)), 1)

        # A target is one value of the page address.
        answer = self.sight(self.operation(), target="einsatzinfo&einsatznummer=3 x\"<")
        self.assertEqual(answer.header("Location"),
                         "service.html?showsite=einsatzinfo&einsatznummer=3%20x%22%3C")

    def test_failures_are_logged_and_the_answer_is_empty(self):
        n = self.operation()
        mark = self.central.mark()
        answer = self.sight(n, param2="%d|X" % n)
        self.assertEqual((answer.status, answer.body, answer.header("Location")), (200, "", None))
        self.assertEqual(self.feedback(n), [])
        self.assertIn("Fehler bei SaveUW-Sichtung: '%d|X' ist kein gültiger Integerwert" % n, self.service.log())
        # A failing save keeps the feedback message written before it.
        answer = self.sight(n, fieldGIBTSNICHT="x")
        self.assertEqual((answer.status, answer.body), (200, ""))
        self.assertEqual(len(self.feedback(n)), 1)
        self.assertEqual(self.operation_row(n)[1], "NULL")
        self.assertIn('Fehler bei SaveUW-Sichtung: Unbekannte Spalte "GIBTSNICHT" in Tabelle "EINSAETZE"',
                      self.service.log())
        self.assertEqual(self.central.settle(mark), [])


if __name__ == "__main__":
    unittest.main()
