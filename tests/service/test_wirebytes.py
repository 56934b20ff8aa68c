"""The bytes on the wire of a static file, a tactical symbol and a page,
through the real program on a demo database, against recorded answers
(fixtures/wire/*.http): the quick roads of the I/O threads, the file
bodies and the page engine give exactly what the service gave before they
were made faster. A file changed on disk is served new on the next request,
and a large file sent to many slow readers leaves the service answering a
small request at once.

    VEK_WIRE_RECORD=1 python3 tests/service/test_wirebytes.py

writes the recorded answers anew (only when the service's answers are meant
to change).
"""

import base64
import os
import re
import shutil
import socket
import statistics
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures", "wire")
RECORD = os.environ.get("VEK_WIRE_RECORD") == "1"

SYMBOL = "/vektz_" + base64.b64encode('<geb\u00e4ude text="\u00dcbung" />'.encode("latin-1")).decode() + ".svg"


def pattern_bytes(size, seed):
    """Deterministic file contents of a given size (text, so that nothing
    in between may treat them as binary)."""
    line = ("/* %d " % seed + "abcdefghijklmnopqrstuvwxyz0123456789" * 3 + " */\n").encode()
    out = bytearray()
    n = 0
    while len(out) < size:
        out += b"%08d " % n + line
        n += 1
    return bytes(out[:size])


def exchange(port, head, timeout=20.0):
    """One request of raw header text on a connection of its own; the
    answer's bytes exactly as they came (header and body by its length)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(head.encode("latin-1"))
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = s.recv(65536)
            if not chunk:
                raise AssertionError("connection closed in the header: %r" % data)
            data += chunk
        end = data.index(b"\r\n\r\n") + 4
        m = re.search(rb"\r\nContent-Length: (\d+)\r\n", data[:end], re.I)
        length = 0 if head.startswith("HEAD ") or not m else int(m.group(1))
        while len(data) < end + length:
            chunk = s.recv(1 << 20)
            if not chunk:
                raise AssertionError("connection closed in the body")
            data += chunk
        return data


def request_text(method, target, cookie=None):
    lines = ["%s %s HTTP/1.1" % (method, target), "Host: 127.0.0.1"]
    if cookie:
        lines.append("Cookie: %s=%s" % (vekweb_run.COOKIE, cookie))
    if method == "POST":
        lines.append("Content-Length: 0")
    return "\r\n".join(lines) + "\r\n\r\n"


class WireBytes(vekweb_run.ServiceTestCase):
    SMALL = "/wiregold/klein.css"
    MEDIUM = "/wiregold/mittel.js"   # kept in memory by the file cache
    LARGE = "/wiregold/gross.js"     # above what the cache keeps
    PAGE = "/service.html?showsite=drahtprobe&suche=Florian"

    @classmethod
    def prepare(cls):
        html = os.path.join(cls.folder.path, "html")
        shutil.copytree(os.path.join(FIXTURES, "html", "wiregold"), os.path.join(html, "wiregold"))
        cls.medium = pattern_bytes(100 * 1024, 1)
        cls.large = pattern_bytes(3 * 1024 * 1024 + 17, 2)
        with open(os.path.join(html, "wiregold", "mittel.js"), "wb") as f:
            f.write(cls.medium)
        with open(os.path.join(html, "wiregold", "gross.js"), "wb") as f:
            f.write(cls.large)
        showsite = os.path.join(cls.folder.path, "showsite.dat")
        with open(showsite, encoding="utf-8-sig") as f:
            lines = f.read().replace("\r\n", "\n").split("\n")
        out = []
        for line in lines:
            out.append(line)
            if re.match(r"\s*\[[^\]]+\]\s*$", line):
                out.append("drahtprobe=wiregold\\seite.htm")
        with open(showsite, "w", encoding="utf-8-sig", newline="") as f:
            f.write("\r\n".join(out))
        # Rows of the test's own, so that the page does not follow the demo data.
        cls.db.exec("CREATE TABLE WIREGOLD (ID INT PRIMARY KEY, RUFNAME VARCHAR(40), STATUS INT, "
                    "STAND DATETIME, WACHE VARCHAR(60))")
        cls.db.exec("INSERT INTO WIREGOLD VALUES (1, 'Florian 1/10-1', 2, '2026-03-01 08:15:00', 'Nordheim'), "
                    "(2, 'Florian 1/46-1', 3, '2026-03-01 09:30:05', 'S\u00fcdheim <Nord>'), "
                    "(3, 'Rotkreuz 1/83-1', NULL, NULL, NULL), (4, 'Florian 2/11-1', 6, '2026-02-28 23:59:59', '\"X\" & Y')")
        cls.db.exec("INSERT INTO TABLEAUS (ID, BEZEICHNUNG, WIDTH, HEIGHT) VALUES (77, 'Drahtprobe', 3, 2)")
        cls.db.exec("INSERT INTO TABLEAUS_EM (TABLEAUID, ZEILE, SPALTE, RUFNAME, TEXT, FARBE_BG, FARBE_FG) VALUES "
                    "(77, 1, 1, '', 'Wache <Nord>', 12632256, 0), (77, 1, 2, 'WG 1', NULL, 0, 0), "
                    "(77, 1, 2, '', 'verdeckt', 0, 0), (77, 2, 3, 'WG 2', NULL, 0, 0), "
                    "(77, 2, 1, '', 'S\u00fcd', 0, 16777215), (77, 5, 5, '', 'au\u00dferhalb', 0, 0)")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.cookie = cls.login("admin", "admin", "Administrator").cookie()
        if not cls.cookie:
            cls.tearDownClass()
            raise RuntimeError("login failed")

    def port(self):
        return self.folder.port

    def golden(self, name, data, body_from=None):
        """Compares the answer with fixtures/wire/<name>.http. body_from: the
        bytes the body must be; then only the header is recorded."""
        head, sep, body = data.partition(b"\r\n\r\n")
        recorded = head + sep if body_from is not None else data
        path = os.path.join(FIXTURES, name + ".http")
        if RECORD:
            with open(path, "wb") as f:
                f.write(recorded)
        with open(path, "rb") as f:
            expected = f.read()
        self.assertEqual(recorded, expected, name)
        if body_from is not None:
            self.assertEqual(body, body_from, name)

    def get(self, target, method="GET", cookie=None):
        return exchange(self.port(), request_text(method, target, cookie))

    def test_static_files(self):
        cases = [("static-small", self.SMALL, None), ("static-medium", self.MEDIUM, self.medium),
                 ("static-large", self.LARGE, self.large)]
        for name, target, body in cases:
            with self.subTest(target=target):
                if body is None:
                    with open(os.path.join(self.folder.path, "html", target.lstrip("/")), "rb") as f:
                        body = f.read()
                first = self.get(target)
                self.golden(name, first, body)
                # Served from memory now, or again from the file: the same bytes.
                self.assertEqual(self.get(target), first)
                # POST always takes the dispatcher's own road.
                self.assertEqual(self.get(target, "POST"), first)
                # HEAD: the same header, no body.
                head = self.get(target, "HEAD")
                self.assertEqual(head, first.partition(b"\r\n\r\n")[0] + b"\r\n\r\n")
                # With a session it is still the file.
                self.assertEqual(self.get(target, cookie=self.cookie), first)

    def test_symbol(self):
        first = self.get(SYMBOL, cookie=self.cookie)
        self.golden("symbol", first)
        for method, target in (("GET", SYMBOL), ("POST", SYMBOL), ("GET", SYMBOL.replace("vektz_", "VEKTZ_"))):
            with self.subTest(method=method, target=target):
                self.assertEqual(self.get(target, method, self.cookie), first)
        # A file of that name, written in another case, is the file: the
        # static-file rule comes before the symbols.
        with open(os.path.join(self.folder.path, "html", "vektz_datei.svg"), "wb") as f:
            f.write(b"<svg>datei</svg>")
        for target in ("/vektz_datei.svg", "/VEKTZ_DATEI.svg"):
            with self.subTest(target=target):
                self.assertTrue(self.get(target, cookie=self.cookie).endswith(b"\r\n\r\n<svg>datei</svg>"))
        # Routes before the symbols' keep their answers.
        self.assertTrue(self.get(SYMBOL.replace(".svg", "keepalive.svg"), cookie=self.cookie).endswith(b"\r\n\r\nOK"))
        # Without a session: the login page, never the symbol.
        anonymous = self.get(SYMBOL)
        self.assertNotIn(b"<svg", anonymous)
        self.assertIn(b"200 OK", anonymous.split(b"\r\n")[0])

    def test_page(self):
        first = self.get(self.PAGE, cookie=self.cookie)
        self.golden("page", first)
        self.assertEqual(self.get(self.PAGE, cookie=self.cookie), first)
        self.assertEqual(self.get(self.PAGE, "POST", self.cookie), first)

    def test_changed_files_show_on_the_next_request(self):
        folder = os.path.join(self.folder.path, "html", "wiregold")
        for name, size in (("wechsel.css", 2000), ("wechsel.js", 2 * 1024 * 1024)):
            path = os.path.join(folder, name)
            target = "/wiregold/" + name
            with self.subTest(name=name):
                for seed in (10, 11, 12):
                    data = pattern_bytes(size, seed)  # the same size every time
                    with open(path, "wb") as f:
                        f.write(data)
                    for _ in range(2):
                        self.assertEqual(self.get(target).partition(b"\r\n\r\n")[2], data)
                    if seed == 11:
                        time.sleep(2.2)  # settled: kept in memory from now on
                # A page template changed on disk shows at once too.
                template = os.path.join(folder, "kopf.htm")
                with open(template, "rb") as f:
                    before = f.read()
                try:
                    with open(template, "wb") as f:
                        f.write(before.replace(b"Drahtprobe", b"Drahtprobe neu"))
                    self.assertIn(b"Drahtprobe neu", self.get(self.PAGE, cookie=self.cookie))
                finally:
                    with open(template, "wb") as f:
                        f.write(before)
                self.assertNotIn(b"Drahtprobe neu", self.get(self.PAGE, cookie=self.cookie))

    def test_slow_readers_do_not_hold_the_service(self):
        readers = []
        try:
            for _ in range(1000):
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.settimeout(20)
                s.connect(("127.0.0.1", self.port()))
                s.sendall(request_text("GET", self.LARGE).encode())
                readers.append(s)
            # Every reader has its answer begun: a few bytes each.
            firsts = [s.recv(16) for s in readers]
            self.assertTrue(all(firsts))
            times = []
            for _ in range(7):
                start = time.monotonic()
                answer = self.get(self.SMALL)
                times.append(time.monotonic() - start)
                self.assertIn(b" 200 ", answer.split(b"\r\n")[0])
            self.assertLess(statistics.median(times), 0.050, times)
            # The readers still get their whole file.
            s = readers[0]
            s.settimeout(30)
            data = firsts[0]
            while b"\r\n\r\n" not in data:
                data += s.recv(65536)
            body = data.partition(b"\r\n\r\n")[2]
            while len(body) < len(self.large):
                chunk = s.recv(1 << 20)
                if not chunk:
                    break
                body += chunk
            self.assertEqual(body, self.large)
        finally:
            for s in readers:
                s.close()


if __name__ == "__main__":
    unittest.main()
