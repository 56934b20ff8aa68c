"""The request einsatzexport through the real program on the demo database:
the IEF download with its headers and the document of the operation, the
refusal for a department user on another department's operation, and the
formats that are not downloads."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402


class EinsatzExport(vekweb_run.ServiceTestCase):

    @classmethod
    def prepare(cls):
        cls.db.exec(
            "INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, ORT, STICHWORT_KLARTEXT, MELDUNG, EROEFF) VALUES"
            " (70, 'Alarmiert', 'Nordheim', 'Brand <Scheune> €', 'Zeile 1\\nZeile 2', '2026-03-01 14:05:09'),"
            " (71, 'Alarmiert', 'Südheim', 'fremd', NULL, NULL);"
            "INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, VERLAUFID, TYP, EINTRAG) VALUES (70, 'V1', 'Dokumentation', 'ä');")

    def session(self, user, funktion):
        cookie = self.login(user, "vek", funktion).cookie()
        self.assertIsNotNone(cookie, user)
        return cookie

    def export(self, cookie, query):
        return self.get("/einsatzexport?" + query, cookie)

    def test_ief_download_with_its_headers(self):
        elw = self.session("einsatzleiter", "ELW 1")
        answer = self.export(elw, "format=ief&einsatznummer=70")
        self.assertEqual(answer.status, 200)
        self.assertEqual(answer.header("Content-Type"), "text/json; charset=utf-8")
        self.assertEqual(answer.header("Content-Disposition"), 'attachment; filename="vek.json"')
        self.assertEqual(answer.header("Cache-Control"), "no-store")
        self.assertNotIn(b"\n", answer.raw)
        self.assertTrue(answer.raw.startswith(b'{"versEinsatzion": "0.2",  "basicData": {"externalNumber": ""'))
        doc = json.loads(answer.raw.decode("utf-8"))
        self.assertEqual(doc["basicData"]["externalId"], "70")
        self.assertEqual(doc["basicData"]["alarmTime"], 1772373909)
        self.assertEqual(doc["basicData"]["keyword"], "Brand &lt;Scheune&gt; €")
        self.assertEqual(doc["basicData"]["situation"], "Zeile 1\nZeile 2")
        self.assertEqual(doc["journal"], [{"number": "V1", "type": "Dokumentation",
                                           "time": doc["journal"][0]["time"], "text": "ä"}])
        self.assertNotIn("officerInCharge", doc["basicData"])

    def test_department_user_only_on_its_own_operations(self):
        nord = self.session("abteilung", "Abteilung Nordheim")
        cases = [
            # (query, status)
            ("format=ief&einsatznummer=70", 200),
            ("format=ief&einsatznummer=71", 403),
            ("format=ief&einsatznummer=1%7C71", 403),
        ]
        for query, status in cases:
            with self.subTest(query=query):
                answer = self.export(nord, query)
                self.assertEqual(answer.status, status)
                if status == 403:
                    self.assertNotIn(b"fremd", answer.raw)
                    self.assertIsNone(answer.header("Content-Disposition"))

    def test_other_formats_are_the_upload(self):
        elw = self.session("einsatzleiter", "ELW 1")
        for query in ("format=IEF&einsatznummer=70", "format=ief%20&einsatznummer=70", "einsatznummer=70"):
            with self.subTest(query=query):
                answer = self.export(elw, query)
                self.assertIsNone(answer.header("Content-Disposition"))
                self.assertEqual(answer.body, "Keine Datei hochgeladen")  # the upload without a file

    def test_without_session_no_document(self):
        answer = self.export(None, "format=ief&einsatznummer=70")
        self.assertNotIn(b"versEinsatzion", answer.raw)


if __name__ == "__main__":
    unittest.main()
