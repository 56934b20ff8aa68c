"""Operation report records through the real program on the demo database:
ebneu opens the record, ebupdate saves it and the closing save stores the
report as a landscape PDF in [Einsatzbericht] Pfad (the default
installation's folder dokumente)."""

import concurrent.futures
import datetime
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402
import pdftools  # noqa: E402

REFUSED_CLOSED = "Der Einsatzbericht ist abgeschlossen!"
SAVE_ERROR = "Fehlern beim Speichern des Einsatzberichts! "


class ReportRecords(outside_peers.ServiceWithCentral):

    @classmethod
    def prepare(cls):
        super().prepare()
        # Operations of the tests' own, each with a journal entry.
        for n in range(60, 71):
            cls.db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, EROEFF, STICHWORT, STICHWORT_KLARTEXT, ORT,"
                        " STRASSE) VALUES (%d, 'Alarmiert', NOW(), 'B 3', 'Brand Halle %d', 'Nordheim',"
                        " 'Industriestraße');"
                        "INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, ADD_USER, TYP, EINTRAG) VALUES"
                        " (%d, 'einsatzleiter', 'Lagemeldung', 'Halle %d in Vollbrand');" % (n, n, n, n))
        # Every rendering of the operation report leaves one log line.
        path = os.path.join(cls.folder.path, "reports", "einsatzbericht.txt")
        with open(path, encoding="utf-8-sig") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace("</body>", "{sql}SELECT X FROM RENDERZAEHLER|{/sql}</body>"))

    def setUp(self):
        self.elw = self.session("einsatzleiter", "vek", "ELW 1")

    def record(self, number):
        return self.db.rows("SELECT EBSTATUS, ADDUser, GEFERTIGTAM, COALESCE(EINSATZLEITER, ''),"
                            " COALESCE(BERICHT, '') FROM EINSATZBERICHT WHERE EINSATZNUMMER = %d" % number)

    def pdf_path(self, number):
        return os.path.join(self.folder.path, "dokumente", "%s_%d.pdf" % (datetime.date.today().strftime("%Y_%m_%d"), number))

    def renders(self):
        """Renderings so far, by their log line. The log writes a line
        repeated within a second once and, once its second is over, with the
        next line one "Meldung Nx wiederholt: ..." line: so the second is
        waited for, a line of its own is logged (a missing export), and
        the repeat lines count with their number."""
        time.sleep(1.1)
        self.request("GET", "/service.html?export=zaehlerabschluss&ssid=" + self.elw, cookie=self.elw)
        count = 0
        for line in self.service.log().splitlines():
            if "RENDERZAEHLER" not in line:
                continue
            m = re.search(r"Meldung (\d+)x wiederholt: ", line)
            count += int(m.group(1)) if m else 1
        return count

    def test_ebneu_table(self):
        today = datetime.date.today().strftime("%d.%m.%Y")
        cases = [
            # (form, answer text or page marker, record of operation 60 afterwards)
            ({}, "Keine Einsatznummer", []),
            ({"einsatznummer": "60|X"}, "", []),
            # The handler's values win over forged form lines; the form's
            # other columns are written.
            ({"einsatznummer": "60", "fieldEBSTATUS": "abgeschlossen", "fieldADDUser": "mallory",
              "fieldGEFERTIGTAM": "01.01.2000", "fieldEINSATZNUMMER": "61", "fieldEINSATZLEITER": "BI Test"},
             "<h2>Einsatzbericht zu Einsatz 60: B 3 – Brand Halle 60</h2>",
             [["offen", "einsatzleiter", today, "BI Test", ""]]),
            ({"einsatznummer": "60"}, "Einsatzbericht ist bereits vorhanden!",
             [["offen", "einsatzleiter", today, "BI Test", ""]]),
        ]
        for form, answer, record in cases:
            with self.subTest(form=form):
                page = self.action(self.elw, "ebneu", **form)
                self.assertEqual(page.status, 200)
                if answer.startswith("<"):
                    self.assertIn(answer, page.body)
                    self.assertIn('name="fieldBERICHT"', page.body)
                else:
                    self.assertEqual(page.body, answer)
                self.assertEqual(self.record(60), record)
        self.assertEqual(self.record(61), [])
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSATZBERICHT WHERE EINSATZNUMMER = 60"), "1")
        self.assertIn("Fehler ebneu: '60|X' ist kein gültiger Integerwert", self.service.log())

    def test_ebupdate_open_close_again_and_without_record(self):
        n = 62
        self.action(self.elw, "ebneu", einsatznummer=str(n))
        before = self.renders()
        # Saved open: the fields, not the author; no document.
        page = self.action(self.elw, "ebupdate", keyvalue=str(n), einsatznummer=str(n), fieldEBSTATUS="offen",
                           fieldBERICHT="Erste Zeile~~zeilenumbruchZweite Zeile", fieldADDUser="mallory",
                           fieldEINSATZLEITER="BI Weber")
        self.assertIn("Daten gespeichert.", page.body)
        self.assertIn('id="ebabschliessen"', page.body)
        self.assertEqual(self.record(n)[0][0:2], ["offen", "einsatzleiter"])
        self.assertEqual(self.db.scalar("SELECT BERICHT FROM EINSATZBERICHT WHERE EINSATZNUMMER = %d" % n),
                         "Erste Zeile\\nZweite Zeile")
        self.assertFalse(os.path.exists(self.pdf_path(n)))

        # The failure texts repeat request values in an HTML answer: escaped.
        cases = [
            ({"keyvalue": "999999", "fieldEBSTATUS": "abgeschlossen"}, REFUSED_CLOSED),
            ({"keyvalue": "62|X", "fieldEBSTATUS": "abgeschlossen"},
             SAVE_ERROR + "&apos;62|X&apos; ist kein gültiger Integerwert"),
            ({"keyvalue": str(n), "fieldEBSTATUS": "abgeschlossen", "fieldGIBTSNICHT": "x"},
             SAVE_ERROR + 'Unbekannte Spalte &quot;GIBTSNICHT&quot; in Tabelle &quot;EINSATZBERICHT&quot;'),
        ]
        for form, answer in cases:
            with self.subTest(form=form):
                self.assertEqual(self.action(self.elw, "ebupdate", **form).body, answer)
        self.assertEqual(self.record(n)[0][0], "offen")
        self.assertEqual(self.renders(), before)

        # The closing save: the page of the closed report with its file.
        page = self.action(self.elw, "ebupdate", keyvalue=str(n), fieldEBSTATUS="abgeschlossen",
                           fieldBERICHT="Abschlussbericht")
        self.assertIn("<h2>Einsatzbericht zu Einsatz 62: B 3 – Brand Halle 62</h2>", page.body)
        self.assertIn(os.path.basename(self.pdf_path(n)), page.body)
        self.assertIn("showfile=", page.body)
        self.assertEqual(self.record(n)[0][0], "abgeschlossen")
        self.assertTrue(os.path.exists(self.pdf_path(n)))
        self.assertEqual(self.renders(), before + 1)

        # Closed for good: a further save changes nothing and renders nothing.
        self.assertEqual(self.action(self.elw, "ebupdate", keyvalue=str(n), fieldEBSTATUS="offen",
                                     fieldBERICHT="später geändert").body, REFUSED_CLOSED)
        self.assertEqual(self.record(n)[0][0::4], ["abgeschlossen", "Abschlussbericht"])
        self.assertEqual(self.renders(), before + 1)

    def test_status_other_than_exactly_offen_closes(self):
        cases = [
            # (status line sent, or None, status stored)
            (None, "abgeschlossen"),
            ("", "abgeschlossen"),
            ("Offen", "Offen"),
            ("erledigt", "erledigt"),
        ]
        for i, (status, stored) in enumerate(cases):
            n = 63 + i
            with self.subTest(status=status):
                self.action(self.elw, "ebneu", einsatznummer=str(n))
                form = {"keyvalue": str(n), "fieldEINSATZLEITER": "BI Weber"}
                if status is not None:
                    form["fieldEBSTATUS"] = status
                page = self.action(self.elw, "ebupdate", **form)
                self.assertIn("Einsatzbericht zu Einsatz %d" % n, page.body)
                self.assertEqual(self.record(n)[0][0], stored)
                self.assertTrue(os.path.exists(self.pdf_path(n)))
                self.assertEqual(self.action(self.elw, "ebupdate", keyvalue=str(n), fieldEBSTATUS="offen").body,
                                 REFUSED_CLOSED)

    def test_the_stored_pdf_is_landscape_and_shows_the_operation(self):
        n = 67
        self.action(self.elw, "ebneu", einsatznummer=str(n), fieldEINSATZLEITER="BI Lange")
        self.action(self.elw, "ebupdate", keyvalue=str(n), fieldEBSTATUS="abgeschlossen",
                    fieldBERICHT="Halle gelöscht, Brandwache gestellt")
        with open(self.pdf_path(n), "rb") as f:
            pdf = f.read()
        self.assertEqual(pdftools.page_size(pdf), (842, 595))
        self.assertEqual(pdftools.info(pdf)["Title"], "Einsatzbericht - Nummer 67")
        text = " ".join(w.text for page in pdftools.words(pdf) for w in page)
        for expected in ("Einsatz", "67:", "Brand", "Halle", "Industriestraße", "BI", "Lange",
                         "gelöscht,", "Brandwache", "Einsatztagebuch", "Vollbrand"):
            self.assertIn(expected, text.split())

    def test_two_closing_saves_at_once_make_one_file(self):
        n = 68
        self.action(self.elw, "ebneu", einsatznummer=str(n))
        before = self.renders()

        # Sessions of their own, so that no request waits for another's.
        sessions = [self.session("einsatzleiter", "vek", "ELW 1") for _ in range(8)]

        def close(i):
            return self.action(sessions[i], "ebupdate", keyvalue=str(n), fieldEBSTATUS="abgeschlossen",
                               fieldBERICHT="Fassung %d" % i).body

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            answers = list(pool.map(close, range(8)))
        closed_pages = [a for a in answers if "Einsatzbericht zu Einsatz %d" % n in a]
        self.assertGreaterEqual(len(closed_pages), 1)
        self.assertEqual(len(closed_pages) + answers.count(REFUSED_CLOSED), 8, answers)
        self.assertEqual(self.renders(), before + 1)
        self.assertTrue(os.path.exists(self.pdf_path(n)))
        self.assertEqual(self.record(n)[0][0], "abgeschlossen")

    def test_two_openings_at_once_make_one_record(self):
        n = 70
        sessions = [self.session("einsatzleiter", "vek", "ELW 1") for _ in range(8)]
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            answers = list(pool.map(lambda c: self.action(c, "ebneu", einsatznummer=str(n)).body, sessions))
        opened = [a for a in answers if "<h2>Einsatzbericht zu Einsatz 70:" in a]
        self.assertEqual(len(opened), 1, answers)
        self.assertEqual(answers.count("Einsatzbericht ist bereits vorhanden!"), 7, answers)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSATZBERICHT WHERE EINSATZNUMMER = 70"), "1")

    def test_failing_rendering_keeps_the_page_and_is_logged(self):
        n = 69
        self.action(self.elw, "ebneu", einsatznummer=str(n))
        self.set_ini("Einsatzbericht", "Pfad", "dokumente\\Fehlt\\")
        try:
            page = self.action(self.elw, "ebupdate", keyvalue=str(n), fieldEBSTATUS="abgeschlossen")
        finally:
            self.set_ini("Einsatzbericht", "Pfad", "dokumente\\")
        self.assertIn("<h2>Einsatzbericht zu Einsatz 69: B 3 – Brand Halle 69</h2>", page.body)
        self.assertEqual(self.record(n)[0][0], "abgeschlossen")
        self.assertFalse(os.path.exists(self.pdf_path(n)))
        self.assertIn('Fehler bei "saveeinsatzbericht". (Ordner "dokumente\\Fehlt\\" nicht gefunden)',
                      self.service.log())


if __name__ == "__main__":
    unittest.main()
