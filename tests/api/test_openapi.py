"""The interface description install/json/openapi.json: a valid OpenAPI 3.1
document by @apidevtools/swagger-parser (npm, pinned in the tests'
package.json), with the three token carriers as security schemes. That it
names exactly the router's paths is checked against the endpoint table in
unit_openapi_test.cpp."""

import json
import os
import subprocess
import unittest

SOURCE_DIR = os.environ.get("VEK_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
DOCUMENT = os.path.join(SOURCE_DIR, "install", "json", "openapi.json")
MODULES = os.path.join(SOURCE_DIR, "tests", "browser", "package.json")

CHECK = """
const { createRequire } = require("module");
const parser = createRequire(process.argv[1])("@apidevtools/swagger-parser");
parser.validate(process.argv[2]).then(
  (api) => { console.log("OK " + api.openapi); },
  (e) => { console.log("FEHLER " + e.message); process.exit(1); });
"""


class Description(unittest.TestCase):
    def validate(self, path):
        return subprocess.run(["node", "-e", CHECK, MODULES, path], capture_output=True, text=True,
                              timeout=120)

    def test_valid_openapi_document(self):
        done = self.validate(DOCUMENT)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout.strip(), "OK 3.1.0")

    def test_validator_refuses_a_broken_document(self):
        # The check itself finds faults: a reference to nothing.
        with open(DOCUMENT, encoding="utf-8") as f:
            doc = json.load(f)
        doc["paths"]["/api/getapiversion"]["get"]["responses"]["401"] = {"$ref": "#/components/responses/Fehlt"}
        broken = os.path.join(os.environ.get("TMPDIR", "/tmp"), "openapi_broken_%d.json" % os.getpid())
        with open(broken, "w", encoding="utf-8") as f:
            json.dump(doc, f)
        try:
            done = self.validate(broken)
        finally:
            os.remove(broken)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn("FEHLER", done.stdout)

    def test_security_schemes(self):
        with open(DOCUMENT, encoding="utf-8") as f:
            doc = json.load(f)
        schemes = doc["components"]["securitySchemes"]
        self.assertEqual(schemes["AccessCookie"], {**schemes["AccessCookie"], "type": "apiKey", "in": "cookie",
                                                   "name": "VEKweb API - Access"})
        self.assertEqual(schemes["JWTHeader"]["name"], "JWT")
        self.assertEqual((schemes["Bearer"]["type"], schemes["Bearer"]["scheme"]), ("http", "bearer"))
        # The unit status answer is delimited text, described as text only, so
        # that no contract tester or gateway parses it as JSON.
        self.assertEqual(doc["paths"]["/api/getstatusupdates"]["get"]["responses"]["200"]["content"]
                         ["text/plain; charset=UTF-8"]["schema"], {"type": "string"})
        self.assertEqual(list(doc["paths"]["/api/getstatusupdates"]["get"]["responses"]["200"]["content"]),
                         ["text/plain; charset=UTF-8"])


if __name__ == "__main__":
    unittest.main()
