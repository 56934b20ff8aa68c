"""The collection-point pages through the real program: the view chosen by
the collection point's UHS_ANSICHT and the card-reader button with the day's
token when the reader is switched on ([KVK] Aktiv)."""

import datetime
import hashlib
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402


class CardReaderOn(vekweb_run.ServiceTestCase):
    settings = [("KVK", "Aktiv", "1"), ("KVK", "TokenVorsatz", "abcd"), ("KVK", "TokenNachsatz", "efghi")]

    def start_page(self):
        cookie = self.login("uhs", "uhs", "*UHS*UHS Nordheim").cookie()
        self.assertIsNotNone(cookie)
        page = self.get("/service.html?showsite=start", cookie)
        self.assertEqual(page.status, 200)
        return page.body

    def test_view_of_the_collection_point_and_the_reader_button(self):
        # UHS Nordheim has a view set: the occupancy of its places.
        body = self.start_page()
        self.assertIn('<table class="liste" id="belegung" data-live>', body)
        self.assertIn("<td><b>Liege 3</b></td>", body)
        self.assertIn("Rauchgasintoxikation", body)
        self.assertNotIn("{UHS_INCLUDE}", body)
        # The token of the day from the configured texts; the service runs
        # in the same time zone as this test.
        day = datetime.datetime.now().strftime("%d%m%Y")
        token = hashlib.md5(("abcd" + day + "efghi").encode()).hexdigest()
        self.assertIn("onclick=\"readcard('%s')\"" % token, body)
        self.assertIn("<small>Karte lesen</small>", body)
        self.assertNotIn("<!--{CARDREADER}-->", body)

        # Without a view: the list of patients.
        self.db.exec("UPDATE UHS SET UHS_ANSICHT = NULL WHERE BEZEICHNUNG = 'UHS Nordheim'")
        try:
            body = self.start_page()
        finally:
            self.db.exec("UPDATE UHS SET UHS_ANSICHT = 'standard' WHERE BEZEICHNUNG = 'UHS Nordheim'")
        self.assertIn('<table class="liste" id="patienten" data-live>', body)
        self.assertIn("Rauchgasintoxikation", body)


class CardReaderOff(vekweb_run.ServiceTestCase):
    def test_the_reader_marker_stays_a_comment(self):
        cookie = self.login("uhs", "uhs", "*UHS*UHS Nordheim").cookie()
        body = self.get("/service.html?showsite=start", cookie).body
        self.assertIn('<p class="kartenleser"><!--{CARDREADER}--></p>', body)
        self.assertNotIn("readcard(", body)



class WatchBook(vekweb_run.ServiceTestCase):
    """A collection point keeps a watch book of its own: it writes entries
    and sees those of its function only; the command post sees all. The
    function is the session's, whatever the form names."""

    def entry(self, cookie, text):
        answer = self.request("POST", "/service.html", {"action": "savewachbuch", "fieldTYP": "Meldung",
                                                         "fieldFUNKTION": "*UHS*UHS Nordheim",
                                                         "fieldEINTRAG": text}, cookie)
        self.assertEqual(answer.status, 302, answer.body[:300])
        return self.get("/service.html?showsite=wachbuch", cookie).body

    def test_each_collection_point_sees_its_own_entries(self):
        nordheim = self.login("uhs", "uhs", "*UHS*UHS Nordheim").cookie()
        suedheim = self.login("uhs2", "uhs2", "*UHS*UHS Südheim").cookie()
        elw = self.login("einsatzleiter", "vek", "ELW 1").cookie()
        self.entry(elw, "Lage ruhig")
        self.entry(suedheim, "Zelt steht")
        page = self.entry(nordheim, "Drei Liegen frei")
        self.assertIn("Drei Liegen frei", page)
        for other in ("Lage ruhig", "Zelt steht"):
            self.assertNotIn(other, page)
        command_post = self.get("/service.html?showsite=wachbuch", elw).body
        for text in ("Lage ruhig", "Zelt steht", "Drei Liegen frei"):
            self.assertIn(text, command_post)
        self.assertEqual(self.db.rows("SELECT FUNKTION FROM WACHBUCH WHERE EINTRAG IN ('Lage ruhig', 'Zelt steht',"
                                      " 'Drei Liegen frei') ORDER BY ID"),
                         [["ELW 1"], ["UHS Südheim"], ["UHS Nordheim"]])


if __name__ == "__main__":
    unittest.main()
