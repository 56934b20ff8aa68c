"""A stand-in for a map tile server (the base map of the situation map):
plain HTTP on 127.0.0.1, every tile path /<z>/<x>/<y>.png answered with the
same 256x256 PNG (a light grid), every request recorded.

    tile_standin.py [--port N]

Prints "LISTEN <port>" once it accepts connections, then "TILE <path>" per
request; other paths get 404. Ends at the end of stdin.
"""

import argparse
import re
import struct
import sys
import zlib

from standin_http import QuietHandler, emit, serve

SIZE = 256


def grid_png():
    rows = []
    for y in range(SIZE):
        row = bytearray(b"\x00")
        for x in range(SIZE):
            line = x % 64 == 0 or y % 64 == 0
            row += bytes((200, 206, 212) if line else (236, 240, 233))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


TILE = grid_png()
PATH = re.compile(r"^/\d{1,2}/\d{1,7}/\d{1,7}\.png$")


class Handler(QuietHandler):
    def do_GET(self):
        emit("TILE " + self.path)
        if not PATH.match(self.path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(TILE)))
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(TILE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = serve(Handler, args.port)
    for _ in sys.stdin:
        pass
    server.shutdown()


if __name__ == "__main__":
    main()
