"""The request einsatzexport through the real program on the demo database:
the IEF download with its headers and the document of the operation, the
refusal for a department user on another department's operation, and the
formats that are not downloads. The documents go out from a private file of
the service's export folder: a large operation comes whole and leaves no
file; a failure midway (the database, a file that takes no more bytes)
answers the error page, never part of a document, and leaves no file; the
folder of a killed process is removed at the next start."""

import errno
import glob
import json
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import outside_peers  # noqa: E402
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


def big_operation(db, number, rows):
    """An operation with that many journal rows of some 600 bytes each."""
    db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, ORT, STICHWORT_KLARTEXT, EROEFF) VALUES"
            " (%d, 'Alarmiert', 'Nordheim', 'Großbrand', '2026-03-01 14:05:09')" % number)
    db.exec("INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, VERLAUFID, TYP, ADD_TIMESTAMP, EINTRAG)"
            " SELECT %d, CONCAT('V', seq), 'Dokumentation', '2026-03-01 14:05:09' + INTERVAL seq SECOND,"
            " CONCAT('Eintrag ', seq, ' ', REPEAT('Lage unverändert. ', 30)) FROM seq_1_to_%d" % (number, rows))
    db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER)"
            " SELECT CONCAT('Export ', seq), '3', %d, %d FROM seq_1_to_700" % (number, number))


class StreamedExports(outside_peers.OwnTempFolder):
    tmp_prefix = "vek_exporttmp_"

    @classmethod
    def prepare(cls):
        super().prepare()
        big_operation(cls.db, 80, 3000)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()

    def own_folder(self):
        found = glob.glob(os.path.join(self.tmp, "vekweb-export-%d-*" % self.service.proc.pid))
        self.assertEqual(len(found), 1, found)
        return found[0]

    def files_left(self):
        """The files of the export folder once the answers have let theirs go."""
        end = time.monotonic() + 10
        while True:
            left = os.listdir(self.own_folder())
            if not left or time.monotonic() > end:
                return left
            time.sleep(0.05)

    def test_large_documents_whole_with_their_headers_and_no_file_left(self):
        for query, kind, name in [("format=ief&einsatznummer=80", "text/json; charset=utf-8", "vek.json"),
                                  ("format=xml&einsatznummer=80", "text/xml", "vek.xml")]:
            with self.subTest(query=query):
                a = self.get("/einsatzexport?" + query, self.elw)
                self.assertEqual(a.status, 200)
                self.assertEqual(a.header("Content-Type"), kind)
                self.assertEqual(a.header("Content-Disposition"), 'attachment; filename="%s"' % name)
                self.assertGreater(len(a.raw), 1 << 20)
                self.assertEqual(int(a.header("Content-Length")), len(a.raw))
                if name == "vek.json":
                    doc = json.loads(a.raw.decode("utf-8"))
                    self.assertEqual(len(doc["journal"]), 3000)
                    self.assertEqual(doc["journal"][-1]["number"], "V3000")
                    self.assertEqual(len(doc["units"]), 700)
                else:
                    self.assertTrue(a.raw.startswith(b"<einsatzdaten><einsatzkopf>"))
                    self.assertTrue(a.raw.endswith(b"</einsatzdaten>"))
                    self.assertEqual(a.raw.count(b"<einsatzverlauf>"), 3000)
                self.assertEqual(self.files_left(), [])

    def test_database_failure_midway_answers_the_error_page_and_leaves_no_file(self):
        # The units' table gone: basic data and journal are written, then
        # the units fail.
        self.db.exec("RENAME TABLE EINSATZMITTEL TO EINSATZMITTEL_WEG")
        try:
            a = self.get("/einsatzexport?format=ief&einsatznummer=80", self.elw)
        finally:
            self.db.exec("RENAME TABLE EINSATZMITTEL_WEG TO EINSATZMITTEL")
        self.assertEqual(a.status, 500)
        self.assertIsNone(a.header("Content-Disposition"))
        self.assertTrue(a.header("Content-Type").startswith("text/html"), a.header("Content-Type"))
        self.assertIn("<h1>Interal Server Error</h1>", a.body)
        self.assertNotIn(b"versEinsatzion", a.raw)
        self.assertEqual(self.files_left(), [])

    def test_zz_folder_of_a_killed_process_is_removed_at_the_next_start(self):
        mine = self.own_folder()
        running = os.path.join(self.tmp, "vekweb-export-%d-abcdef" % os.getpid())
        os.mkdir(running, 0o700)
        self.service.proc.kill()
        self.service.proc.wait()
        with open(os.path.join(mine, "export-abc123"), "wb") as f:
            f.write(b"{\"versEinsatzion\"")  # a document cut off by the end of its process
        type(self).service = vekweb_run.Vekweb(self.folder)
        type(self).elw = self.login("einsatzleiter", "vek", "ELW 1").cookie()
        self.assertFalse(os.path.exists(mine))
        self.assertTrue(os.path.isdir(running))
        self.assertNotEqual(self.own_folder(), mine)
        self.assertEqual(self.get("/einsatzexport?format=ief&einsatznummer=80", self.elw).status, 200)


class ExportsOnAFullDisk(outside_peers.OwnTempFolder):
    """The program may write files of at most 1 MiB (ulimit -f, SIGXFSZ
    ignored, both set by a wrapper that then runs the program): a write of
    the export file beyond it fails as on a full disk."""

    tmp_prefix = "vek_exportvoll_"

    @classmethod
    def prepare(cls):
        super().prepare()
        big_operation(cls.db, 80, 3000)
        cls.db.exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, ORT) VALUES (81, 'Alarmiert', 'Nordheim')")
        cls.wrapper_dir = tempfile.mkdtemp(prefix="vek_exportlimit_")
        wrapper = os.path.join(cls.wrapper_dir, "vekweb")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\ntrap '' XFSZ\nulimit -f 1024\nexec '%s' \"$@\"\n" % vekweb_run.vekweb_binary())
        os.chmod(wrapper, 0o700)
        cls._saved_bin = os.environ.get("VEKWEB_BIN")
        os.environ["VEKWEB_BIN"] = wrapper  # the program starts right after this

    @classmethod
    def setUpClass(cls):
        try:
            super().setUpClass()
        finally:
            if hasattr(cls, "_saved_bin"):
                if cls._saved_bin is None:
                    os.environ.pop("VEKWEB_BIN", None)
                else:
                    os.environ["VEKWEB_BIN"] = cls._saved_bin
            if hasattr(cls, "wrapper_dir"):
                shutil.rmtree(cls.wrapper_dir, ignore_errors=True)
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()

    def test_a_document_the_file_cannot_take_is_the_error_page_and_leaves_no_file(self):
        folder = glob.glob(os.path.join(self.tmp, "vekweb-export-%d-*" % self.service.proc.pid))
        self.assertEqual(len(folder), 1)
        for fmt, start in [("ief", b"{"), ("xml", b"<einsatzdaten>")]:
            with self.subTest(format=fmt):
                a = self.get("/einsatzexport?format=%s&einsatznummer=80" % fmt, self.elw)
                self.assertEqual(a.status, 500)
                self.assertIsNone(a.header("Content-Disposition"))
                self.assertIn("<h1>Interal Server Error</h1>", a.body)
                self.assertIn("Exportdatei kann nicht geschrieben werden", a.body)
                self.assertFalse(a.raw.startswith(start))
                self.assertEqual(os.listdir(folder[0]), [])
                # a small document still fits
                small = self.get("/einsatzexport?format=%s&einsatznummer=81" % fmt, self.elw)
                self.assertEqual(small.status, 200)
                self.assertTrue(small.raw.startswith(start))
                self.assertIsNotNone(small.header("Content-Disposition"))

    def test_a_report_the_file_cannot_take_is_the_error_page_and_leaves_no_file(self):
        # The report of the large operation is a PDF of some megabytes.
        a = self.get("/report.pdf?name=einsatz&einsatznummer=80", self.elw)
        self.assertEqual(a.status, 500, a.body[:300])
        self.assertTrue(a.header("Content-Type").startswith("text/html"), a.header("Content-Type"))
        self.assertFalse(a.raw.startswith(b"%PDF"))
        self.assertIn("Das Dokument konnte nicht erstellt werden: ", a.body)
        self.assertIn(os.strerror(errno.EFBIG), a.body)
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("vekreport")], [])
        # a small one still fits
        small = self.get("/report.pdf?name=einsatz&einsatznummer=81", self.elw)
        self.assertEqual(small.status, 200)
        self.assertTrue(small.raw.startswith(b"%PDF"))
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("vekreport")], [])


if __name__ == "__main__":
    unittest.main()
