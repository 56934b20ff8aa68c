"""The channel's description install/json/asyncapi.json as the tests use it:
every text a test client receives from the service goes through
check_event (or recv), which fails the test when the text is not one of
the messages the document says the service sends, members and types
included; check_message does the same for what a client may send.

    text = await channelschema.recv(ws, 10)     # received and checked
    event = channelschema.check_event(text)     # the JSON value of a text
"""

import asyncio
import json
import os

import jsonschema

SOURCE_DIR = os.environ.get("VEK_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
DOCUMENT = os.path.join(SOURCE_DIR, "install", "json", "asyncapi.json")

_validators = {}


class UndescribedMessage(AssertionError):
    """A text on the channel that the description does not allow."""


def document():
    with open(DOCUMENT, encoding="utf-8") as f:
        return json.load(f)


def validator(name, doc=None):
    """A validator of one schema of the document's components (by its
    name), its references resolved inside the document. doc: another form
    of the document (for the tests of the checker itself)."""
    if doc is None and name in _validators:
        return _validators[name]
    components = (doc or document())["components"]
    # A draft-7 schema whose $ref points into the document's components;
    # "$ref" beside them is the whole schema.
    v = jsonschema.Draft7Validator({"$ref": "#/components/schemas/" + name, "components": components})
    if doc is None:
        _validators[name] = v
    return v


def _check(text, name, what):
    try:
        value = json.loads(text)
    except ValueError as e:
        raise UndescribedMessage("%s is no JSON (%s): %r" % (what, e, text[:300])) from None
    if validator(name).is_valid(value):
        return value
    # The faults of the alternatives whose Typ and Art fit, else of all.
    faults = []
    for ref in document()["components"]["schemas"][name]["oneOf"]:
        errors = list(validator(ref["$ref"].rsplit("/", 1)[1]).iter_errors(value))
        other_kind = any(list(e.path)[:1] in (["Typ"], ["Art"]) or (not e.path and e.validator in ("const", "type"))
                         for e in errors)
        if not other_kind:
            faults += errors
    faults = faults or list(validator(name).iter_errors(value))
    raise UndescribedMessage("%s not described by asyncapi.json (%s): %r"
                             % (what, "; ".join(sorted({e.message for e in faults})), text[:300]))


def check_event(text):
    """The JSON value of a text the service sent (2 for the keep-alive);
    raises UndescribedMessage when the description does not allow it."""
    return _check(text, "Dienstnachricht", "service message")


def check_message(text):
    """The JSON value of a text a client may send; raises
    UndescribedMessage otherwise."""
    return _check(text, "Clientnachricht", "client message")


async def recv(ws, timeout=None):
    """The next text of the connection, checked."""
    text = await (asyncio.wait_for(ws.recv(), timeout) if timeout is not None else ws.recv())
    check_event(text)
    return text
