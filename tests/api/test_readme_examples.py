"""The examples of README.md's interface section, run as written (only the
port 8080 becomes the test service's) against the demo data, in the order
the README gives them, one bash session for all so that $token carries over.

curl is observed through a wrapper on PATH that adds one --write-out to
standard error (so $(curl ...) still captures only the body): every request
of the examples must be answered 2xx. Then what they were to do is checked in
the database and in what they printed; the channel's listener runs in the
background while the sender sends its status."""

import json
import os
import re
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import channelschema  # noqa: E402
import vekweb_run  # noqa: E402

README = os.path.join(vekweb_run.SOURCE_DIR, "README.md")
CURL_WRAPPER = """#!/bin/sh
exec /usr/bin/curl --write-out '%{stderr}STATUS %{http_code} %{url_effective}\\n' "$@"
"""


def interface_examples():
    """The indented code blocks of the interface section, in order."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    start = text.index("## Data-exchange interface")
    end = text.index("\n## ", start + 1)
    blocks, current = [], None
    for line in text[start:end].split("\n"):
        if line.startswith("    ") or (current is not None and line == ""):
            if current is None:
                current = []
            current.append(line[4:])
        else:
            if current:
                blocks.append("\n".join(current).strip("\n") + "\n")
            current = None
    if current:
        blocks.append("\n".join(current).strip("\n") + "\n")
    return blocks


class ReadmeExamples(vekweb_run.ServiceTestCase):
    settings = [("API", "Aktiv", "1"), ("API", "StammDatenSync", "1")]

    def test_examples_as_written(self):
        blocks = [b.replace("127.0.0.1:8080", "127.0.0.1:%d" % self.folder.port) for b in interface_examples()]
        self.assertGreaterEqual(len(blocks), 7, "the interface section's examples")
        listeners = [i for i, b in enumerate(blocks) if "async for text in ws" in b]
        self.assertEqual(len(listeners), 1)
        work = tempfile.mkdtemp(prefix="readme_examples_")
        os.mkdir(os.path.join(work, "bin"))
        wrapper = os.path.join(work, "bin", "curl")
        with open(wrapper, "w") as f:
            f.write(CURL_WRAPPER)
        os.chmod(wrapper, stat.S_IRWXU)
        # The snippets' python3 is the system's, with Debian's websockets.
        os.symlink("/usr/bin/python3", os.path.join(work, "bin", "python3"))
        env = dict(os.environ, PATH=os.path.join(work, "bin") + ":" + os.environ["PATH"])
        listener = None
        outputs = []
        try:
            driver = ["set -u"]
            for i, block in enumerate(blocks):
                with open(os.path.join(work, "b%d.sh" % i), "w", encoding="utf-8") as f:
                    f.write(block)
                if i == listeners[0]:
                    continue  # started on its own below, before the sender
                driver.append('source "%s/b%d.sh" >"%s/out%d" 2>"%s/err%d" || echo "block %d: $?" >>"%s/failed"'
                              % (work, i, work, i, work, i, i, work))
            # The listener first, so that it is there for the sender's status.
            listener = subprocess.Popen(["bash", os.path.join(work, "b%d.sh" % listeners[0])], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
            welcome = listener.stdout.readline()
            self.assertIn('"Typ": "WELCOME"', welcome)
            done = subprocess.run(["bash", "-c", "\n".join(driver)], env=env, cwd=work, timeout=300,
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertFalse(os.path.exists(os.path.join(work, "failed")),
                             open(os.path.join(work, "failed")).read() if os.path.exists(os.path.join(work, "failed"))
                             else "")
            for i in range(len(blocks)):
                if i == listeners[0]:
                    outputs.append(("", ""))
                    continue
                with open(os.path.join(work, "out%d" % i), encoding="utf-8") as o, \
                        open(os.path.join(work, "err%d" % i), encoding="utf-8") as e:
                    outputs.append((o.read(), e.read()))
            # The listener gets the status the sender sent; then it is ended.
            deadline = time.monotonic() + 30
            heard = []
            while time.monotonic() < deadline and not any('"STATUS"' in h and '"MTW 1"' in h for h in heard):
                heard.append(listener.stdout.readline())
        finally:
            if listener:
                listener.kill()
                listener.wait()
                listener.stdout.close()
            subprocess.run(["rm", "-rf", work])

        # Every curl of the examples was answered 2xx.
        statuses = [(m.group(1), m.group(2)) for _, err in outputs for m in re.finditer(r"STATUS (\d+) (\S+)", err)]
        self.assertGreaterEqual(len(statuses), 17)
        self.assertEqual([s for s in statuses if not s[0].startswith("2")], [])

        printed = "".join(out for out, _ in outputs)
        self.assertIn("1.5.6", printed)
        # What the writes were to do.
        self.assertEqual(self.db.rows("SELECT STATUS, MELDUNG FROM EINSAETZE WHERE UNIQUE_ID = 'sync-0001'"),
                         [["Geschlossen", "Rauch aus Keller, Person vermisst"]])
        number = self.db.scalar("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = 'sync-0001'")
        self.assertIn(number, printed)  # getenrfromuuid
        self.assertEqual(self.db.scalar("SELECT MELDUNG FROM RUECKMELDUNGEN WHERE UNIQUE_ID = 'sync-rm-0001'"),
                         "Lage unter Kontrolle")
        self.assertEqual(self.db.scalar(
            "SELECT COUNT(*) FROM MAP_LAGEKARTE k JOIN MAP_USERLAYER l ON l.LAYERID = k.LAYERID"
            " WHERE l.LAYERNAME = 'Lagekarte_api_nordheim (VEKsync)' AND k.DATEN LIKE '%Sammelstelle%'"), "1")
        # The sender's status 4, then the careful one's 1: each written once.
        self.assertEqual(self.db.rows("SELECT BESATZUNG_GES, EINSATZNUMMER, STATUS FROM EINSATZMITTEL"
                                      " WHERE RUFNAME = 'MTW 1'"), [["6", "NULL", "1"]])
        self.assertEqual(self.db.rows("SELECT MELDUNG_KURZ, COUNT(*) FROM HISTORY WHERE RUFNAME = 'MTW 1'"
                                      " AND KANAL = 'VEKsync' GROUP BY MELDUNG_KURZ ORDER BY MELDUNG_KURZ"),
                         [["1", "1"], ["4", "1"]])
        careful = next(out for (out, _), b in zip(outputs, blocks) if "def send_status" in b)
        self.assertEqual(careful.strip(), "taken")
        # The free unit's crew, read from the master data after the withdrawal.
        crew = next(out for (out, _), b in zip(outputs, blocks) if "BESATZUNG_GES" in b and "awk" in b)
        self.assertEqual(crew.strip(), "crew 0/1/5/6, PA 2")
        # The listener ("*") heard the operations and the unit's way, the status last.
        # Each text the listener printed is one the channel's description allows.
        events = [channelschema.check_event(h) for h in [welcome] + heard if h.strip()]
        events = [e for e in events if isinstance(e, dict)]  # the keep-alive is the number 2
        self.assertEqual([e["Art"] for e in events if e.get("Rufname") == "MTW 1"],
                         ["DISPO", "BESATZUNG", "ENTZOGEN", "STATUS"])
        self.assertIn("ABSCHL", [e["Art"] for e in events if e["Typ"] == "EINSATZ"])
        # The readers printed JSON arrays and the master data.
        self.assertRegex(printed, r"\{\"Stammdaten\":\[")
        # The sender printed the welcome and its status; the listener heard it.
        sender = next(out for (out, _), b in zip(outputs, blocks) if "await ws.send" in b)
        lines = [channelschema.check_event(line) for line in sender.splitlines() if line.strip()]
        self.assertEqual(lines[0]["Typ"], "WELCOME")
        self.assertEqual((lines[1]["Rufname"], lines[1]["Status"]), ("MTW 1", "4"))


if __name__ == "__main__":
    unittest.main()
