"""A stand-in for the outside geocoding service: HTTPS on 127.0.0.1 with the
certificate and key it is given, scripted answers, every request recorded.

    geocoder_standin.py --cert FILE --key FILE [--port N] [--tls-max 1.3]

Prints "LISTEN <port>" once it accepts connections, then one line per
request: "REQUEST " + JSON {"line", "path", "headers", "tls"}.
Commands on stdin, one JSON object a line, answered with "OK":
    {"status": 200, "body": "...", "delay": 0.0, "repeat": true}
sets the answer for the following requests (delay: seconds before the first
byte); {"quit": true} ends the program, as does the end of stdin.
"""

import argparse
import json
import ssl
import sys
import threading
import time

from standin_http import QuietHandler, emit, serve

lock = threading.Lock()
answer = {"status": 200, "body": "[]", "delay": 0.0}


class Handler(QuietHandler):
    def do_GET(self):
        with lock:
            current = dict(answer)
        emit("REQUEST " + json.dumps({"line": self.requestline, "path": self.path,
                                      "headers": dict(self.headers.items()),
                                      "tls": self.connection.version()}))
        if current.get("delay"):
            time.sleep(float(current["delay"]))
        body = current.get("body", "").encode("utf-8")
        try:
            self.send_response(int(current.get("status", 200)))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except OSError:
            pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--port", type=int, default=0)
    args = p.parse_args()
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    server = serve(Handler, args.port, ctx)
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        cmd = json.loads(line)
        if cmd.get("quit"):
            break
        with lock:
            answer.clear()
            answer.update(cmd)
        emit("OK")
    server.shutdown()


if __name__ == "__main__":
    main()
