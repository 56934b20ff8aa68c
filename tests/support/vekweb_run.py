"""The vekweb program on a fresh demo database, for tests that talk to the
real service (python HTTP tests, browser tests).

As a module: TestDatabase (a database of its own on the test server, loaded
with db/schema.sql and db/demo.sql), RunFolder (a copy of install/ with
vekweb.ini pointing at that database) and Vekweb (the program as a child
process, stopped with SIGTERM).

For unittest classes: ServiceTestCase starts the program once per class
(settings, OPTIONEN values and a prepare() hook before the start) and offers
request(), get() and login() answering Answer objects.

As a program (browser tests):
    python3 tests/support/vekweb_run.py [--ini Section:Key=Value ...]
prints "READY <port> <folder> <database>" once the service answers, and
cleans everything up when its stdin closes or it gets SIGTERM. A line
"RESTART" on its stdin stops the program and starts it again on the same
folder, port and database (every session ends, as at a real restart); it
prints "RESTARTED" once the program answers again.

The test server comes from VEK_DB_HOST, VEK_DB_PORT, VEK_DB_USER,
VEK_DB_PASSWORD or, when unset, from var/testdb/conn.env; the program from
VEKWEB_BIN or VEK_BINARY_DIR/bin/vekweb.
"""

import http.client
import json
import os
import re
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

SOURCE_DIR = os.environ.get("VEK_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY_DIR = os.environ.get("VEK_BINARY_DIR") or os.path.join(SOURCE_DIR, "build")


def vekweb_binary():
    return os.environ.get("VEKWEB_BIN") or os.path.join(BINARY_DIR, "bin", "vekweb")


def server_settings():
    conf = {}
    path = os.path.join(SOURCE_DIR, "var", "testdb", "conn.env")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                if "=" in line:
                    k, v = line.rstrip("\n").split("=", 1)
                    conf[k] = v
    get = lambda k, d: os.environ.get(k) or conf.get(k, d)
    return {"host": get("VEK_DB_HOST", "127.0.0.1"), "port": get("VEK_DB_PORT", "3306"),
            "user": get("VEK_DB_USER", "root"), "password": get("VEK_DB_PASSWORD", "")}


class TestDatabase:
    """A database named vekt_<random> (the prefix the C++ helper also uses,
    so stale ones are found), dropped by drop()."""

    def __init__(self, demo=True):
        self.server = server_settings()
        self.name = "vekt_py_%d_%s" % (os.getpid(), secrets.token_hex(4))
        self._client([], "CREATE DATABASE `%s` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci" % self.name,
                     database=None)
        try:
            self.load(os.path.join(SOURCE_DIR, "db", "schema.sql"))
            if demo:
                self.load(os.path.join(SOURCE_DIR, "db", "demo.sql"))
        except Exception:
            self.drop()
            raise

    def _client(self, extra, sql=None, database="", stdin=None):
        s = self.server
        args = ["mariadb", "--protocol=TCP", "-h", s["host"], "-P", str(s["port"]), "-u", s["user"],
                "--default-character-set=utf8mb4", "-N", "-B"] + extra
        if sql is not None:
            args += ["-e", sql]
        if database is not None:
            args.append(database or self.name)
        env = dict(os.environ, MYSQL_PWD=s["password"])
        done = subprocess.run(args, env=env, stdin=stdin, capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError("mariadb: %s" % done.stderr.strip())
        return done.stdout

    def load(self, path):
        with open(path, "rb") as f:
            self._client([], stdin=f)

    def exec(self, sql):
        self._client([], sql)

    def rows(self, sql):
        out = self._client([], sql)
        return [line.split("\t") for line in out.splitlines()]

    def scalar(self, sql):
        rows = self.rows(sql)
        return rows[0][0] if rows and rows[0] else ""

    def drop(self):
        try:
            self._client([], "DROP DATABASE IF EXISTS `%s`" % self.name, database=None)
        except RuntimeError:
            pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def set_ini(text, section, key, value):
    """key=value in [section] of an INI text (CR LF lines), added when missing."""
    lines = text.replace("\r\n", "\n").split("\n")
    start = None
    for i, line in enumerate(lines):
        if line.strip().lower() == "[%s]" % section.lower():
            start = i
            break
    if start is None:
        while lines and lines[-1] == "":
            lines.pop()
        lines += ["", "[%s]" % section, "%s=%s" % (key, value), ""]
        return "\r\n".join(lines)
    end = len(lines)
    for j in range(start + 1, len(lines)):
        if lines[j].startswith("["):
            end = j
            break
    for j in range(start + 1, end):
        if re.match(r"\s*%s\s*=" % re.escape(key), lines[j], re.I):
            lines[j] = "%s=%s" % (key, value)
            return "\r\n".join(lines)
    lines.insert(start + 1, "%s=%s" % (key, value))
    return "\r\n".join(lines)


class RunFolder:
    """A temporary copy of install/ whose vekweb.ini points at the database,
    listens on a free port with plain HTTP; more keys through settings."""

    def __init__(self, db, settings=None):
        self.path = tempfile.mkdtemp(prefix="vekweb_run_")
        shutil.copytree(os.path.join(SOURCE_DIR, "install"), self.path, dirs_exist_ok=True)
        subprocess.run(["bash", os.path.join(SOURCE_DIR, "scripts", "install-leaflet"), self.path], check=True)
        self.port = free_port()
        values = [("Database", "Hostname", db.server["host"]), ("Database", "Port", db.server["port"]),
                  ("Database", "Database", db.name), ("Database", "User", db.server["user"]),
                  ("Database", "Passwort", db.server["password"]),
                  ("HTTP-Server", "Port", str(self.port)), ("HTTP-Server", "SSL", "0"),
                  ("HTTP-Server", "SSL-Proxy", "0"), ("VEK-Server", "Port", str(free_port()))]
        values += list(settings or [])
        ini = os.path.join(self.path, "vekweb.ini")
        with open(ini, encoding="utf-8-sig") as f:
            text = f.read()
        for section, key, value in values:
            text = set_ini(text, section, key, value)
        with open(ini, "w", encoding="utf-8", newline="") as f:
            f.write(text)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def service_log(folder):
    """The service's log file of a run folder ("" while there is none)."""
    try:
        with open(os.path.join(folder.path, "vekweb.log"), encoding="cp1252") as f:
            return f.read()
    except OSError:
        return ""


def own_allocator(pid):
    """Whether the process runs on AddressSanitizer's allocator (the
    sanitizer build): it keeps freed blocks in quarantine and adds shadow
    memory, so bounds on resident memory say nothing there."""
    with open("/proc/%d/maps" % pid) as f:
        return "libasan" in f.read()


def settled_rss_kib(pid, timeout=60.0):
    """The process's resident memory in KiB once it no longer falls. The
    service's allocator gives freed pages back some seconds after they were
    freed and keeps them for reuse until then, so a rise measured from
    memory still decaying would hide what a request costs."""
    def rss():
        with open("/proc/%d/status" % pid) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    now = rss()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(1.0)
        later = rss()
        if later > now - 1024:
            return later
        now = later
    return rss()


class Vekweb:
    """The program on a run folder; ready once "/" answers."""

    def __init__(self, folder, timeout=30.0):
        self.folder = folder
        self.proc = subprocess.Popen([vekweb_binary(), "--dir", folder.path], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + timeout
        while True:
            if self.proc.poll() is not None:
                raise RuntimeError("vekweb ended at start (%s); log:\n%s" % (self.proc.returncode, self.log()))
            try:
                c = http.client.HTTPConnection("127.0.0.1", folder.port, timeout=2)
                c.request("GET", "/")
                c.getresponse().read()
                c.close()
                return
            except OSError:
                if time.monotonic() > end:
                    self.stop()
                    raise RuntimeError("vekweb does not answer; log:\n%s" % self.log())
                time.sleep(0.1)

    def log(self):
        return service_log(self.folder)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


COOKIE = "VEKweb Session"


class Answer:
    """One HTTP answer: status, reason phrase, header list, the raw body
    bytes, the body as text (ISO-8859-1 when the Content-Type says so, else
    UTF-8)."""

    def __init__(self, response):
        self.status = response.status
        self.reason = response.reason  # read as ISO-8859-1
        self.headers = response.getheaders()
        self.raw = response.read()
        charset = "iso-8859-1" if "ISO-8859-1" in (self.header("Content-Type") or "") else "utf-8"
        self.body = self.raw.decode(charset, "replace")

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None

    def cookie(self):
        """The session id the answer sets, or None."""
        m = re.match(re.escape(COOKIE) + r"=([^;]*)", self.header("Set-Cookie") or "")
        return m.group(1) if m else None


def http_request(port, method, target, form=None, cookie=None, source=None, headers=None, body=None):
    """One request on a connection of its own; form: fields sent urlencoded;
    cookie: the session id; source: the local address to send from;
    headers: further header fields; body: bytes sent as they are (with
    their Content-Type in headers) when there is no form."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=20,
                                   source_address=(source, 0) if source else None)
    headers = dict(headers or {})
    if cookie:
        headers["Cookie"] = "%s=%s" % (COOKIE, cookie)
    if form is not None:
        body = urllib.parse.urlencode(form)
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    try:
        c.request(method, target, body=body, headers=headers)
        return Answer(c.getresponse())
    finally:
        c.close()


class ServiceTestCase(unittest.TestCase):
    """The program on a demo database for the tests of one class. settings:
    (section, key, value) for vekweb.ini; options: OPTIONEN values; prepare():
    changes to cls.db or cls.folder before the program starts."""

    settings = []
    options = {}

    @classmethod
    def prepare(cls):
        pass

    @classmethod
    def setUpClass(cls):
        cls.db = TestDatabase(demo=True)
        cls.folder = None
        try:
            for name, value in cls.options.items():
                cls.db.exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('%s', '%s') "
                            "ON DUPLICATE KEY UPDATE WERT = VALUES(WERT)" % (name, value))
            cls.folder = RunFolder(cls.db, cls.settings)
            cls.prepare()
            cls.service = Vekweb(cls.folder)
        except Exception:
            if cls.folder:
                cls.folder.remove()
            cls.db.drop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.folder.remove()
        cls.db.drop()

    @classmethod
    def request(cls, method, target, form=None, cookie=None, source=None, headers=None, body=None):
        return http_request(cls.folder.port, method, target, form, cookie, source, headers, body)

    @classmethod
    def get(cls, target, cookie=None, source=None, headers=None):
        return cls.request("GET", target, cookie=cookie, source=source, headers=headers)

    @classmethod
    def api_tokens(cls, users, password="vek"):
        """The access token of each interface user, by the key it is listed under."""
        tokens = {}
        for key, user in users.items():
            a = cls.request("POST", "/jwt", body=json.dumps({"action": "login", "username": user,
                                                            "password": password}))
            assert a.status == 200, (user, a.status, a.body)
            tokens[key] = a.body
        return tokens

    @classmethod
    def login(cls, user, password, funktion, source=None, **extra):
        form = {"action": "anmelden", "benutzer": user, "passwort": password, "funktion": funktion}
        form.update(extra)
        return cls.request("POST", "/service.html", form, source=source)


def main(argv):
    settings = []
    i = 0
    while i < len(argv):
        if argv[i] == "--ini" and i + 1 < len(argv):
            m = re.match(r"([^:]+):([^=]+)=(.*)", argv[i + 1])
            if not m:
                raise SystemExit("--ini Section:Key=Value")
            settings.append(m.groups())
            i += 2
        else:
            raise SystemExit("unknown argument %s" % argv[i])
    db = TestDatabase(demo=True)
    folder = service = None
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1) or sys.stdin.close())
    try:
        folder = RunFolder(db, settings)
        service = Vekweb(folder)
        print("READY %d %s %s" % (folder.port, folder.path, db.name), flush=True)
        try:
            while not stopping:
                line = sys.stdin.readline()
                if not line:
                    break
                if line.strip() == "RESTART":
                    service.stop()
                    service = Vekweb(folder)
                    print("RESTARTED", flush=True)
        except (ValueError, OSError):
            pass
    finally:
        if service:
            service.stop()
        if folder:
            folder.remove()
        db.drop()


if __name__ == "__main__":
    main(sys.argv[1:])
