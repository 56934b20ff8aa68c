"""install/json/openapi.json against the real service on the demo data: the
example of every POST endpoint, sent as the document gives it (with its
content type), is valid for its own schema and answered 200; then every GET
endpoint's answer is valid for the schema of its content type, the row
endpoints with at least one row, so a column that a statement gains without
its schema fails here. Validation is python3-jsonschema's Draft 2020-12
validator, the dialect of OpenAPI 3.1."""

import json
import os
import sys
import unittest
import urllib.parse

import jsonschema

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import vekweb_run  # noqa: E402

with open(os.path.join(vekweb_run.SOURCE_DIR, "install", "json", "openapi.json"), encoding="utf-8") as f:
    OPENAPI = json.load(f)

# The POST examples in an order that works on one operation: first the
# operation and its records, the unit on it, then what takes them away again.
POSTS = ["posteinsaetze", "posteinsatzabschnitte", "postrueckmeldungen", "posteinsatzverlauf", "postmassnahmen",
         "postressourcen", "postschaeden", "postpatienten", "postfoto", "postereignisse", "dispoem",
         "postemabschnitt", "postembesatzung", "postembesea", "postlagekarte"]
CLOSING = ["postementz", "delressourcen", "delschaeden", "delpatienten", "posteinsatzabschluss"]

# Parameters of the GET endpoints that need one to say anything.
PARAMS = {"getenrfromuuid": {"uuid": "beispiel-0001"}, "getstammdaten": {"tabelle": "all"},
          "getlagekarte": {"lage_user": "api_zentrale"}}


def validator(schema):
    return jsonschema.Draft202012Validator(dict(schema, components=OPENAPI["components"]))


def operation(path, method):
    return OPENAPI["paths"][path][method]


class Contract(vekweb_run.ServiceTestCase):
    settings = [("API", "Aktiv", "1"), ("API", "StammDatenSync", "1")]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        a = cls.request("POST", "/jwt", body=json.dumps({"action": "login", "username": "api_zentrale",
                                                         "password": "vek"}),
                        headers={"Content-Type": "application/json"})
        assert a.status == 200, (a.status, a.body)
        cls.token = a.body

    def post_example(self, endpoint):
        body = operation("/api/" + endpoint, "post")["requestBody"]
        ((ctype, media),) = body["content"].items()
        self.assertIn("example", media, endpoint)
        validator(media["schema"]).validate(media["example"])
        text = media["example"] if isinstance(media["example"], str) else json.dumps(media["example"])
        a = self.request("POST", "/api/" + endpoint, body=text.encode("utf-8"),
                         headers={"Authorization": "Bearer " + self.token, "Content-Type": ctype})
        self.assertEqual(a.status, 200, (endpoint, a.status, self.service.log()[-2000:]))
        self.assertIn(str(a.status), operation("/api/" + endpoint, "post")["responses"])

    def get_validated(self, endpoint, params):
        target = "/api/" + endpoint + ("?" + urllib.parse.urlencode(params) if params else "")
        a = self.request("GET", target, headers={"Authorization": "Bearer " + self.token})
        self.assertEqual(a.status, 200, (endpoint, a.status, a.body))
        content = operation("/api/" + endpoint, "get")["responses"]["200"].get("content", {})
        ctype = (a.header("Content-Type") or "").split(";")[0].strip().lower()
        media = [m for m in content if m.split(";")[0].strip().lower() == ctype]
        if not ctype:
            return a.body  # getenrfromuuid without uuid: no content type, no content
        self.assertEqual(len(media), 1, (endpoint, ctype, list(content)))
        schema = content[media[0]].get("schema")
        if schema is None:
            return a.body
        value = json.loads(a.body) if ctype == "application/json" else a.body
        validator(schema).validate(value)
        return value

    def test_examples_and_answers(self):
        posts = [p[len("/api/"):] for p, v in OPENAPI["paths"].items() if "post" in v and p.startswith("/api/")]
        self.assertEqual(sorted(posts), sorted(POSTS + CLOSING), "every POST endpoint has its place here")
        for endpoint in POSTS:
            with self.subTest(post=endpoint):
                self.post_example(endpoint)

        gets = [p[len("/api/"):] for p, v in OPENAPI["paths"].items()
                if "get" in v and p.startswith("/api/") and p not in ("/api/openapi.json", "/api/asyncapi.json")]
        for endpoint in gets:
            with self.subTest(get=endpoint):
                value = self.get_validated(endpoint, PARAMS.get(endpoint))
                if isinstance(value, list):
                    self.assertTrue(value, "%s answers no row: its schema went unchecked" % endpoint)
        self.assertEqual(self.get_validated("getenrfromuuid", {}), "")
        self.assertRegex(self.get_validated("getenrfromuuid", PARAMS["getenrfromuuid"]), r"^[0-9]+$")
        for table in self.get_validated("getstammdaten", {"tabelle": "all"})["Stammdaten"]:
            with self.subTest(stammdaten=table):
                self.assertTrue(self.get_validated("getstammdaten", {"tabelle": table}))

        for endpoint in CLOSING:
            with self.subTest(post=endpoint):
                self.post_example(endpoint)
        closed = self.get_validated("geteinsatzabschluss", {})
        self.assertIn("beispiel-0001", [row.get("UNIQUE_ID") for row in closed])

    def test_a_column_without_its_schema_fails(self):
        # What the check above relies on: a member the row schema does not
        # name, or a key written as a number, is refused.
        schema = operation("/api/geteinsaetze", "get")["responses"]["200"]["content"]["application/json"]["schema"]
        row = {"EINSATZNUMMER": "1", "UNIQUE_ID": "x"}
        validator(schema).validate([row])
        for bad in ({**row, "NEUE_SPALTE": "1"}, {**row, "EINSATZNUMMER": 1}):
            with self.subTest(row=bad):
                with self.assertRaises(jsonschema.ValidationError):
                    validator(schema).validate([bad])


if __name__ == "__main__":
    unittest.main()
