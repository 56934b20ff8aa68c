"""A vekweb.ini that is there but cannot be read by the service's account:
the service says so in its log and runs on its defaults, instead of starting
on them without a word. The read really fails: as root the service runs as
"nobody" on a file of root's with mode 600 (root reads every file), as
another user on a file of mode 000."""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

LINE = ("Die Einstellungsdatei %s ist vorhanden, kann aber nicht gelesen werden (Permission denied); "
        "es gelten die Voreinstellungen.")


class UnreadableIni(unittest.TestCase):

    def setUp(self):
        # No database is needed: the line comes before the first connection.
        db = type("NoDatabase", (), {"name": "vekdb", "server": vekweb_run.server_settings()})
        self.folder = vekweb_run.RunFolder(db)
        self.addCleanup(self.folder.remove)
        self.ini = os.path.join(self.folder.path, "vekweb.ini")

    def start(self, command):
        proc = subprocess.Popen(command + [vekweb_run.vekweb_binary(), "--dir", self.folder.path],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=dict(os.environ, LC_ALL="C"))

        def stop():
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(15)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.addCleanup(stop)
        return proc

    def wait_for_line(self, proc, line):
        # a hang guard only: the line is written early in the start
        end = time.monotonic() + 60
        while line not in vekweb_run.service_log(self.folder) and time.monotonic() < end:
            if proc.poll() is not None:
                break
            time.sleep(0.1)
        return vekweb_run.service_log(self.folder)

    def test_an_unreadable_file_is_named_in_the_log(self):
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.fail("setpriv (util-linux) is missing")
            # The folder is the service account's, the file root's alone.
            subprocess.run(["chown", "-R", "nobody:nogroup", self.folder.path], check=True)
            os.chown(self.ini, 0, 0)
            os.chmod(self.ini, 0o600)
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        else:
            os.chmod(self.ini, 0)
            command = []
        self.assertNotEqual(subprocess.run(command + ["cat", self.ini], capture_output=True).returncode, 0,
                            "the service's account must not be able to read the file")
        line = LINE % self.ini
        log = self.wait_for_line(self.start(command), line)
        self.assertIn(line, log)

    def test_a_readable_file_gives_no_such_line(self):
        service = vekweb_run.Vekweb(self.folder)  # answers on the file's port: the file was read
        self.addCleanup(service.stop)
        self.assertNotIn("kann aber nicht gelesen werden", service.log())


if __name__ == "__main__":
    unittest.main()
