"""Pages whose lists grow with the data, through the real program on the
demo database grown a little: the operation list and the ELW journal in
pages of 100 that together hold every row once and in order, the running
operations of the start page at most 100 with the way to the rest, the
units, crews and sections cards of the ELW page in pages of 100 the same
way, the call-sign completion of the ELW page (at most 20 free units that begin with
the text), the status buttons once per page, the sections of the section
choices once per page whatever the number of sections, and fragments that
answer 304 while unchanged."""

import html
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

ROW = re.compile(r"<tr><td>(\d+)</td><td>")
UNIT_ROW = re.compile(r'<tr data-rufname="(ELW Test \d+)"><td><b>')
CREW_ROW = re.compile(r'<tr data-rufname="(ELW Test \d+)" data-bes1=')
SECTION_ROW = re.compile(r'<tr data-id="\d+" data-parent="-?\d+" data-bezeichnung="(Abschnitt \d+)"')
JOURNAL_ROW = re.compile(r"<tr><td>[^<]*</td><td>[^<]*</td><td>[^<]*</td><td>[^<]*</td><td>Eintrag (\d+)</td></tr>")


def link(body, anchor_id):
    m = re.search(r'<a class="button" id="%s" href="([^"]+)"' % anchor_id, body)
    return html.unescape(m.group(1)).split("#")[0] if m else None


class BoundedPages(vekweb_run.ServiceTestCase):

    @classmethod
    def prepare(cls):
        db = cls.db
        # 260 operations more: 150 of them running
        db.exec("INSERT INTO EINSAETZE (STATUS, STICHWORT, MELDUNG, ORT) SELECT IF(seq <= 150, 'Alarmiert', "
                "'Geschlossen'), 'B 1', CONCAT('Meldung ', seq), 'Nordheim' FROM seq_1_to_260")
        # a journal of 230 entries in operation 3: runs of equal times and entries without a time
        db.exec("DELETE FROM EINSATZVERLAUF WHERE EINSATZNUMMER = 3")
        db.exec("INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, ADD_TIMESTAMP, TYP, VON, AN, EINTRAG) "
                "SELECT 3, IF(seq % 23 = 0, NULL, TIMESTAMP '2026-01-01 12:00:00' - INTERVAL (seq DIV 4) MINUTE), "
                "'Info', 'A', 'B', CONCAT('Eintrag ', seq) FROM seq_1_to_230")
        # 30 free units beginning with "Florian Test", 5 more bound to operation 1
        db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) SELECT CONCAT('Florian Test ', LPAD(seq, 2, '0')), '2' "
                "FROM seq_1_to_30")
        db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ) SELECT CONCAT('Florian Test 9', seq), '3', 1 "
                "FROM seq_1_to_5")

        # 230 units bound to operation 3, every third one no longer active,
        # and 210 sections of operation 3
        db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER) "
                "SELECT CONCAT('ELW Test ', LPAD(seq, 3, '0')), '3', 3, 3 FROM seq_1_to_230")
        db.exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) "
                "SELECT CONCAT('ELW Test ', LPAD(seq, 3, '0')), 3, IF(seq % 3 = 0, 0, 1) FROM seq_1_to_230 "
                "ORDER BY RAND(7)")
        db.exec("INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG) "
                "SELECT 3, CONCAT('Abschnitt ', seq) FROM seq_1_to_210")
        # operations 901 and 902 with 100 and 500 sections of names of one length
        db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, STICHWORT, ORT) VALUES "
                "(901, 'Alarmiert', 'B 1', 'Nordheim'), (902, 'Alarmiert', 'B 1', 'Nordheim')")
        db.exec("INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG) "
                "SELECT IF(seq <= 100, 901, 902), CONCAT('Abschnitt ', LPAD(seq, 3, '0')) FROM seq_1_to_600")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()

    def page(self, target):
        a = self.get(target, self.elw)
        self.assertEqual(a.status, 200, target)
        return a.body

    def walk(self, first, rows, anchor):
        """The rows of every page from the first on, following the links."""
        seen, target, pages = [], first, 0
        while target:
            body = self.page("/" + target if not target.startswith("/") else target)
            found = rows.findall(body)
            self.assertLessEqual(len(found), 100, target)
            seen += found
            pages += 1
            target = link(body, anchor)
            self.assertLess(pages, 20)
        return seen, pages

    def test_operation_list_in_pages(self):
        numbers = [r[0] for r in self.db.rows("SELECT EINSATZNUMMER FROM EINSAETZE ORDER BY EINSATZNUMMER DESC")]
        running = [r[0] for r in self.db.rows(
            "SELECT EINSATZNUMMER FROM EINSAETZE WHERE STATUS <> 'Geschlossen' AND STATUS <> 'Beendet' "
            "ORDER BY EINSATZNUMMER DESC")]
        for first, expected in [("service.html?showsite=einsatzliste", numbers),
                                ("service.html?showsite=einsatzliste&laufend=1", running)]:
            seen, pages = self.walk(first, ROW, "aeltere")
            self.assertEqual(seen, expected, first)
            self.assertEqual(pages, (len(expected) + 99) // 100, first)
        second = self.page("/service.html?showsite=einsatzliste&ab=" + numbers[100])
        self.assertEqual(link(second, "neueste"), "service.html?showsite=einsatzliste&laufend=")
        self.assertIsNone(link(self.page("/service.html?showsite=einsatzliste"), "neueste"))

    def test_running_operations_of_the_start_page(self):
        running = int(self.db.scalar("SELECT COUNT(*) FROM EINSAETZE WHERE STATUS <> 'Geschlossen' "
                                     "AND STATUS <> 'Beendet'"))
        self.assertGreater(running, 100)
        for target in ["/service.html?showsite=start", "/service.html?ajax=laufendeeinsaetze"]:
            body = self.page(target)
            if "showsite" in target:
                part = body[body.find('id="laufende-einsaetze"'):]
                part = part[:part.find("</table>")]
            else:
                part = body
            self.assertEqual(len(ROW.findall(part)), 100, target)
            self.assertIn('<a href="service.html?showsite=einsatzliste&amp;laufend=1">', part, target)

    def test_journal_in_pages(self):
        # newest first, ties by the later entry, entries without a time last
        expected = [r[0] for r in self.db.rows(
            "SELECT SUBSTRING(EINTRAG, 9) FROM EINSATZVERLAUF WHERE EINSATZNUMMER = 3 "
            "ORDER BY ADD_TIMESTAMP IS NULL, ADD_TIMESTAMP DESC, ID DESC")]
        seen, pages = self.walk("service.html?showsite=elweinsatz&einsatznummer=3", JOURNAL_ROW, "etbaeltere")
        self.assertEqual(seen, expected)
        self.assertEqual(pages, 3)
        # a start that is no entry shows none
        body = self.page("/service.html?showsite=elweinsatz&einsatznummer=3&etbab=x")
        self.assertEqual(JOURNAL_ROW.findall(body), [])

    def test_elw_cards_in_pages(self):
        units = [r[0] for r in self.db.rows(
            "SELECT RUFNAME FROM EM_EINSAETZE WHERE EINSATZNUMMER = 3 AND AKTIV = 1 AND RUFNAME LIKE 'ELW Test%' "
            "ORDER BY ID")]
        sections = [r[0] for r in self.db.rows(
            "SELECT BEZEICHNUNG FROM EINSATZABSCHNITTE WHERE EINSATZNUMMER = 3 AND BEZEICHNUNG LIKE 'Abschnitt %' "
            "ORDER BY ID")]
        self.assertEqual(len(units), 154)
        # pages of the cards with the demo's own rows of operation 3
        all_units = int(self.db.scalar("SELECT COUNT(*) FROM EM_EINSAETZE E JOIN EINSATZMITTEL M "
                                       "ON M.RUFNAME = E.RUFNAME WHERE E.EINSATZNUMMER = 3 AND E.AKTIV = 1"))
        all_sections = int(self.db.scalar("SELECT COUNT(*) FROM EINSATZABSCHNITTE WHERE EINSATZNUMMER = 3"))
        first = "service.html?showsite=elweinsatz&einsatznummer=3"
        for rows, anchor, expected, count in [(UNIT_ROW, "emweitere", units, all_units),
                                              (CREW_ROW, "emdetailweitere", units, all_units),
                                              (SECTION_ROW, "abschnittweitere", sections, all_sections)]:
            seen, pages = self.walk(first, rows, anchor)
            self.assertEqual(seen, expected, anchor)
            self.assertEqual(pages, (count + 99) // 100, anchor)
        body = self.page("/" + first)
        later = link(body, "emweitere")
        self.assertEqual(later, first + "&emab=" + str(self.db.scalar(
            "SELECT ID FROM EM_EINSAETZE WHERE EINSATZNUMMER = 3 AND AKTIV = 1 ORDER BY ID LIMIT 1 OFFSET 100")))
        second = self.page("/" + later)
        # the units and the crews of the second page together, the way back on both
        self.assertEqual(UNIT_ROW.findall(second), CREW_ROW.findall(second))
        self.assertEqual((link(second, "emerste"), link(second, "emdetailerste")), (first, first))
        for anchor in ["emerste", "emdetailerste", "abschnitterste"]:
            self.assertIsNone(link(body, anchor), anchor)
        # a start that is no number shows none
        body = self.page("/" + first + "&emab=1%20OR%201&abab=x")
        self.assertEqual((UNIT_ROW.findall(body), SECTION_ROW.findall(body)), ([], []))

    def test_section_choices_once_per_page(self):
        pages = {}
        for number in (901, 902):
            pages[number] = self.page("/service.html?showsite=elweinsatz&einsatznummer=%d" % number)
        sections = self.db.rows("SELECT ID, BEZEICHNUNG FROM EINSATZABSCHNITTE WHERE EINSATZNUMMER = 902 ORDER BY ID")
        self.assertEqual(len(sections), 500)
        body = pages[902]
        # every section once, in the one list of the page, in ID order
        m = re.search(r'<template id="abschnittoptionen" data-live>(.*?)</template>', body, re.S)
        self.assertIsNotNone(m)
        self.assertEqual(re.findall(r'<option value="(\d+)">([^<]*)</option>', m.group(1)),
                         [(i, html.escape(n)) for i, n in sections])
        for section_id, _name in sections:
            self.assertEqual(body.count('<option value="%s">' % section_id), 1, section_id)
        # the choices that take it, with the names and first choices the forms send
        for select in ['<select name="parent" id="abschnittparent" data-abschnittwahl>'
                       '<option value="-1">– Hauptabschnitt –</option></select>',
                       '<select name="abschnitt" id="ressourceabschnitt" data-abschnittwahl required></select>',
                       '<select name="abschnitt" id="emdetailabschnitt" data-abschnittwahl>'
                       '<option value="">– kein Abschnitt –</option></select>']:
            self.assertIn(select, body)
        # 400 sections more cost the page their one option each (some 46 bytes), no more
        grown = len(body.encode("utf-8")) - len(pages[901].encode("utf-8"))
        self.assertLess(grown, 400 * 60, grown)

    def test_call_signs_and_status_buttons(self):
        cases = [("Florian Test", [("Florian Test %02d" % i) for i in range(1, 21)]),
                 ("florian test 3", ["Florian Test 30"]),
                 ("Florian Test 9", []),  # bound to an operation
                 ("x' OR '1'='1", [])]
        for typed, expected in cases:
            body = self.page("/service.html?ajax=rufnamen&rufname=" + vekweb_run.urllib.parse.quote(typed))
            self.assertEqual(re.findall(r'<option value="([^"]*)"></option>', body), expected, typed)
        body = self.page("/service.html?showsite=elweinsatz&einsatznummer=1")
        self.assertEqual(body.count('class="statusknopf"'), int(self.db.scalar(
            "SELECT COUNT(*) FROM OPTIONEN WHERE NAME REGEXP '^STATUS[0-9]KLARTEXT'")))
        self.assertIn('<template id="statusknoepfe">', body)
        self.assertIn('<datalist id="freieeinsatzmittel"></datalist>', body)

    def test_fragments_answer_304_while_unchanged(self):
        target = "/service.html?ajax=laufendeeinsaetze"
        first = self.get(target, self.elw)
        tag = first.header("ETag")
        self.assertRegex(tag, r'^"[0-9a-f]{32}"$')
        for sent, status in [(tag, 304), ("W/" + tag, 304), ('"x", ' + tag, 304), ('"x"', 200), ("*", 304)]:
            a = self.get(target, self.elw, headers={"If-None-Match": sent})
            self.assertEqual(a.status, status, sent)
            self.assertEqual(a.body == "", status == 304, sent)
        self.db.exec("UPDATE EINSAETZE SET MELDUNG = 'geändert' WHERE STATUS = 'Alarmiert' ORDER BY EINSATZNUMMER DESC LIMIT 1")
        changed = self.get(target, self.elw, headers={"If-None-Match": tag})
        self.assertEqual(changed.status, 200)
        self.assertNotEqual(changed.header("ETag"), tag)
        # whole pages are not answered 304
        page = self.get("/service.html?showsite=start", self.elw, headers={"If-None-Match": "*"})
        self.assertEqual((page.status, page.header("ETag")), (200, None))


if __name__ == "__main__":
    unittest.main()
