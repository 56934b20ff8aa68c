"""The token program jwt.exe that this system ships for the single sign-on,
against tokens made by PyJWT: a token with the configured key passes and
prints its user; a wrong key, an expired token, alg "none", HS512, missing
or unfit claims and a missing key each give one "error=" line."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import jwt

BINARY_DIR = os.environ.get("VEK_BINARY_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
PROGRAM = os.path.join(BINARY_DIR, "bin", "jwt.exe")
KEY = "portal-schlüssel-0123456789abcdef"


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class JwtExe(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="jwt_exe_")
        self.program = os.path.join(self.folder, "jwt.exe")
        shutil.copy(PROGRAM, self.program)
        self.write_key(KEY)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write_key(self, key):
        with open(os.path.join(self.folder, "jwt.ini"), "w", encoding="utf-8", newline="") as f:
            f.write("[Portal]\r\nSchluessel=%s\r\n" % key)

    def run_program(self, *args):
        done = subprocess.run([self.program, *args], capture_output=True, timeout=30)
        return done.returncode, done.stdout.decode("utf-8")

    def token(self, key=KEY, algorithm="HS256", **claims):
        payload = {"benutzer": "einsatzleiter", "funktion": "ELW 1", "exp": int(time.time()) + 300}
        payload.update(claims)
        return jwt.encode({k: v for k, v in payload.items() if v is not None}, key, algorithm=algorithm)

    def test_pyjwt_tokens_pass(self):
        cases = [
            ({}, "benutzer=einsatzleiter\nfunktion=ELW 1\n"),
            ({"benutzer": "Jürgen", "funktion": "Abteilung Südheim", "rolle": "abteilung", "ort": "Südheim"},
             "benutzer=Jürgen\nfunktion=Abteilung Südheim\nrolle=abteilung\nort=Südheim\n"),
            ({"rolle": "elw", "nbf": int(time.time()) - 5, "iss": "Portal"},
             "benutzer=einsatzleiter\nfunktion=ELW 1\nrolle=elw\n"),
        ]
        for claims, output in cases:
            with self.subTest(claims=claims):
                self.assertEqual(self.run_program(self.token(**claims)), (0, output))

    def test_refusals_are_one_error_line(self):
        now = int(time.time())
        good = self.token()
        header = b64(json.dumps({"alg": "none", "typ": "JWT"}).encode())
        unsigned = header + "." + good.split(".")[1] + "."
        cases = [
            ("wrong key", self.token(key=KEY + "x")),
            ("expired", self.token(exp=now - 60)),
            ("no expiry", self.token(exp=None)),
            ("alg none", unsigned),
            ("HS512", self.token(algorithm="HS512")),
            ("not yet valid", self.token(nbf=now + 600)),
            ("no user", self.token(benutzer=None)),
            ("empty function", self.token(funktion="")),
            ("user not a text", self.token(benutzer=12)),
            ("line break in a claim", self.token(rolle="elw\nrolle=admin")),
            ("not a token", "kein token"),
            ("empty", ""),
        ]
        for name, token in cases:
            with self.subTest(name):
                code, out = self.run_program(token)
                self.assertEqual(code, 1)
                self.assertRegex(out, r"^error=[^\n]+\n$")
                if token:
                    self.assertNotIn(token, out)

    def test_without_key_or_token(self):
        code, out = self.run_program()
        self.assertEqual((code, out.startswith("error=")), (1, True))
        self.write_key("")
        self.assertEqual(self.run_program(self.token()), (1, "error=Kein Schlüssel konfiguriert\n"))
        os.remove(os.path.join(self.folder, "jwt.ini"))
        self.assertEqual(self.run_program(self.token()), (1, "error=Kein Schlüssel konfiguriert\n"))


if __name__ == "__main__":
    unittest.main()
