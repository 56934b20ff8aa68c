"""Pictures for tests: a PNG file of one colour; JPEG photos made with
libjpeg-turbo and libexif by tests/jpeg_fixture (size, colour kind, camera
texture, GPS position, forged header) and the size a JPEG's frame header
gives."""

import os
import struct
import subprocess
import tempfile
import zlib

BINARY_DIR = os.environ.get("VEK_BINARY_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build")


def png(width, height, rgb):
    """A PNG (colour type 2, 8 bits) of width x height pixels of one colour."""
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def jpeg(width, height, *options):
    """A JPEG photo; options as jpeg_fixture takes them: "grey", "cmyk",
    "texture", "gps=48.1,N,11.5,E", "forge=20000x20000"."""
    fixture = os.path.join(BINARY_DIR, "tests", "jpeg_fixture")
    fd, path = tempfile.mkstemp(suffix=".jpg")
    os.close(fd)
    try:
        subprocess.run([fixture, path, str(width), str(height)] + list(options), check=True)
        with open(path, "rb") as f:
            return f.read()
    finally:
        os.remove(path)


def jpeg_header(data):
    """(width, height, components, has APP1) from the first frame header;
    (0, 0, 0, has APP1) without one."""
    i, exif = 2, False
    while i + 9 < len(data) and data[i] == 0xFF:
        marker, length = data[i + 1], (data[i + 2] << 8) | data[i + 3]
        if marker == 0xE1:
            exif = True
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return ((data[i + 7] << 8) | data[i + 8], (data[i + 5] << 8) | data[i + 6], data[i + 9], exif)
        if marker == 0xDA:
            break
        i += 2 + length
    return (0, 0, 0, exif)
