"""The operation upload through the real program on the demo database: an
IEF file and an einsatzdaten file (both as the service's own downloads of
a demo operation) become new operations with their telegrams at the
stand-in central server, ".json" anywhere in the name means IEF, a role
without the right to create operations is refused, hostile documents
answer the error page with status 400 and create nothing, and the private
upload folder is empty afterwards."""

import time
import glob
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402

BOUNDARY = "----vekEinsatzdatei4711"
REFUSAL = "<h1>Keine Berechtigung!</h1>"


def multipart(name, data, boundary=BOUNDARY):
    return (b"--" + boundary.encode() + b'\r\nContent-Disposition: form-data; name="datei"; filename="'
            + name.encode("utf-8") + b'"\r\nContent-Type: application/octet-stream\r\n\r\n' + data
            + b"\r\n--" + boundary.encode() + b"--\r\n")


def ief(keyword, units=()):
    return json.dumps({"versEinsatzion": "0.2", "basicData": {
        "externalID": "LS-4711", "keyword": keyword, "situation": "Rauch über dem Dach",
        "location": {"completeAddress": "Marktplatz 1, Nordheim", "geoLocation": {"lat": 50.12, "lng": 8.65}},
        "reporter": {"name": "Müller", "phone": "0611"}},
        "journal": [{"type": "SITUATION", "time": 1765000000, "text": "Erste Lage", "editor": "lst"}],
        "units": [{"callsign": u, "tacticalForce": {"leader": "1", "subleader": "1", "worker": "4", "scba": "2"}}
                  for u in units], "sections": []}, ensure_ascii=False).encode("utf-8")


class OperationUpload(outside_peers.OwnTempFolder):
    tmp_prefix = "vek_uploadtmp_"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()

    def upload(self, name, data, cookie=None):
        return self.request("POST", "/einsatzexport", cookie=cookie or self.elw, body=multipart(name, data),
                            headers={"Content-Type": "multipart/form-data; boundary=" + BOUNDARY})

    def operations(self):
        return int(self.db.scalar("SELECT COUNT(*) FROM EINSAETZE"))

    def newest(self):
        return self.db.scalar("SELECT MAX(EINSATZNUMMER) FROM EINSAETZE")

    def download(self, fmt, number=1):
        answer = self.get("/einsatzexport?format=%s&einsatznummer=%d" % (fmt, number), self.elw)
        self.assertEqual(answer.status, 200)
        return answer.raw

    def test_an_ief_file_becomes_an_operation_with_its_telegrams(self):
        self.db.exec("UPDATE EINSATZMITTEL SET EINSATZNUMMER = NULL, EINSATZ = NULL WHERE RUFNAME = 'MTW 1'")
        mark, log = self.central.mark(), len(self.service.log())
        answer = self.upload("vek.json", ief("B2 Zimmerbrand", ["MTW 1", "Fremd 9"]))
        self.assertEqual(answer.status, 200)
        number = self.newest()
        self.assertIn('id="einsatzliste"', answer.body)  # the operation list shows it
        self.assertIn("B2 Zimmerbrand", answer.body)
        self.assertEqual(self.db.rows("SELECT STICHWORT_KLARTEXT, MELDUNG, ORT, INTERNE_NUMMER FROM EINSAETZE"
                                      " WHERE EINSATZNUMMER = %s" % number),
                         [["B2 Zimmerbrand", "Rauch über dem Dach", "Marktplatz 1, Nordheim", "LS-4711"]])
        self.assertEqual(self.db.scalar("SELECT EINSATZNUMMER FROM EINSATZMITTEL WHERE RUFNAME = 'MTW 1'"), number)
        self.assertEqual(self.sent(mark, ["UPDATE|EMITTEL|Fremd 9"]),
                         ["EINSATZ|NEW|" + number, "UPDATE|EMITTEL|MTW 1", "UPDATE|EMITTEL|Fremd 9"])
        lines = self.service.log()[log:]
        self.assertLess(lines.index(" IEF gefunden!"), lines.index(" IEF vollständig gelesen!"))

    def test_the_services_own_downloads_come_back_as_new_operations(self):
        meldung = self.db.scalar("SELECT MELDUNG FROM EINSAETZE WHERE EINSATZNUMMER = 1")
        cases = [("vek.json", self.download("ief")),       # IEF
                 ("vek.xml", self.download("xml")),        # einsatzdaten
                 ("export.JSON.xml", self.download("ief"))]  # ".json" anywhere: IEF
        for name, data in cases:
            with self.subTest(name=name):
                before = self.operations()
                answer = self.upload(name, data)
                self.assertEqual(answer.status, 200, answer.body[:300])
                self.assertEqual(self.operations(), before + 1)
                self.assertEqual(self.db.scalar("SELECT MELDUNG FROM EINSAETZE WHERE EINSATZNUMMER = %s"
                                                % self.newest()), meldung)

    def test_a_role_without_the_right_to_create_operations(self):
        uhs = self.session("uhs", "uhs", "*UHS*UHS Nordheim")
        before = self.operations()
        answer = self.upload("vek.json", ief("B1 Kleinbrand"), uhs)
        self.assertEqual(answer.status, 200)
        self.assertIn(REFUSAL, answer.body)
        self.assertEqual(self.operations(), before)

    def test_hostile_documents_create_nothing(self):
        laughs = (b'<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">'
                  b'<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">]>'
                  b"<einsatzdaten><einsatzkopf><MELDUNG>&lol2;</MELDUNG></einsatzkopf></einsatzdaten>")
        cases = [
            ("vek.json", b"kein JSON {"),
            ("vek.json", b"[1, 2]"),
            ("vek.json", b'{"basicData": "kein Objekt"}'),
            ("vek.json", b"[" * 200000),
            ("vek.xml", laughs),
            ("vek.xml", b"<einsatzdaten><kein/></einsatzdaten>"),
            ("vek.xml", b"<nicht zu"),
            ("vek.json.xml", b"<einsatzdaten><einsatzkopf/></einsatzdaten>"),  # read as IEF
        ]
        for name, data in cases:
            with self.subTest(name=name, data=data[:40]):
                # The log writes a text that comes again within a second only
                # once; two documents refused with the same message must not
                # fall into one second.
                time.sleep(1.1)
                before, log = self.operations(), len(self.service.log())
                answer = self.upload(name, data)
                self.assertEqual(answer.status, 400)
                self.assertIn("Fehler FormDataHandler: ", answer.body)
                self.assertIn("Fehler FormDataHandler: ", self.service.log()[log:])
                self.assertEqual(self.operations(), before)
        answer = self.upload("vek.txt", b"x")
        self.assertEqual((answer.status, answer.body), (200, "Ungültiger Dateiupload: einsatzupload - .txt"))

    def test_zz_private_folder_is_empty_afterwards(self):
        folders = glob.glob(os.path.join(self.tmp, "vekweb-upload-*"))
        self.assertEqual(len(folders), 1, folders)
        self.assertEqual(os.listdir(folders[0]), [])


if __name__ == "__main__":
    unittest.main()
