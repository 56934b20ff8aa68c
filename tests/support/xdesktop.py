"""A desktop of its own for GUI tests and screenshots: an Xvfb server on a
free display (Xvfb picks the number itself), mouse and keyboard through
xdotool, window pictures through ImageMagick's import.

    with XDesktop() as desk:
        app = subprocess.Popen([program], env=desk.env(), stdout=subprocess.PIPE)
        win = desk.wait_window("Taktisches Zeichen erstellen")
        x, y, w, h = desk.geometry(win)
        desk.click(x + 100, y + 200)
        desk.screenshot(win, "/tmp/page.png")
"""

import os
import select
import shutil
import subprocess
import time


class XDesktop:
    def __init__(self, width=1280, height=1024):
        for tool in ("Xvfb", "xdotool", "import", "xmodmap"):
            if shutil.which(tool) is None:
                raise RuntimeError("%s fehlt (scripts/setup installiert es)" % tool)
        rfd, wfd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        number = b""
        end = time.monotonic() + 20
        try:
            while not number.endswith(b"\n"):
                left = end - time.monotonic()
                if left <= 0 or not select.select([rfd], [], [], left)[0]:
                    raise RuntimeError("Xvfb meldet keine Anzeige")
                chunk = os.read(rfd, 16)
                if not chunk:
                    raise RuntimeError("Xvfb endete beim Start")
                number += chunk
        except Exception:
            self.stop()
            raise
        finally:
            os.close(rfd)
        self.display = ":" + number.decode().strip()
        try:
            self._map_german_letters()
        except Exception:
            self.stop()
            raise

    # The German letters get keys of their own before any program starts.
    # Otherwise xdotool binds a spare key for each such letter, sends it and
    # binds it back at once; a program that is slow to read the changed
    # keyboard map (a loaded machine) then sees a key without a letter.
    GERMAN_LETTERS = ("adiaeresis Adiaeresis", "odiaeresis Odiaeresis",
                      "udiaeresis Udiaeresis", "ssharp ssharp")

    def _map_german_letters(self):
        keys = subprocess.run(["xmodmap", "-pke"], env=self.env(), check=True,
                              capture_output=True, text=True, timeout=30).stdout
        spare = [int(line.split()[1]) for line in keys.splitlines()
                 if line.startswith("keycode") and not line.partition("=")[2].strip()]
        spare = [code for code in spare if code > 8]
        if len(spare) < len(self.GERMAN_LETTERS):
            raise RuntimeError("Xvfb hat keine freien Tasten für die Umlaute")
        expressions = []
        for code, letters in zip(spare, self.GERMAN_LETTERS):
            expressions += ["-e", "keycode %d = %s" % (code, letters)]
        subprocess.run(["xmodmap", *expressions], env=self.env(), check=True,
                       capture_output=True, timeout=30)

    def env(self, **extra):
        """The environment for a program on this desktop (its own platform,
        not the offscreen one)."""
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = self.display
        env.update(extra)
        return env

    def xdotool(self, *args):
        out = subprocess.run(["xdotool", *map(str, args)], env=self.env(), check=True,
                             capture_output=True, text=True, timeout=30)
        return out.stdout

    def visible_windows(self, name=None):
        """Ids of the visible windows (with that name when given)."""
        args = ["search", "--onlyvisible"] + (["--name", name] if name else ["--name", ""])
        out = subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True, timeout=30)
        return [int(line) for line in out.stdout.split()]

    def wait_window(self, name, timeout=20):
        """The id of the first visible window whose name matches."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = self.visible_windows(name)
            if found:
                return found[0]
            time.sleep(0.1)
        raise AssertionError("kein Fenster %r erschienen" % name)

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def click(self, x, y, pause=0.3):
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", 1)
        time.sleep(pause)

    def new_window_after(self, action, timeout=10):
        """Runs action and returns the id of a visible window it opened (a
        list's drop-down, for example)."""
        before = set(self.visible_windows())
        action()
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            new = [w for w in self.visible_windows() if w not in before]
            if new:
                return new[-1]
            time.sleep(0.1)
        raise AssertionError("kein neues Fenster erschienen")

    def type(self, text):
        self.xdotool("type", "--delay", 30, text)

    def key(self, *keys):
        self.xdotool("key", *keys)

    def screenshot(self, window, path):
        subprocess.run(["import", "-window", str(window), str(path)], env=self.env(), check=True,
                       capture_output=True, timeout=60)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
