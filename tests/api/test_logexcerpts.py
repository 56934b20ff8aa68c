"""Outside text in the service's log lines, through the real service on the
demo database at the interface's debug level 1: every road that quotes what
a client or the central server sent gets a long value of a letter of its
own; the log then holds each letter in the road's line, never more than
200 of it in a row, and its longest line stays short."""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import apipost  # noqa: E402

EXCERPT = 200
# A POST body of 1,000 characters and more is not quoted at all; a frame of
# the telegram link holds 64 KiB enciphered.
LENGTHS = {"J": 900, "T": 5000}


class LogExcerpts(apipost.APIPostCase):

    def wait_log(self, text, timeout=60):
        end = time.monotonic() + timeout
        while text not in self.service.log():
            self.assertLess(time.monotonic(), end, "not logged: " + text[:80])
            time.sleep(0.1)

    def test_every_road_cuts_what_it_quotes(self):
        def status(cs, s):
            return json.dumps({"Typ": "EM", "Art": "STATUS", "Rufname": cs, "Status": s})
        # road, letter, how the value is sent, a text of the line it gives;
        # each value 60,000 characters long but where the road takes less
        roads = [
            # first: the roads below may send telegrams the link's peer refuses
            ("telegram of the central server", "T", self.telegram, "Telegramm: EINSATZ|UPDATE|"),
            ("channel error: a status that is no status character", "Q",
             lambda v: self.send_ws("*", status("MARK", v)), "ist kein Statuszeichen"),
            ("channel error: a call sign of no unit", "K",
             lambda v: self.send_ws("Nordheim", status(v, "3")), "ist nicht vorhanden"),
            ("debug lines of an inbound message", "D",
             lambda v: self.send_ws("*", json.dumps({"Typ": "EM", "Art": "DISPO", "Text": v})),
             "[DEBUG] Incoming WS message: "),
            ("withdrawal skip", "W",
             lambda v: self.post("/api/postementz", [{"RUFNAME": v}], "api_zentrale"), "Entzug übersprungen"),
            ("rights refusal", "R",
             lambda v: self.post("/api/postembesatzung", [{"RUFNAME": v, "BESATZUNG_GES": 2}]),
             "[ERROR] Keine Berechtigung der Rolle Nordheim"),
            ("debug line of a POST body", "J",
             lambda v: self.post("/api/postereignisse", [{"TEXT": v}], "api_zentrale"), "[DEBUG] Incoming JSON: "),
        ]
        self.db.exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES ('MARK', '2')")
        for road, letter, send, line in roads:
            with self.subTest(road):
                send(letter * LENGTHS.get(letter, 60000))
                self.wait_log(line)
                end = time.monotonic() + 60
                while not [l for l in self.service.log().splitlines() if line in l and letter * 100 in l]:
                    self.assertLess(time.monotonic(), end, "not logged: " + line)
                    time.sleep(0.1)
                self.assertFalse(letter * (EXCERPT + 1) in self.service.log(),
                                 "more than %d of %s in a row" % (EXCERPT, letter))
        longest = max(self.service.log().splitlines(), key=len)
        self.assertLess(len(longest), 3 * EXCERPT, longest[:120])

    def telegram(self, value):
        # The long value in a field of its own: the event keeps its number.
        self.central.proc.proc.stdin.write("send\tEINSATZ|UPDATE|1|" + value + "\n")
        self.central.proc.proc.stdin.flush()


if __name__ == "__main__":
    unittest.main()
