"""The channel's description install/json/asyncapi.json: a valid AsyncAPI
2.6.0 document (the schema of @asyncapi/specs, npm, pinned in the tests'
package.json, checked with ajv), every reference resolving, the two
entry schemas naming exactly the messages of their operations; and the
checker the channel tests receive every text through (tests/support/
channelschema.py) refuses what the document does not say: events the real
service sent with a member added, a member's type changed or a member
missing, and client messages outside their form."""

import asyncio
import copy
import json
import os
import subprocess
import sys
import unittest

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import channelschema  # noqa: E402
import vekweb_run  # noqa: E402

MODULES = os.path.join(vekweb_run.SOURCE_DIR, "tests", "browser", "package.json")

CHECK = """
const { createRequire } = require("module");
const req = createRequire(process.argv[1]);
const Ajv = req("ajv");
const specs = req("@asyncapi/specs");
const doc = JSON.parse(require("fs").readFileSync(process.argv[2], "utf8"));
const schema = specs.schemas[doc.asyncapi];
if (!schema) { console.log("FEHLER keine AsyncAPI-Version " + doc.asyncapi); process.exit(1); }
// AsyncAPI's published schema carries its own draft-07 meta schema.
const ajv = new Ajv({ strict: false, validateFormats: false, allErrors: true, meta: false, validateSchema: false });
const validate = ajv.compile(schema);
if (validate(doc)) console.log("OK " + doc.asyncapi);
else { console.log("FEHLER " + JSON.stringify(validate.errors.slice(0, 5))); process.exit(1); }
"""


def refs(value):
    if isinstance(value, dict):
        for k, v in value.items():
            if k == "$ref":
                yield v
            else:
                yield from refs(v)
    elif isinstance(value, list):
        for v in value:
            yield from refs(v)


def resolve(doc, ref):
    assert ref.startswith("#/"), ref
    node = doc
    for part in ref[2:].split("/"):
        node = node[part]
    return node


class Document(unittest.TestCase):
    def validate(self, doc):
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "asyncapi_%d.json" % os.getpid())
        with open(path, "w", encoding="utf-8") as f:
            json.dump(doc, f)
        try:
            return subprocess.run(["node", "-e", CHECK, MODULES, path], capture_output=True, text=True, timeout=120)
        finally:
            os.remove(path)

    def test_valid_asyncapi_document_and_broken_ones_refused(self):
        doc = channelschema.document()
        done = self.validate(doc)
        self.assertEqual((done.returncode, done.stdout.strip()), (0, "OK 2.6.0"), done.stderr)
        # The check itself finds faults.
        for name, breaks in (("no version", lambda d: d["info"].pop("version")),
                             ("unknown member of an operation",
                              lambda d: d["channels"]["/"]["subscribe"].update(nachrichten=[])),
                             ("content type not a text", lambda d: d["components"]["messages"]["Quittung"]
                              .update(contentType=5))):
            with self.subTest(name):
                broken = copy.deepcopy(doc)
                breaks(broken)
                done = self.validate(broken)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn("FEHLER", done.stdout)

    def test_references_resolve_and_entries_name_the_operations_messages(self):
        doc = channelschema.document()
        found = list(refs(doc))
        self.assertGreater(len(found), 20)
        for ref in found:
            with self.subTest(ref):
                self.assertIsInstance(resolve(doc, ref), dict)
        schemas = doc["components"]["schemas"]
        for operation, entry in (("subscribe", "Dienstnachricht"), ("publish", "Clientnachricht")):
            with self.subTest(operation):
                payloads = [resolve(doc, m["$ref"])["payload"]["$ref"]
                            for m in doc["channels"]["/"][operation]["message"]["oneOf"]]
                self.assertEqual(payloads, [r["$ref"] for r in schemas[entry]["oneOf"]])
        # What the service sends allows no member it does not describe.
        for ref in schemas["Dienstnachricht"]["oneOf"]:
            s = resolve(doc, ref["$ref"])
            if s.get("type") == "object":
                self.assertIs(s["additionalProperties"], False, ref)

    def test_client_messages(self):
        cases = [  # text, allowed
            ('{"Typ": "EM", "Art": "STATUS", "Rufname": "MTW 1", "Status": "4"}', True),
            ('{"Typ": "EM", "Art": "POS", "Rufname": "MTW 1", "KoordX": 8.5, "KoordY": "50.25", "Zeit": 1}', True),
            ('{"Typ": "EINSATZ", "Art": "ACK", "Enr": 5}', True),
            ('{"Typ": "EINSATZ", "Art": "ACK", "Enr": "5"}', True),
            ('{"Typ": "EM", "Art": "STATUS", "Rufname": "MTW 1", "Status": "34"}', False),
            ('{"Typ": "EM", "Art": "STATUS", "Rufname": "MTW 1", "Status": "4", "Benutzer": "x"}', False),
            ('{"Typ": "EM", "Art": "POS", "Rufname": "MTW 1", "KoordX": "8,5", "KoordY": 50}', False),
            ('{"Typ": "EM", "Art": "POS", "Rufname": "MTW 1", "KoordX": 8.5}', False),
            ('{"Typ": "EINSATZ", "Art": "ACK"}', False),
            ('{"Typ": "EINSATZ", "Art": "NEW", "Enr": "5"}', False),
            ('[]', False),
        ]
        for text, allowed in cases:
            with self.subTest(text):
                if allowed:
                    self.assertIsInstance(channelschema.check_message(text), dict)
                else:
                    with self.assertRaises(channelschema.UndescribedMessage):
                        channelschema.check_message(text)


class ServiceEvents(vekweb_run.ServiceTestCase):
    """Events the real service sends, taken through the checker, then
    changed."""
    settings = [("API", "Aktiv", "1")]

    def token(self, user):
        a = self.request("POST", "/jwt", body=json.dumps({"action": "login", "username": user, "password": "vek"}))
        self.assertEqual(a.status, 200, a.body)
        return a.body

    def test_changed_events_are_refused(self):
        token = self.token("api_zentrale")

        async def body():
            ws = await websockets.connect("ws://127.0.0.1:%d/" % self.folder.port, open_timeout=20,
                                          ping_interval=None, extra_headers={"Authorization": "Bearer " + token})
            try:
                texts = [await channelschema.recv(ws, 20)]
                # A unit's status, passed on to every connection.
                await ws.send(json.dumps({"Typ": "EM", "Art": "STATUS", "Rufname": "MTW 1", "Status": "4"}))
                while len(texts) < 2:
                    text = await channelschema.recv(ws, 30)
                    if text != "2":
                        texts.append(text)
                return texts
            finally:
                await ws.close()
        texts = asyncio.run(body())
        welcome, status = (json.loads(t) for t in texts)
        self.assertEqual((welcome["Typ"], welcome["Rufname"]), ("WELCOME", "*"))
        self.assertEqual((status["Art"], status["Rufname"], status["Status"]), ("STATUS", "MTW 1", "4"))
        for event in (welcome, status):
            changes = [
                ("a member added", lambda e: e.update(Zusatz="x")),
                ("a member's type changed", lambda e: e.update(Rufname=7)),
                ("Typ unknown", lambda e: e.update(Typ="ANDERS")),
                ("a member missing", lambda e: e.pop("Rufname")),
            ]
            for name, change in changes:
                with self.subTest(event=event["Typ"], change=name):
                    changed = copy.deepcopy(event)
                    change(changed)
                    with self.assertRaises(channelschema.UndescribedMessage) as refused:
                        channelschema.check_event(json.dumps(changed))
                    self.assertIn("not described", str(refused.exception))
        # The unchanged events pass, and so does the keep-alive; other text does not.
        for text in texts + ["2"]:
            channelschema.check_event(text)
        for text in ("3", "hallo", "{}"):
            with self.subTest(text), self.assertRaises(channelschema.UndescribedMessage):
                channelschema.check_event(text)


if __name__ == "__main__":
    unittest.main()
