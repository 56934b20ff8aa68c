"""Uploads and pages whose store fails, through the real program: with the
database gone (a relay in front of it, stopped after the login) a photo, an
attachment and an operation file answer their failure with status 500 or
400 and write nothing, and a page answers the error page with status 503
instead of a template with its blocks; on a full file system (a small
tmpfs, as root) an attachment and a photo answer their failure and leave no
part of the file."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import images  # noqa: E402
import multipartform  # noqa: E402
import outside_peers  # noqa: E402
import vekweb_run  # noqa: E402
from lineprocess import LineProcess  # noqa: E402

PHOTO_FAILED = "Fehler: Das Foto wurde nicht gespeichert."
ATTACHMENT_FAILED = "Fehler: Die Anlage wurde nicht gespeichert."
NO_DATABASE = "Die Datenbank ist zur Zeit nicht erreichbar."


def files_below(folder):
    found = []
    for root, _dirs, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, n), folder) for n in names]
    return sorted(found)


class FailureAnswers(outside_peers.OwnTempFolder):
    """Helpers of both classes."""

    def upload(self, target, parts):
        return self.request("POST", target, cookie=self.elw, body=multipartform.multipart(parts),
                            headers={"Content-Type": "multipart/form-data; boundary=%s" % multipartform.BOUNDARY})

    def photo(self):
        return self.upload("/service.html?action=saveeinsatzfoto&einsatznummer=1",
                           [("foto", "lage.jpg", images.jpeg(320, 240))])

    def attachment(self, data=b"%PDF-1.4 bericht"):
        return self.upload("/service.html?action=savenachranhang&keyvalue=3", [("datei", "bericht.pdf", data)])


class WithoutDatabase(FailureAnswers):
    tmp_prefix = "vek_nodbtmp_"

    @classmethod
    def prepare(cls):
        super().prepare()
        server = vekweb_run.server_settings()
        cls.relay = LineProcess([sys.executable, os.path.join(os.path.dirname(__file__), "..", "support",
                                                              "tcprelay.py"), server["host"], server["port"]])
        port = cls.relay.wait_line(lambda l: l.startswith("PORT ")).split()[1]
        cls.set_ini("Database", "Port", port)
        cls.set_ini("Database", "Timeout", "5")

    @classmethod
    def setUpClass(cls):
        cls.relay = None
        try:
            super().setUpClass()
            cls.elw = cls.login("einsatzleiter", "vek", "ELW 1", showdauerlage="1").cookie()
        except Exception:
            if cls.relay:
                cls.relay.stop()
            raise
        cls.relay.stop()  # the database is gone from here on

    def test_stores_and_pages_answer_their_failure_and_write_nothing(self):
        base = os.path.join(self.folder.path, "uploads", "nachrichten")
        before = files_below(base) if os.path.isdir(base) else []
        cases = [
            # (what, request, status, text in the answer)
            ("photo", self.photo, 500, PHOTO_FAILED),
            ("attachment", self.attachment, 500, ATTACHMENT_FAILED),
            ("operation file", lambda: self.upload("/einsatzexport",
                                                   [("datei", "einsatz.xml", b"<einsatzdaten><einsatzkopf>"
                                                     b"<STICHWORT>B 1</STICHWORT></einsatzkopf></einsatzdaten>")]),
             400, "Fehler FormDataHandler"),
            ("page", lambda: self.get("/service.html?showsite=wachbuch", self.elw), 503, NO_DATABASE),
        ]
        for what, send, status, text in cases:
            with self.subTest(what=what):
                answer = send()
                self.assertEqual(answer.status, status, answer.body[:300])
                self.assertIn(text, answer.body)
                self.assertNotIn("{sql}", answer.body)
        self.assertEqual(files_below(base) if os.path.isdir(base) else [], before)
        self.assertEqual(files_below(self.tmp), [], "no photo left in the private folder")


@unittest.skipUnless(os.geteuid() == 0, "[ vek-skip ] a tmpfs of its own needs root")
class OnAFullFileSystem(FailureAnswers):
    """The attachments' folder and the private upload folder on a tmpfs of
    64 KiB, filled before the uploads."""

    tmp_prefix = "vek_fulltmp_"

    @classmethod
    def prepare(cls):
        super().prepare()
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", cls.tmp], check=True)
        os.makedirs(os.path.join(cls.tmp, "anlagen"))
        cls.db.exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('LF_NR_PATH', '%s') "
                    "ON DUPLICATE KEY UPDATE WERT = VALUES(WERT)" % os.path.join(cls.tmp, "anlagen"))

    @classmethod
    def setUpClass(cls):
        try:
            super().setUpClass()
        except Exception:
            subprocess.run(["umount", cls.tmp])
            raise
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1", showdauerlage="1").cookie()

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            subprocess.run(["umount", cls.tmp])

    def test_a_file_that_does_not_fit_is_answered_as_not_stored(self):
        # What is left of the file system is filled, a little at a time.
        filler = os.path.join(self.tmp, "fueller")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        self.addCleanup(os.remove, filler)
        try:
            while os.write(fd, b"x" * 1024) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(fd)
        rows = self.db.scalar("SELECT COUNT(*) FROM LF_NACHRICHTEN_ANLAGEN")
        photos = self.db.scalar("SELECT COUNT(*) FROM EINSATZ_FOTOS")
        before = files_below(self.tmp)
        for what, send, text in [("attachment", lambda: self.attachment(b"%PDF" + b"x" * 40000), ATTACHMENT_FAILED),
                                 ("photo", self.photo, PHOTO_FAILED)]:
            with self.subTest(what=what):
                answer = send()
                self.assertEqual((answer.status, answer.body), (500, text))
        self.assertEqual(files_below(self.tmp), before)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM LF_NACHRICHTEN_ANLAGEN"), rows)
        self.assertEqual(self.db.scalar("SELECT COUNT(*) FROM EINSATZ_FOTOS"), photos)


if __name__ == "__main__":
    unittest.main()
