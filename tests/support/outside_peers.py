"""The stand-ins of outside systems for the python service tests, each a
child process that talks in lines (lineprocess.LineProcess):

    central = CentralServer()              # tests/vekserver_standin
    central.telegrams(since)               # telegrams received from index since on
    cert, key = make_certificate(folder)   # self-signed for 127.0.0.1
    geo = Geocoder(cert, key)              # tests/peers/geocoder_standin.py
    geo.answer(body='[{"lat":"50.1","lon":"8.6"}]')
    proxy = ConnectProxy(user="u:p")       # tests/peers/connect_proxy.py
    ivena = IvenaInterface(run_folder)     # tests/ivena_standin

ServiceWithCentral runs the program with the stand-in on its telegram link;
QuietCentral also waits until the telegrams of the service's start are in.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import lineprocess  # noqa: E402
import vekweb_run  # noqa: E402

PEERS = os.path.join(vekweb_run.SOURCE_DIR, "tests", "peers")


def make_certificate(folder, name="geocoder"):
    """A fresh self-signed certificate for IP 127.0.0.1 and its key."""
    cert = os.path.join(folder, name + ".pem")
    key = os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return cert, key


class _Peer:
    def __init__(self, argv):
        self.proc = lineprocess.LineProcess(argv)
        line = self.proc.wait_line(lambda l: l.startswith("LISTEN"), timeout=20)
        self.port = int(line.split()[-1])

    def mark(self):
        """Index of the next line, for waiting on what follows."""
        return len(self.proc.snapshot())

    def stop(self):
        self.proc.stop()


class CentralServer(_Peer):
    """The stand-in central operations server on a free port."""

    def __init__(self):
        super().__init__([os.path.join(vekweb_run.BINARY_DIR, "tests", "vekserver_standin"),
                          "--port", "0", "--max-seconds", "900"])

    def wait_connected(self, timeout=30):
        self.proc.wait_line(lambda l: l.startswith("CONNECT\t"), timeout=timeout)

    def telegrams(self, since=0):
        return [l.split("\t", 3)[3] for l in self.proc.snapshot()[since:] if l.startswith("RECV\t")]

    def wait_telegram(self, telegram, since=0, timeout=10):
        self.proc.wait_line(lambda l: l.startswith("RECV\t") and l.split("\t", 3)[3] == telegram,
                            timeout=timeout, start=since)

    def settle(self, since, quiet=0.5):
        """The telegrams from since on once none came for quiet seconds."""
        seen = -1
        while True:
            now = self.telegrams(since)
            if len(now) == seen:
                return now
            seen = len(now)
            time.sleep(quiet)


class IvenaInterface(_Peer):
    """The stand-in of the installation's IVENA side (tests/ivena_standin) on
    the run folder's vekweb.ini: it joins the central server's telegram link,
    answers allocation tasks after delay_ms or, with never, leaves them open."""

    def __init__(self, folder, delay_ms=300, never=False):
        argv = [os.path.join(vekweb_run.BINARY_DIR, "tests", "ivena_standin"), "--dir", folder,
                "--delay-ms", str(delay_ms), "--max-seconds", "900"]
        if never:
            argv.append("--never")
        super().__init__(argv)

    def wait_connected(self, timeout=30):
        self.proc.wait_line(lambda l: l == "CONNECT", timeout=timeout)

    def command(self, line):
        mark = self.mark()
        self.proc.proc.stdin.write(line + "\n")
        self.proc.proc.stdin.flush()
        self.proc.wait_line(lambda l: l == "OK\t" + line, start=mark)

    def events(self, since=0):
        return [l.split("\t") for l in self.proc.snapshot()[since:]]


class Geocoder(_Peer):
    def __init__(self, cert, key):
        super().__init__([sys.executable, os.path.join(PEERS, "geocoder_standin.py"),
                          "--cert", cert, "--key", key])

    def answer(self, body="[]", status=200, delay=0.0):
        mark = self.mark()
        self.proc.proc.stdin.write(json.dumps({"body": body, "status": status, "delay": delay}) + "\n")
        self.proc.proc.stdin.flush()
        self.proc.wait_line(lambda l: l == "OK", start=mark)

    def requests(self, since=0):
        return [json.loads(l[8:]) for l in self.proc.snapshot()[since:] if l.startswith("REQUEST ")]


class ConnectProxy(_Peer):
    def __init__(self, user=None):
        argv = [sys.executable, os.path.join(PEERS, "connect_proxy.py")]
        if user:
            argv += ["--user", user]
        super().__init__(argv)

    def connects(self, since=0):
        return [json.loads(l[8:]) for l in self.proc.snapshot()[since:] if l.startswith("CONNECT ")]


class ServiceWithCentral(vekweb_run.ServiceTestCase):
    """The program with the stand-in central server on its telegram link;
    peers(): more stand-ins started before the program (stopped at the end)."""

    env = {}

    @classmethod
    def peers(cls):
        pass

    @classmethod
    def set_ini(cls, section, key, value):
        path = os.path.join(cls.folder.path, "vekweb.ini")
        with open(path, encoding="utf-8-sig", newline="") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(vekweb_run.set_ini(text, section, key, value))

    @classmethod
    def allow(cls, role, *actions):
        """Admits the actions for the role in the run folder's actions.dat."""
        path = os.path.join(cls.folder.path, "actions.dat")
        with open(path, "rb") as f:
            text = f.read()
        head = b"[" + role.encode() + b"]\r\n"
        assert head in text, role
        lines = b"".join(a.encode() + b"=1\r\n" for a in actions)
        with open(path, "wb") as f:
            f.write(text.replace(head, head + lines, 1))

    @classmethod
    def prepare(cls):
        cls.central = CentralServer()
        cls.set_ini("VEK-Server", "Port", str(cls.central.port))
        cls.peers()
        cls._saved_env = {k: os.environ.get(k) for k in cls.env}
        os.environ.update(cls.env)

    @classmethod
    def setUpClass(cls):
        cls.central = None
        try:
            super().setUpClass()
        except Exception:
            cls._stop_peers()
            raise
        cls.central.wait_connected()

    @classmethod
    def _stop_peers(cls):
        for k, v in getattr(cls, "_saved_env", {}).items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        for name in ("central", "geocoder", "proxy", "proxy_user", "ivena"):
            peer = getattr(cls, name, None)
            if peer is not None:
                peer.stop()
                setattr(cls, name, None)

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            cls._stop_peers()

    def session(self, user, password, funktion):
        cookie = self.login(user, password, funktion).cookie()
        self.assertIsNotNone(cookie, "login %s" % user)
        return cookie

    def action(self, cookie, name, **form):
        form = dict(form)
        form["action"] = name
        return self.request("POST", "/service.html", form, cookie)

    def sent(self, mark, expected):
        """Waits until the telegrams from mark on end with those expected,
        then returns them all."""
        for telegram in expected:
            self.central.wait_telegram(telegram, mark)
        return self.central.settle(mark)


class QuietCentral(ServiceWithCentral):
    """ServiceWithCentral whose telegrams of the service's start are through
    before the first test marks the central server's lines. The start goes
    on after the port answers (its last step, the check of the regional
    format, may announce a system message), so its end in the log is
    awaited first."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if vekweb_run.service_log(cls.folder):
            end = time.monotonic() + 30
            while time.monotonic() < end and not any(
                    line in vekweb_run.service_log(cls.folder)
                    for line in ("VEKweb gestartet.", "VEKweb konnte nicht gestartet werden")):
                time.sleep(0.1)
        cls.central.settle(0)


class OwnTempFolder(QuietCentral):
    """QuietCentral whose service has a temporary folder of its own (TMPDIR),
    one per test class, removed after the class; the uploads' private folder
    is made in it, so a test can see it is left empty."""

    tmp_prefix = "vek_tmp_"

    def __init_subclass__(cls, **kw):
        super().__init_subclass__(**kw)
        cls.tmp = tempfile.mkdtemp(prefix=cls.tmp_prefix)
        cls.env = dict(getattr(cls, "env", {}), TMPDIR=cls.tmp)

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            shutil.rmtree(cls.tmp, ignore_errors=True)
