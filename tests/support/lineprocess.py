"""A test program as a child process that talks in lines: its stdin is a
pipe (closing it asks the program to end), the lines of its stdout and, on
request, of its stderr are collected as they come, and a test waits for the
line it expects.

    server = LineProcess([path, "--port", "0"], stderr=True)
    line = server.wait_line(lambda l: l.startswith("PORT "))
    server.wait_line(lambda l: "Fehler" in l, sink=server.err)
    server.stop()
"""

import subprocess
import threading
import time


class LineProcess:
    def __init__(self, argv, stderr=False):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE if stderr else None, text=True, bufsize=1)
        self.out, self.err = [], []
        self._cond = threading.Condition()
        streams = [(self.proc.stdout, self.out)]
        if stderr:
            streams.append((self.proc.stderr, self.err))
        self._readers = [threading.Thread(target=self._read, args=(stream, sink), daemon=True)
                         for stream, sink in streams]
        for r in self._readers:
            r.start()

    def _read(self, stream, sink):
        for line in stream:
            with self._cond:
                sink.append(line.rstrip("\n"))
                self._cond.notify_all()

    def wait_line(self, pred, timeout=10.0, start=0, sink=None):
        """The first line of sink (stdout by default) from index start on that
        pred accepts, waiting up to timeout seconds for it; AssertionError when
        none comes."""
        sink = self.out if sink is None else sink
        end = time.monotonic() + timeout
        with self._cond:
            while True:
                for line in sink[start:]:
                    if pred(line):
                        return line
                left = end - time.monotonic()
                if left <= 0:
                    raise AssertionError("no such line; seen: %r" % sink)
                self._cond.wait(left)

    def snapshot(self, sink=None):
        """A copy of the lines of sink (stdout by default) received so far."""
        with self._cond:
            return list(self.out if sink is None else sink)

    def stop(self, timeout=20):
        """Closes stdin and waits for the end. A program that does not end in
        time is killed, and that raises subprocess.TimeoutExpired."""
        self.proc.stdin.close()
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise
        finally:
            for r in self._readers:
                r.join(10)
            for stream in (self.proc.stdout, self.proc.stderr):
                if stream:
                    stream.close()


def stop_processes(procs, timeout=5):
    """Ends the child processes still running, the last started first: each
    is asked to terminate and killed when it has not ended within timeout
    seconds."""
    for p in reversed(procs):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout)
            except subprocess.TimeoutExpired:
                p.kill()
