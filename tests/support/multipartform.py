"""Bodies of multipart/form-data requests as browsers send them, for the
upload tests."""

BOUNDARY = "----vekUploadGrenze7MA4YWxk"


def multipart(parts, boundary=BOUNDARY, closing=True):
    """parts: (name, file name or None, bytes or text)."""
    out = b""
    for name, filename, data in parts:
        if isinstance(data, str):
            data = data.encode("utf-8")
        disposition = 'form-data; name="%s"' % name
        if filename is not None:
            disposition += '; filename="%s"' % filename
        out += b"--" + boundary.encode() + b"\r\nContent-Disposition: " + disposition.encode("utf-8") + b"\r\n"
        if filename is not None:
            out += b"Content-Type: application/octet-stream\r\n"
        out += b"\r\n" + data + b"\r\n"
    if closing:
        out += b"--" + boundary.encode() + b"--\r\n"
    return out
