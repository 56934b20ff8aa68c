"""What the HTTP stand-ins share: one line a record on stdout, a quiet
HTTP/1.1 handler, and a threading server on 127.0.0.1 that announces
"LISTEN <port>" once it accepts connections."""

import http.server
import sys
import threading

_out = threading.Lock()


def emit(line):
    with _out:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class QuietHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass


def serve(handler, port=0, tls=None):
    """Starts serving in a thread of its own (TLS when an ssl.SSLContext is
    given), prints LISTEN and gives the server; stop it with shutdown()."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.daemon_threads = True
    if tls is not None:
        server.socket = tls.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    emit("LISTEN %d" % server.server_address[1])
    return server
