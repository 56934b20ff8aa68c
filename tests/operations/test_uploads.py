"""Uploads through the real program on the demo database: message
attachments (stored bytes, rows, folders that leave the situation's, names
that carry a path or cannot name a file, links planted in the folder, a
Windows base mapped through [Dateipfade]), wiki files (a category outside
the wiki folder), the body limits, a request that is not multipart, a
broken body, and the private upload folder left empty."""

import glob
import os
import shutil
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import multipartform  # noqa: E402
import outside_peers  # noqa: E402

BOUNDARY = multipartform.BOUNDARY
multipart = multipartform.multipart
LIMIT = 25000000


def binary_bytes():
    """Contents a PDF or JPEG may hold: CR LF, NUL and delimiter-like bytes."""
    b = BOUNDARY.encode()
    return (b"%PDF-1.4\r\n\x00\xff\r\n--" + b + b"X\r\n\r\n-" + b + b"\r\n--" + b[:-1] + b"\r\n\x00\r")


class Uploads(outside_peers.OwnTempFolder):
    tmp_prefix = "vek_uploadtmp_"
    settings = [("Dateipfade", "N:", "laufwerk-n")]

    @classmethod
    def prepare(cls):
        super().prepare()
        # A message of the other situation, for an attachment that must not land there.
        cls.db.exec("INSERT INTO LF_NACHRICHTEN (ID, LAGE, NUMMER, ADD_USER, ADD_FUNKTION, BETREFF, INHALT, ANLAGE)"
                    " VALUES (90, 2, 1, 'admin', 'ELW 1', 'Stadtfest', 'x', 0)")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1", showdauerlage="1").cookie()

    def upload(self, target, parts, cookie=None, boundary=BOUNDARY, body=None, content_type=None):
        data = multipart(parts, boundary) if body is None else body
        headers = {"Content-Type": content_type or "multipart/form-data; boundary=%s" % boundary}
        return self.request("POST", target, cookie=cookie or self.elw, headers=headers, body=data)

    def attach(self, keyvalue, parts, **kw):
        return self.upload("/service.html?action=savenachranhang&keyvalue=%s" % keyvalue, parts, **kw)

    def log_since(self, mark):
        return self.service.log()[mark:]

    def attachments(self):
        # The path read as hex: the client's batch output escapes backslashes.
        rows = self.db.rows("SELECT HEX(PFAD), FILENAME, LAGE, NACHRICHT FROM LF_NACHRICHTEN_ANLAGEN ORDER BY ID")
        return [[bytes.fromhex(r[0]).decode("utf-8")] + r[1:] for r in rows]

    def files_below(self, folder):
        found = []
        for root, _dirs, names in os.walk(folder):
            found += [os.path.relpath(os.path.join(root, n), folder) for n in names]
        return sorted(found)

    # ---- attachments ----

    def test_attachments_are_stored_with_their_rows(self):
        base = os.path.join(self.folder.path, "uploads", "nachrichten")
        data = binary_bytes()
        answer = self.attach(3, [("betreff", None, "Pegel"), ("datei", "bericht.pdf", data),
                                 ("datei2", "C:\\Users\\lage\\Lage?plan.PNG", b"\x89PNG\r\n\x1a\n"),
                                 ("datei3", "../../ausbruch.txt", b"text")])
        self.assertEqual((answer.status, answer.body), (200, ""))
        folder = os.path.join(base, "1", "3")
        with open(os.path.join(folder, "bericht.pdf"), "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(self.files_below(folder), ["Lageplan.PNG", "ausbruch.txt", "bericht.pdf"])
        rows = [r for r in self.attachments() if r[3] == "3"]
        self.assertEqual(rows, [[os.path.join(folder, n), n, "1", "3"]
                                for n in ("bericht.pdf", "Lageplan.PNG", "ausbruch.txt")])
        self.assertEqual(self.db.scalar("SELECT ANLAGE FROM LF_NACHRICHTEN WHERE ID = 3"), "1")
        # The message view lists the folder as file links.
        view = self.get("/service.html?ajaxlage=lageeintrag&nummer=3", self.elw).body
        for name in ("bericht.pdf", "Lageplan.PNG", "ausbruch.txt"):
            self.assertIn(">%s</a>" % name, view)
        self.assertIn('name="anlage"', view)

    def test_attachments_that_are_refused(self):
        base = os.path.join(self.folder.path, "uploads", "nachrichten")
        outside = tempfile.mkdtemp(prefix="vek_outside_")
        self.addCleanup(shutil.rmtree, outside, True)
        os.makedirs(os.path.join(base, "1"), exist_ok=True)
        link = os.path.join(base, "1", "8")
        os.symlink(outside, link)
        self.addCleanup(os.remove, link)
        pdf = [("datei", "plan.pdf", b"%PDF")]
        cases = [
            # keyvalue, parts, status, answer, log line
            ("../2", pdf, 403, "", None),                # climbs into another situation's folder
            ("..%2F12", pdf, 403, "", None),             # a sibling whose name begins with the situation's
            ("..%5C..%5Cx", pdf, 403, "", None),         # backslashes climb as well
            ("8", pdf, 403, "", None),                   # a link leading out of the folder
            ("3x", pdf, 200, "", "Fehler FormDataHandler: '3x' ist kein gültiger Integerwert"),
            ("90", pdf, 200, "", "Fehler FormDataHandler: Die Nachricht 90 gehört nicht zur Lage 1"),
            ("3", [("datei", "tool.exe", b"MZ"), ("d2", "spaeter.pdf", b"%PDF")], 200,
             "Ungültiger Dateiupload: savenachrichtanhang - .exe", None),
            ("3", [("datei", "..", b"x")], 200, "", 'Fehler FormDataHandler: Ungültiger Dateiname ".."'),
            ("3", [("datei", "a\tb.pdf", b"x")], 200, "",
             'Fehler FormDataHandler: Ungültiger Dateiname mit Steuerzeichen "a\\x09b.pdf"'),
            ("3", [("datei", "C:\\ordner\\", b"x")], 200, "", 'Fehler FormDataHandler: Ungültiger Dateiname ""'),
        ]
        for keyvalue, parts, status, text, line in cases:
            with self.subTest(keyvalue=keyvalue, parts=[p[1] for p in parts]):
                before_rows, before_files = self.attachments(), self.files_below(base)
                mark = len(self.service.log())
                answer = self.attach(keyvalue, parts)
                self.assertEqual((answer.status, answer.body), (status, text))
                if line:
                    self.assertIn(line, self.log_since(mark))
                self.assertEqual(self.attachments(), before_rows)
                self.assertEqual(self.files_below(base), before_files)
                self.assertEqual(os.listdir(outside), [])
        self.assertEqual(self.db.scalar("SELECT ANLAGE FROM LF_NACHRICHTEN WHERE ID = 90"), "0")

    def test_a_link_planted_under_the_name_is_replaced_not_followed(self):
        folder = os.path.join(self.folder.path, "uploads", "nachrichten", "1", "5")
        os.makedirs(folder, exist_ok=True)
        victim = os.path.join(self.folder.path, "opfer.txt")
        with open(victim, "w") as f:
            f.write("bleibt")
        os.symlink(victim, os.path.join(folder, "notiz.txt"))
        answer = self.attach(5, [("datei", "notiz.txt", b"neu")])
        self.assertEqual((answer.status, answer.body), (200, ""))
        with open(victim) as f:
            self.assertEqual(f.read(), "bleibt")
        self.assertFalse(os.path.islink(os.path.join(folder, "notiz.txt")))
        with open(os.path.join(folder, "notiz.txt"), "rb") as f:
            self.assertEqual(f.read(), b"neu")

    def test_a_windows_base_is_mapped_and_stored_as_written(self):
        self.db.exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('LF_NR_PATH', 'N:\\\\Lage\\\\Anlagen\\\\')")
        self.addCleanup(self.db.exec, "DELETE FROM OPTIONEN WHERE NAME = 'LF_NR_PATH'")
        answer = self.attach(7, [("datei", "karte.jpg", b"\xff\xd8\xff")])
        self.assertEqual((answer.status, answer.body), (200, ""))
        stored = os.path.join(self.folder.path, "laufwerk-n", "Lage", "Anlagen", "1", "7", "karte.jpg")
        self.assertTrue(os.path.isfile(stored))
        self.assertIn(["N:\\Lage\\Anlagen\\1\\7\\karte.jpg", "karte.jpg", "1", "7"], self.attachments())

    # ---- wiki ----

    def test_wiki_files_and_a_category_outside_the_folder(self):
        wiki = os.path.join(self.folder.path, "wiki")
        answer = self.upload("/service.html?action=wikiupload&typ=files&kat=Pl%C3%A4ne",
                             [("datei", "Übersicht.pdf", b"%PDF-1.7")])
        self.assertEqual(answer.status, 200)
        self.assertIn("Dateien der Kategorie „Pläne“", answer.body)
        self.assertIn("Übersicht.pdf", answer.body)
        with open(os.path.join(wiki, "Pläne", "Übersicht.pdf"), "rb") as f:
            self.assertEqual(f.read(), b"%PDF-1.7")
        before = self.files_below(self.folder.path)
        for kat in ("..", "..%2Fhtml", "Pl%C3%A4ne%5C..%5C..%5Chtml", "%2Fetc%2F..%2F..%2F.."):
            with self.subTest(kat=kat):
                answer = self.upload("/service.html?action=wikiupload&typ=files&kat=" + kat,
                                     [("datei", "x.pdf", b"%PDF")])
                self.assertEqual((answer.status, answer.body), (403, ""))
        self.assertEqual(self.files_below(self.folder.path), before)

    # ---- the request itself ----

    def test_body_limits(self):
        base = os.path.join(self.folder.path, "uploads", "nachrichten", "1", "6")

        def exactly(size, name):
            """A body of size bytes with one file; the body and the file's size."""
            head = multipart([("datei", name, b"")], closing=False)[:-2]  # up to the empty content
            tail = b"\r\n--" + BOUNDARY.encode() + b"--\r\n"
            content = size - len(head) - len(tail)
            return head + b"x" * content + tail, content

        body, content = exactly(LIMIT, "genau.txt")
        self.assertEqual(len(body), LIMIT)
        answer = self.attach(6, None, body=body)
        self.assertEqual((answer.status, answer.body), (200, ""))
        self.assertEqual(os.path.getsize(os.path.join(base, "genau.txt")), content)
        answer = self.attach(6, None, body=exactly(LIMIT + 1, "zuviel.txt")[0])
        self.assertEqual((answer.status, answer.body), (200, "Maximale Uploadgröße von 25 MB überschritten!"))
        self.assertFalse(os.path.exists(os.path.join(base, "zuviel.txt")))
        # Beyond the server's own limit the body is not read at all.
        answer = self.request("POST", "/service.html?action=savenachranhang&keyvalue=6", cookie=self.elw,
                              headers={"Content-Type": "multipart/form-data; boundary=x",
                                       "Content-Length": str(64 * 1024 * 1024 + 1)}, body=b"")
        self.assertEqual(answer.status, 413)

    def test_requests_that_are_not_uploads(self):
        answer = self.request("POST", "/service.html", {"action": "savenachranhang", "keyvalue": "3"}, self.elw)
        self.assertEqual((answer.status, answer.body), (200, "Keine Datei hochgeladen"))
        cases = [
            # a part header over 16 KiB
            ((b"--" + BOUNDARY.encode() + b"\r\nContent-Disposition: form-data; name=\"d\"; filename=\"a.pdf\"\r\n"
              b"X-Lang: " + b"a" * 17000 + b"\r\n\r\n%PDF\r\n--" + BOUNDARY.encode() + b"--\r\n"),
             "multipart/form-data; boundary=" + BOUNDARY,
             "Fehler FormDataHandler: Kopfzeilen eines Teils länger als 16 KiB"),
            # 1001 parts
            (multipart([("f%d" % i, None, "v") for i in range(1001)]), "multipart/form-data; boundary=" + BOUNDARY,
             "Fehler FormDataHandler: Mehr als 1000 Teile in der Anfrage"),
            # no boundary given
            (multipart([("datei", "a.pdf", b"%PDF")]), "multipart/form-data",
             "Fehler FormDataHandler: Keine Grenze (boundary) im Content-Type angegeben"),
        ]
        for body, content_type, line in cases:
            with self.subTest(line=line):
                before = self.attachments()
                mark = len(self.service.log())
                answer = self.attach(3, None, body=body, content_type=content_type)
                # The sender hears of it: 400 and the reason.
                self.assertEqual((answer.status, answer.body),
                                 (400, "Fehlerhafter Dateiupload: " + line[len("Fehler FormDataHandler: "):]))
                self.assertIn(line, self.log_since(mark))
                self.assertEqual(self.attachments(), before)

    def test_zz_private_folder_is_empty_afterwards(self):
        # Runs last (name order): every upload of the class has been handled.
        folders = glob.glob(os.path.join(self.tmp, "vekweb-upload-*"))
        self.assertEqual(len(folders), 1, folders)
        self.assertEqual(stat.S_IMODE(os.stat(folders[0]).st_mode), 0o700)
        self.assertEqual(os.listdir(folders[0]), [])


if __name__ == "__main__":
    unittest.main()
