"""The einsatzdaten download through the real program: einsatzexport with
format=xml answers the operation's document as the attachment vek.xml,
byte for byte the committed document of the fixture's operation; a
department user gets no document of another department's operation."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "einsatzdaten")


class XmlDownload(vekweb_run.ServiceTestCase):

    @classmethod
    def prepare(cls):
        # The fixture's operations in place of the demo's rows of its tables.
        for table in ("EINSAETZE", "VEKCONNECT_EINSAETZE", "PATIENTEN", "MASSNAHMEN", "RUECKMELDUNGEN",
                      "EM_EINSAETZE", "EINSATZVERLAUF", "EINSATZABSCHNITTE", "EINSAETZE_KOMMUNIKATION"):
            cls.db.exec("DELETE FROM %s" % table)
        cls.db.exec("DELETE FROM EINSATZMITTEL WHERE RUFNAME = 'HLF 1'")
        cls.db.load(os.path.join(FOLDER, "fixture.sql"))

    def setUp(self):
        self.cookie = self.login("einsatzleiter", "vek", "ELW 1").cookie()
        self.assertTrue(self.cookie)

    def test_download_of_the_operation(self):
        with open(os.path.join(FOLDER, "operation1.xml"), "rb") as f:
            golden = f.read()
        a = self.get("/einsatzexport?format=xml&einsatznummer=1", cookie=self.cookie)
        self.assertEqual(a.status, 200)
        self.assertEqual(a.header("Content-Type"), "text/xml")
        self.assertEqual(a.header("Content-Disposition"), 'attachment; filename="vek.xml"')
        self.assertEqual(a.raw, golden)

    def test_format_compared_exactly(self):
        # "XML" is no download: the upload road answers instead
        a = self.get("/einsatzexport?format=XML&einsatznummer=1", cookie=self.cookie)
        self.assertNotEqual(a.header("Content-Disposition"), 'attachment; filename="vek.xml"')
        self.assertNotIn(b"<einsatzdaten>", a.raw)

    def test_unknown_operation_is_the_root_alone(self):
        a = self.get("/einsatzexport?format=xml&einsatznummer=999", cookie=self.cookie)
        self.assertEqual(a.status, 200)
        self.assertEqual(a.raw, b"<einsatzdaten></einsatzdaten>")

    def test_department_user_refused_on_another_operation(self):
        # the fixture's operation lies in Freiburg, not in the user's Nordheim
        nord = self.login("abteilung", "vek", "Abteilung Nordheim").cookie()
        self.assertTrue(nord)
        a = self.get("/einsatzexport?format=xml&einsatznummer=1", cookie=nord)
        self.assertEqual(a.status, 403)
        self.assertIsNone(a.header("Content-Disposition"))
        self.assertNotIn(b"<einsatzdaten>", a.raw)

    def test_without_session_no_document(self):
        a = self.get("/einsatzexport?format=xml&einsatznummer=1")
        self.assertNotIn(b"<einsatzdaten>", a.raw)


if __name__ == "__main__":
    unittest.main()
