"""The program tzassistent as a person uses it, on an Xvfb desktop of its
own: the window at its size, a base form and list items chosen with the
mouse, a typed text, "Fertig stellen" printing the description; Escape
ending it with exit code 1 and no output."""

import base64
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))

from tzassistent_desk import SIZE, Assistent, CANCEL, FINISH, XDesktop, program  # noqa: E402


class TzAssistentOnTheDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = XDesktop()

    @classmethod
    def tearDownClass(cls):
        cls.desk.stop()

    def run_assistent(self, *args):
        app = Assistent(self.desk, args=args)
        self.addCleanup(app.kill)
        return app

    def test_vehicle_chosen_with_the_mouse(self):
        app = self.run_assistent()
        self.assertEqual((app.width, app.height), SIZE)
        app.choose_base_form("fahrzeug")
        app.choose_item(0, 2, 18)   # cbFzSymbol: "Schlauchwagen (SW)"
        app.choose_item(1, 4, 7)    # cbFzArt (sorted): "Kraftfahrzeug"
        app.type_into(4, "Florian 1")
        app.click(FINISH)
        code, out, err = app.finish()
        self.assertEqual(code, 0, err)
        self.assertEqual(out, '<fahrzeug iconbig="schlauchwagen" iconbig="brandbekaempfung" fztyp="land" '
                              'text_rufname="Florian 1" fgcolor="#000000" bgcolor="#ff0000" fontsize="55">\n')

    def test_reference_on_request(self):
        app = self.run_assistent("--base64")
        app.choose_base_form("person")
        app.click(FINISH)
        code, out, err = app.finish()
        self.assertEqual(code, 0, err)
        self.assertTrue(out.startswith("VEKTZ_"), out)
        self.assertEqual(base64.b64decode(out[6:].strip()).decode("latin-1"),
                         '<person fgcolor="#000000" bgcolor="#ffffff" fontsize="55">')

    def test_escape_and_cancel_print_nothing(self):
        app = self.run_assistent()
        app.choose_base_form("einheit")
        app.type_into(3, "GW")
        self.desk.key("Escape")
        code, out, _ = app.finish()
        self.assertEqual((code, out), (1, ""))

        app = self.run_assistent()
        app.choose_base_form("gefahr")
        app.click(CANCEL)
        code, out, _ = app.finish()
        self.assertEqual((code, out), (1, ""))


class TzAssistentWithoutADesktop(unittest.TestCase):
    def test_refuses_without_a_display_or_with_an_unknown_option(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        for args, message in (([], "keine Anzeige"), (["--unbekannt"], "unbekannte Option")):
            done = subprocess.run([program(), *args], env=env, capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 2, args)
            self.assertEqual(done.stdout, "", args)
            self.assertIn(message, done.stderr, args)


if __name__ == "__main__":
    unittest.main()
