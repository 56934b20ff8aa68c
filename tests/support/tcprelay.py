"""A TCP relay in front of a server, for tests that need the server to hang:
stopped with SIGSTOP, the relay holds every connection open and answers
nothing (as a stopped database server does); SIGCONT lets it go on.

    python3 tests/support/tcprelay.py [--connections] HOST PORT [LISTEN_PORT]
prints "PORT <port>" once it listens on 127.0.0.1 (on LISTEN_PORT when
given, else a free one) and relays until its stdin closes; with
--connections it prints "CONNECTION" for every client it accepts (those
that came while it was stopped once it goes on)."""

import asyncio
import sys


async def pipe(reader, writer):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        try:
            writer.close()
        except Exception:
            pass


async def main(host, port, listen=0, count=False):
    async def relay(client_reader, client_writer):
        if count:
            print("CONNECTION", flush=True)
        try:
            server_reader, server_writer = await asyncio.open_connection(host, port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pipe(client_reader, server_writer), pipe(server_reader, client_writer))

    server = await asyncio.start_server(relay, "127.0.0.1", listen, backlog=1024, reuse_address=True)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)  # until stdin closes
    server.close()


if __name__ == "__main__":
    args = sys.argv[1:]
    count = args[:1] == ["--connections"]
    if count:
        args = args[1:]
    asyncio.run(main(args[0], int(args[1]), int(args[2]) if len(args) > 2 else 0, count))
