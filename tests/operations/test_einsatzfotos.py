"""Operation photos uploaded with saveeinsatzfoto through the real program on
the demo database, with the stand-in central server receiving the
telegrams; the photos are made in the test with libjpeg-turbo and libexif
(tests/jpeg_fixture). The stored sizes, the bytes kept below the limit, the
GPS position by hemisphere, the extensions, a ".png" that stops the parts
after it, files that are no JPEG or claim too many pixels, streams that
break while they are decoded (the service goes on), the telegrams in
order, several photos in one request, the ELW page's photo list with its
previews, the photo request, the private upload folder left empty, the
memory of parallel uploads of large progressive photos (two decodes at a
time), and the folder a killed process left removed at the next start."""

import base64
import glob
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import images  # noqa: E402
import multipartform  # noqa: E402
import outside_peers  # noqa: E402
import vekweb_run  # noqa: E402

NUMBER = 1  # the demo's operation with the ELW page
NOT_JPEG = "Bild konnte nicht verarbeitet werden. Das Bild ist kein gültiges JPEG. "


class EinsatzFotos(outside_peers.OwnTempFolder):
    tmp_prefix = "vek_fototmp_"

    @classmethod
    def prepare(cls):
        super().prepare()
        # The department role may store photos too (of the operations it sees).
        ini = os.path.join(cls.folder.path, "actions.dat")
        with open(ini, encoding="utf-8-sig") as f:
            text = vekweb_run.set_ini(f.read(), "default", "saveeinsatzfoto", "1")
        with open(ini, "w", encoding="utf-8", newline="") as f:
            f.write(text)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.elw = cls.login("einsatzleiter", "vek", "ELW 1").cookie()

    def upload(self, files, number=NUMBER, cookie=None):
        """files: (file name, bytes); answers the answer and the new rows
        (ID, FILENAME, ADD_USER, KOORDX, KOORDY, JPG as bytes)."""
        last = self.db.scalar("SELECT COALESCE(MAX(ID), 0) FROM EINSATZ_FOTOS")
        body = multipartform.multipart([("foto%d" % i, name, data) for i, (name, data) in enumerate(files)])
        answer = self.request("POST", "/service.html?action=saveeinsatzfoto&einsatznummer=%s" % number,
                              cookie=cookie or self.elw, body=body,
                              headers={"Content-Type": "multipart/form-data; boundary=%s" % multipartform.BOUNDARY})
        rows = self.db.rows("SELECT ID, FILENAME, ADD_USER, COALESCE(ROUND(KOORDX, 6), '-'),"
                            " COALESCE(ROUND(KOORDY, 6), '-'), HEX(JPG), EINSATZNUMMER FROM EINSATZ_FOTOS"
                            " WHERE ID > %s ORDER BY ID" % last)
        return answer, [r[:5] + [bytes.fromhex(r[5]), r[6]] for r in rows]

    def logged_after(self, start, text, timeout=15):
        """The log from start on once it holds text (a line may follow the
        answer by a moment), or as it is after timeout seconds."""
        end = time.monotonic() + timeout
        while True:
            log = self.service.log()[start:]
            if text in log or time.monotonic() > end:
                return log
            time.sleep(0.1)

    def private_files(self):
        found = []
        for root, _dirs, names in os.walk(self.tmp):
            found += names
        return found

    def test_sizes_and_the_telegrams_of_each_photo(self):
        cases = [
            # (file name, width, height, stored width, stored height, bytes kept)
            ("quer.jpg", 4000, 3000, 2000, 1500, False),
            ("hoch.jpeg", 1500, 3000, 1000, 2000, False),
            ("knapp.jfif", 1999, 1000, 1999, 1000, True),
            ("breit.pjpeg", 2010, 1000, 1999, 995, False),
            ("grenze.pjp", 2000, 1000, 2000, 1000, False),
            ("GROSS.JPG", 800, 600, 800, 600, True),
        ]
        for name, width, height, out_w, out_h, kept in cases:
            with self.subTest(name=name):
                photo = images.jpeg(width, height, "texture", "gps=48.5,N,11.5,E")
                mark = self.central.mark()
                answer, rows = self.upload([(name, photo)])
                self.assertEqual((answer.status, answer.body), (200, ""))
                self.assertEqual(len(rows), 1)
                ident, filename, user, _x, _y, stored, number = rows[0]
                self.assertEqual((filename, user, number), (name, "einsatzleiter", str(NUMBER)))
                w, h, components, exif = images.jpeg_header(stored)
                self.assertEqual((w, h), (out_w, out_h))
                self.assertEqual(stored == photo, kept)
                if not kept:
                    self.assertEqual((components, exif), (3, False))
                telegrams = ["UPDATE|ENSFILES|%d" % NUMBER, "EINSATZ|FOTO|%d|%s" % (NUMBER, ident),
                             "EINSATZ|VERLAUF|%d" % NUMBER]
                self.assertEqual(self.sent(mark, telegrams), telegrams)
        self.assertEqual(self.private_files(), [])

    def test_position_by_hemisphere(self):
        cases = [
            ("nordost.jpg", ["gps=48.137154,N,11.576124,E"], "11.576124", "48.137154"),
            ("suedwest.jpg", ["gps=22.906847,S,43.172897,W"], "-43.172897", "-22.906847"),
            ("westen.jpg", ["gps=51.5,N,0.125,W"], "-0.125000", "51.500000"),
            ("ohne.jpg", [], "-", "-"),
            ("grau.jpg", ["grey", "gps=50.1,N,8.6,E"], "8.600000", "50.100000"),
        ]
        for name, options, koordx, koordy in cases:
            with self.subTest(name=name):
                answer, rows = self.upload([(name, images.jpeg(640, 480, *options))])
                self.assertEqual(answer.body, "")
                self.assertEqual([r[3:5] for r in rows], [[koordx, koordy]])

    def test_png_is_refused_and_stops_the_parts_after_it(self):
        first, later = images.jpeg(320, 240), images.jpeg(320, 240, "cmyk")
        mark = self.central.mark()
        answer, rows = self.upload([("erst.jpg", first), ("bild.png", images.png(4, 4, (1, 2, 3))),
                                    ("spaeter.jpg", later)])
        self.assertEqual((answer.status, answer.body), (200, "Ungültiger Dateiupload: saveeinsatzfoto - .png"))
        self.assertEqual([r[1] for r in rows], ["erst.jpg"])
        telegrams = self.central.settle(mark)
        self.assertEqual(telegrams, ["UPDATE|ENSFILES|1", "EINSATZ|FOTO|1|%s" % rows[0][0], "EINSATZ|VERLAUF|1"])
        for name in ("bild.gif", "foto.jpg.exe", "ohne"):
            with self.subTest(name=name):
                answer, rows = self.upload([(name, first)])
                self.assertTrue(answer.body.startswith("Ungültiger Dateiupload: saveeinsatzfoto - "), answer.body)
                self.assertEqual(rows, [])
        self.assertEqual(self.private_files(), [])

    def test_files_that_are_no_photo_store_nothing(self):
        small = images.jpeg(64, 48)
        cases = [
            ("text.jpg", b"<html>kein Bild</html>", "Not a JPEG file"),
            ("leer.jpg", b"", "Empty input file"),
            ("bombe.jpg", images.jpeg(64, 48, "forge=30000x30000"), "Das Bild hat 30000 x 30000 Pixel"),
            ("abgeschnitten.jpg", small[:30], ""),
        ]
        for name, data, reason in cases:
            with self.subTest(name=name):
                mark, log = self.central.mark(), len(self.service.log())
                answer, rows = self.upload([(name, data)])
                # The sender hears of it: 400 and the photo's name.
                self.assertEqual((answer.status, answer.body), (400, 'Das Foto "%s" wurde nicht gespeichert.' % name))
                self.assertEqual(rows, [])
                self.assertIn(NOT_JPEG + reason, self.service.log()[log:])
                self.assertEqual(self.central.settle(mark, quiet=0.3), [])
        self.assertEqual(self.private_files(), [])

    def test_streams_that_break_while_decoded_are_refused_and_the_service_goes_on(self):
        def broken(data, at):
            return data[:at] + b"\xff\xd8" + data[at + 2:]

        photo = images.jpeg(2000, 16, "texture")
        progressive = images.jpeg(2400, 1200, "texture", "progressive")
        cases = [
            # the output has grown well past its first block when the stream breaks
            ("dreiviertel.jpg", broken(photo, len(photo) * 3 // 4)),
            ("progressiv.jpg", broken(progressive, len(progressive) // 2)),
            ("kopf.jpg", broken(photo, 20)),
        ]
        for name, data in cases:
            with self.subTest(name=name):
                # The same log line within a second is written once.
                time.sleep(1.1)
                mark, log = self.central.mark(), len(self.service.log())
                answer, rows = self.upload([(name, data)])
                self.assertEqual((answer.status, answer.body), (400, 'Das Foto "%s" wurde nicht gespeichert.' % name))
                self.assertEqual(rows, [])
                self.assertIn(NOT_JPEG + "Invalid JPEG file structure: two SOI markers", self.logged_after(log, NOT_JPEG))
                self.assertEqual(self.central.settle(mark, quiet=0.3), [])
                self.assertIsNone(self.service.proc.poll())
        # The same process goes on storing photos.
        answer, rows = self.upload([("danach.jpg", photo)])
        self.assertEqual((answer.body, len(rows)), ("", 1))
        self.assertEqual(self.private_files(), [])

    def peak_memory(self, work):
        """How far the service's resident memory rose above what it held
        before work() ran, in bytes (its peak reset first)."""
        pid = self.service.proc.pid

        def kib(key):
            with open("/proc/%d/status" % pid) as f:
                return next(int(l.split()[1]) for l in f if l.startswith(key + ":"))
        vekweb_run.settled_rss_kib(pid)
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")
        before = kib("VmRSS")
        work()
        return (kib("VmHWM") - before) * 1024

    def test_parallel_large_progressive_photos_are_decoded_two_at_a_time(self):
        # A progressive decode holds every coefficient of the picture: 24
        # megapixels take some 70 MB while they are decoded.
        photo = images.jpeg(6000, 4000, "progressive")
        answers = []

        def one(name):
            answers.append(self.upload([(name, photo)])[0])
        one("aufwaermen.jpg")
        single = self.peak_memory(lambda: one("einzeln.jpg"))

        def eight():
            workers = [threading.Thread(target=one, args=("parallel%d.jpg" % i,)) for i in range(8)]
            for w in workers:
                w.start()
            for w in workers:
                w.join()
        parallel = self.peak_memory(eight)
        self.assertEqual([(a.status, a.body) for a in answers], [(200, "")] * 10)
        self.assertGreater(single, 30 << 20)
        # Eight decodes at once would hold eight times the pictures; two at a
        # time hold two and the eight bodies.
        self.assertLess(parallel, 4.5 * single, (single >> 20, parallel >> 20))
        self.assertEqual(self.private_files(), [])

    def test_zz_folder_of_a_killed_process_is_removed_at_the_next_start(self):
        mine = glob.glob(os.path.join(self.tmp, "vekweb-upload-%d-*" % self.service.proc.pid))
        self.assertEqual(len(mine), 1)
        # A folder of a process that still runs (this test) is not touched.
        running = os.path.join(self.tmp, "vekweb-upload-%d-abcdef" % os.getpid())
        os.mkdir(running, 0o700)
        self.service.proc.kill()
        self.service.proc.wait()
        self.assertTrue(os.path.isdir(mine[0]))
        type(self).service = vekweb_run.Vekweb(self.folder)
        # Sessions lived in the ended process.
        type(self).elw = self.login("einsatzleiter", "vek", "ELW 1").cookie()
        self.assertFalse(os.path.exists(mine[0]))
        self.assertTrue(os.path.isdir(running))
        self.assertEqual(len(glob.glob(os.path.join(self.tmp, "vekweb-upload-%d-*" % self.service.proc.pid))), 1)
        answer, rows = self.upload([("neustart.jpg", images.jpeg(64, 48))])
        self.assertEqual((answer.body, len(rows)), ("", 1))

    def test_a_department_stores_photos_only_of_operations_it_sees(self):
        self.db.exec("INSERT IGNORE INTO EINSAETZE (EINSATZNUMMER, STATUS, EROEFF_BENUTZER, EINSATZART, STICHWORT, ORT)"
                     " VALUES (9001, 'Alarmiert', 'admin', 'R', 'RD 1', 'Südheim')")
        cookie = self.login("abteilung", "vek", "Abteilung Nordheim").cookie()
        photo = images.jpeg(64, 48)
        for number, allowed in ((9001, False), (NUMBER, True)):
            with self.subTest(number=number):
                answer, rows = self.upload([("foto.jpg", photo)], number=number, cookie=cookie)
                if allowed:
                    self.assertEqual((answer.status, len(rows)), (200, 1))
                else:
                    self.assertEqual((answer.status, answer.body, rows), (403, "Keine Berechtigung!", []))

    def test_operation_number_must_be_a_whole_number(self):
        photo = images.jpeg(64, 48)
        for number in ("1%7CX", "", "abc"):
            with self.subTest(number=number):
                mark, log = self.central.mark(), len(self.service.log())
                answer, rows = self.upload([("foto.jpg", photo)], number=number)
                self.assertEqual(rows, [])
                self.assertIn("Fehler bei ImageToDatabase: ", self.service.log()[log:])
                self.assertEqual(self.central.settle(mark, quiet=0.3), [])

    def test_elw_page_lists_the_photos_with_their_position(self):
        photo = images.jpeg(400, 300, "gps=48.137154,N,11.576124,W")
        answer, rows = self.upload([("Lage <Nord>.jpg", photo)])
        self.assertEqual(answer.body, "")
        page = self.get("/service.html?showsite=elweinsatz&einsatznummer=%d" % NUMBER, self.elw).body
        self.assertIn('id="fotoformular"', page)
        self.assertIn('action="service.html?action=saveeinsatzfoto&amp;einsatznummer=%d"' % NUMBER, page)
        # The list is loaded after the page from an address of its own: the page does not grow with the photos.
        source = "service.html?showsite=einsatzfotoliste&amp;einsatznummer=%d" % NUMBER
        self.assertIn('data-quelle="%s"' % source, page)
        self.assertNotIn("<figure", page)
        page = self.get("/" + source.replace("&amp;", "&"), self.elw).body
        ident = rows[0][0]
        preview = "einsatzfoto.jpg?einsatznummer=%d&amp;id=%s&amp;vorschau=1" % (NUMBER, ident)
        self.assertIn('<img src="%s" loading="lazy"' % preview, page)
        self.assertIn('<a href="einsatzfoto.jpg?einsatznummer=%d&amp;id=%s"' % (NUMBER, ident), page)
        self.assertNotIn("base64", page)
        self.assertIn('alt="Lage &lt;Nord&gt;.jpg"', page)
        self.assertNotIn("Lage <Nord>", page)
        self.assertIn("48,137154 / -11,576124", page)

    def test_photo_request_gives_the_photo_or_its_preview_to_a_session(self):
        large, small = images.jpeg(400, 300, "texture"), images.jpeg(64, 48)
        _, rows = self.upload([("gross.jpg", large), ("klein.jpg", small)])
        (large_id, *_), (small_id, *_) = rows
        other = self.upload([("anderer.jpg", small)], number=2)[1][0][0]
        nordheim = self.login("abteilung", "vek", "Abteilung Nordheim").cookie()
        path = "/einsatzfoto.jpg?einsatznummer=%s&id=%s"
        cases = [
            # (target, cookie, status, stored bytes expected or the preview's size)
            (path % (NUMBER, large_id), self.elw, 200, large),
            (path % (NUMBER, large_id) + "&vorschau=1", self.elw, 200, (320, 240)),
            (path % (NUMBER, small_id) + "&vorschau=1", self.elw, 200, small),
            (path % (NUMBER, other), self.elw, 404, None),
            (path % (NUMBER, "1 OR 1=1"), self.elw, 404, None),
            (path % ("", large_id), self.elw, 404, None),
            (path % (2, other), nordheim, 403, None),
            (path % (NUMBER, large_id), None, 200, "login"),
        ]
        for target, cookie, status, expected in cases:
            with self.subTest(target=target, cookie=bool(cookie)):
                answer = self.get(target.replace(" ", "%20"), cookie)
                self.assertEqual(answer.status, status)
                jpeg = answer.header("Content-Type") == "image/jpeg"
                if expected == "login":
                    self.assertFalse(jpeg)
                    self.assertIn('id="benutzer"', answer.body)
                elif expected is None:
                    self.assertFalse(jpeg)
                    self.assertEqual(answer.header("Cache-Control"), "no-store")
                else:
                    self.assertTrue(jpeg)
                    self.assertEqual(answer.header("Cache-Control"), "private, max-age=86400")
                    if isinstance(expected, tuple):
                        self.assertEqual(images.jpeg_header(answer.raw)[:2], expected)
                    else:
                        self.assertEqual(answer.raw, expected)

    def test_several_photos_in_one_request_and_the_newest_30_listed(self):
        number = 3
        photos = [("serie%02d.jpg" % i, images.jpeg(32 + i, 24)) for i in range(31)]
        answer, rows = self.upload(photos, number=number)
        self.assertEqual(answer.body, "")
        self.assertEqual([r[1] for r in rows], [name for name, _ in photos])
        self.assertEqual([r[5] for r in rows], [data for _, data in photos])
        page = self.get("/service.html?showsite=einsatzfotoliste&einsatznummer=%d" % number, self.elw).body
        listed = [name for name, _ in photos if 'alt="%s"' % name in page]
        self.assertEqual(listed, [name for name, _ in photos[1:]])
        self.assertLess(page.index('alt="serie30.jpg"'), page.index('alt="serie01.jpg"'))


if __name__ == "__main__":
    unittest.main()
