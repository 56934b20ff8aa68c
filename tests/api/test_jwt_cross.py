"""API tokens against PyJWT: tokens issued by our token code verify in PyJWT
with the same claims, tokens PyJWT issues with our key verify here, and
alg "none", HS512, a wrong key and expired tokens are refused."""

import base64
import json
import os
import subprocess
import time
import unittest

import jwt

BINARY_DIR = os.environ.get("VEK_BINARY_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
TOOL = os.path.join(BINARY_DIR, "tests", "jwt_tool")
KEY = "a3f1" * 32  # like the service's key: 128 hexadecimal digits


def tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=30)


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class OursInPyJWT(unittest.TestCase):
    def issue(self, user, role, api, kind="access"):
        r = tool("issue", KEY, user, role, "1" if api else "0", kind)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.strip()

    def test_access_token_claims_and_order(self):
        token = self.issue("Leitstelle Süd", "Kreis-A", True)
        claims = jwt.decode(token, KEY, algorithms=["HS256"])
        now = time.time()
        self.assertEqual(claims["sub"], "Leitstelle Süd")
        self.assertEqual(claims["iss"], "VEKweb API - Access")
        self.assertEqual(claims["Ort"], "Kreis-A")
        self.assertIs(claims["API"], True)
        self.assertLessEqual(abs(claims["iat"] - now), 5)
        self.assertEqual(claims["exp"] - claims["iat"], 1800)
        self.assertEqual(jwt.get_unverified_header(token)["alg"], "HS256")
        payload = json.loads(base64.urlsafe_b64decode(token.split(".")[1] + "=="))
        self.assertEqual(list(payload), ["sub", "iat", "exp", "iss", "Ort", "API"])
        self.assertNotIn("=", token)

    def test_optional_claims_absent(self):
        token = self.issue("user", "", False)
        claims = jwt.decode(token, KEY, algorithms=["HS256"])
        self.assertNotIn("Ort", claims)
        self.assertNotIn("API", claims)
        refresh = jwt.decode(self.issue("user", "Ort1", True, "refresh"), KEY, algorithms=["HS256"])
        self.assertEqual(refresh["iss"], "VEKweb API - Refresh")
        self.assertEqual(refresh["Ort"], "Ort1")
        self.assertNotIn("API", refresh)

    def test_other_key_fails_in_pyjwt(self):
        token = self.issue("user", "x", True)
        with self.assertRaises(jwt.InvalidSignatureError):
            jwt.decode(token, KEY + "0", algorithms=["HS256"])


class PyJWTInOurs(unittest.TestCase):
    def verify(self, token, shift=None):
        args = ["verify", KEY, token] + ([str(shift)] if shift is not None else [])
        return tool(*args).stdout.strip()

    def test_pyjwt_token_verifies_and_claims_read(self):
        now = int(time.time())
        token = jwt.encode({"sub": "sync", "iat": now, "exp": now + 1800, "Ort": "*", "API": True},
                           KEY, algorithm="HS256")
        self.assertEqual(self.verify(token), "ok")
        self.assertEqual(tool("claims", token).stdout.split("\n")[:3], ["sync", "*", "true"])

    def test_refusals(self):
        now = int(time.time())
        claims = {"sub": "sync", "iat": now, "exp": now + 1800, "API": True}
        good = jwt.encode(claims, KEY, algorithm="HS256")
        h, p, s = good.split(".")
        none_header = b64(json.dumps({"alg": "none", "typ": "JWT"}).encode())
        cases = {
            "alg none without signature": none_header + "." + p + ".",
            "alg none with the HS256 signature": none_header + "." + p + "." + s,
            "HS512": jwt.encode(claims, KEY, algorithm="HS512"),
            "other key": jwt.encode(claims, KEY[:-1], algorithm="HS256"),
            "expired": jwt.encode(dict(claims, exp=now - 2), KEY, algorithm="HS256"),
            "no exp": jwt.encode({"sub": "sync", "API": True}, KEY, algorithm="HS256"),
            "payload changed": h + "." + b64(json.dumps(dict(claims, sub="admin")).encode()) + "." + s,
            "padded signature": good + "=",
            "empty": "",
            "two parts": h + "." + p,
        }
        for name, token in cases.items():
            with self.subTest(name):
                self.assertEqual(self.verify(token), "refused")

    def test_expiry_boundary(self):
        r = tool("issue", KEY, "u", "r", "1")
        token = r.stdout.strip()
        self.assertEqual(self.verify(token, 1790), "ok")
        self.assertEqual(self.verify(token, 1802), "refused")


if __name__ == "__main__":
    unittest.main()
