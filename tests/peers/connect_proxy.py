"""A stand-in HTTP proxy that only tunnels (CONNECT), for tests of outgoing
HTTPS through a proxy.

    connect_proxy.py [--port N] [--user NAME:PASSWORD]

Prints "LISTEN <port>", then one line per CONNECT request: "CONNECT " + JSON
{"line", "authorization"} (the Proxy-Authorization header or null). With
--user, a request without that Basic authorization is answered 407;
otherwise the tunnel to the named host and port is opened. Ends at the end
of stdin.
"""

import argparse
import base64
import json
import socket
import sys
import threading

lock = threading.Lock()


def emit(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def pump(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    finally:
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def handle(client, expected):
    try:
        head = b""
        while b"\r\n\r\n" not in head:
            data = client.recv(4096)
            if not data or len(head) > 65536:
                client.close()
                return
            head += data
        lines = head.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
        auth = None
        for h in lines[1:]:
            name, _, value = h.partition(":")
            if name.strip().lower() == "proxy-authorization":
                auth = value.strip()
        emit("CONNECT " + json.dumps({"line": lines[0], "authorization": auth}))
        method, target = (lines[0].split(" ") + ["", ""])[:2]
        if method != "CONNECT":
            client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            client.close()
            return
        if expected is not None and auth != expected:
            client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                           b"Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n")
            client.close()
            return
        host, _, port = target.rpartition(":")
        upstream = socket.create_connection((host, int(port)), timeout=10)
        upstream.settimeout(None)
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
        pump(client, upstream)
    except OSError:
        client.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--user")
    args = p.parse_args()
    expected = None
    if args.user:
        expected = "Basic " + base64.b64encode(args.user.encode("utf-8")).decode("ascii")
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(16)

    def accept():
        while True:
            try:
                c, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=handle, args=(c, expected), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    emit("LISTEN %d" % server.getsockname()[1])
    for _ in sys.stdin:
        pass
    server.close()


if __name__ == "__main__":
    main()
