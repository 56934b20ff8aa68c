"""The symbol assistant (build/bin/tzassistent) on an XDesktop, used as a
person uses it: places of its controls (as the dialog lays them out, from
the window's top left corner), choosing a base form, list items with the
mouse, typing and finishing."""

import os
import subprocess
import time

from xdesktop import XDesktop  # noqa: F401  (re-exported for the callers)

TITLE = "Taktisches Zeichen erstellen"
SIZE = (521, 725)

# The page control sits at (24, 66); its pages begin below the tab row.
_PAGE = (24 + 2, 66 + 28)
START_TAB = (24 + 44, 66 + 12)

# Base forms in the order of the start page (three by three, 140 x 120,
# 151 and 130 apart).
BASE_FORMS = ["fahrzeug", "einheit", "f_stelle", "stelle", "gebaeude", "gefahr", "massnahme", "wasserfz",
              "person"]


def base_form_button(name):
    i = BASE_FORMS.index(name)
    return _PAGE[0] + 12 + (i % 3) * 151 + 70, _PAGE[1] + 40 + (i // 3) * 130 + 60


def row_control(row):
    """The centre of the list or edit in a page's row (rows 42 apart)."""
    return _PAGE[0] + 12 + 222, _PAGE[1] + 8 + row * 42 + 17 + 12


FINISH = (_PAGE[0] + 12 + 70, _PAGE[1] + 414 + 15)
CANCEL = (_PAGE[0] + 12 + 445 - 70, _PAGE[1] + 414 + 15)


def program(build_dir=None):
    build_dir = build_dir or os.environ.get("VEK_BINARY_DIR") or os.path.join(
        os.path.dirname(__file__), "..", "..", "build")
    return os.path.join(build_dir, "bin", "tzassistent")


class Assistent:
    """One run of the program on a desktop."""

    def __init__(self, desk, build_dir=None, args=()):
        self.desk = desk
        self.proc = subprocess.Popen([program(build_dir), *args], env=desk.env(), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.window = desk.wait_window(TITLE)
        time.sleep(0.5)
        self.x, self.y, self.width, self.height = desk.geometry(self.window)

    def at(self, point):
        return self.x + point[0], self.y + point[1]

    def click(self, point, pause=0.4):
        self.desk.click(*self.at(point), pause=pause)

    def choose_base_form(self, name):
        self.click(START_TAB)
        self.click(base_form_button(name), pause=0.6)

    def choose_item(self, row, index, count):
        """Opens the list in that row with the mouse and clicks its item
        index of count items in the drop-down."""
        popup = self.desk.new_window_after(lambda: self.click(row_control(row)))
        px, py, pw, ph = self.desk.geometry(popup)
        item = ph / count
        self.desk.click(px + pw // 2, int(py + (index + 0.5) * item))

    def type_into(self, row, text):
        self.click(row_control(row))
        self.desk.type(text)
        time.sleep(0.3)

    def screenshot(self, path):
        self.desk.screenshot(self.window, path)

    def finish(self, timeout=20):
        """Waits for the end: (exit code, stdout, stderr)."""
        out, err = self.proc.communicate(timeout=timeout)
        return self.proc.returncode, out, err

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()
