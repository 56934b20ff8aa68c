"""A stand-in for a MariaDB server that sees who logs in and lets nobody in:
it speaks the client/server protocol as far as the login (the server's
greeting, the client's handshake answer) and refuses every login with the
server's "Access denied" error.

    mariadb_login_standin.py [--port N]

Listens on 127.0.0.1 and prints "LISTEN <port>", then one line per login:
"LOGIN " + JSON {"user", "database", "password": true when an auth answer
came, "peer"}. Ends when stdin closes.
"""

import argparse
import json
import os
import socket
import struct
import sys
import threading

CAPS = (0x1 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x10000 | 0x20000 | 0x80000 | 0x200000)
lock = threading.Lock()


def emit(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def packet(seq, payload):
    return struct.pack("<I", len(payload))[:3] + bytes([seq]) + payload


def read_packet(conn):
    head = b""
    while len(head) < 4:
        chunk = conn.recv(4 - len(head))
        if not chunk:
            raise EOFError
        head += chunk
    size = head[0] | head[1] << 8 | head[2] << 16
    body = b""
    while len(body) < size:
        chunk = conn.recv(size - len(body))
        if not chunk:
            raise EOFError
        body += chunk
    return head[3], body


def greeting():
    salt = os.urandom(20).replace(b"\0", b"a")
    return (bytes([10]) + b"5.5.5-10.11.0-MariaDB-standin\0" + struct.pack("<I", 7) + salt[:8] + b"\0"
            + struct.pack("<H", CAPS & 0xFFFF) + bytes([45]) + struct.pack("<H", 2)
            + struct.pack("<H", CAPS >> 16) + bytes([21]) + b"\0" * 6 + b"\0" * 4
            + salt[8:] + b"\0" + b"mysql_native_password\0")


def cstring(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("utf-8", "replace"), end + 1


def lenenc(data, at):
    first = data[at]
    if first < 0xFB:
        return first, at + 1
    width = {0xFC: 2, 0xFD: 3, 0xFE: 8}[first]
    return int.from_bytes(data[at + 1:at + 1 + width], "little"), at + 1 + width


def login(conn, peer):
    conn.sendall(packet(0, greeting()))
    seq, body = read_packet(conn)
    caps = struct.unpack_from("<I", body, 0)[0]
    user, at = cstring(body, 32)
    if caps & 0x200000:
        size, at = lenenc(body, at)
    else:
        size, at = body[at], at + 1
    auth = body[at:at + size]
    at += size
    database = ""
    if caps & 0x8 and at < len(body):
        database, at = cstring(body, at)
    emit("LOGIN " + json.dumps({"user": user, "database": database, "password": len(auth) > 0,
                                "peer": peer}))
    text = "Access denied for user '%s'@'%s' (using password: %s)" % (user, peer, "YES" if auth else "NO")
    conn.sendall(packet(seq + 1, b"\xff" + struct.pack("<H", 1045) + b"#28000" + text.encode()))


def serve(conn, peer):
    try:
        login(conn, peer)
    except (EOFError, OSError, ValueError, IndexError, KeyError):
        pass
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)

    def accept():
        while True:
            conn, addr = listener.accept()
            threading.Thread(target=serve, args=(conn, addr[0]), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    emit("LISTEN %d" % listener.getsockname()[1])
    sys.stdin.read()


if __name__ == "__main__":
    main()
