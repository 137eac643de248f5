#!/usr/bin/env python3
"""A TCP proxy that holds every piece of data for a set time in each
direction, standing for the network between a PC and its file server.

    delay_proxy.py LISTEN_HOST LISTEN_PORT TARGET_HOST TARGET_PORT DELAY_MS [COUNTS_FILE]

Each direction keeps its order; a piece leaves DELAY_MS after it arrived,
however many are on their way (a link's latency, not its bandwidth).
With COUNTS_FILE, the SMB2 requests sent to the server so far (each command
of a compound counted) are written there as "requests N" on SIGUSR1."""
import asyncio
import os
import signal
import sys
import time

requests = 0


class RequestCounter:
    """Counts the SMB2 requests in a client's stream: NetBIOS session
    messages (a zero byte, then a 3-byte length), each holding one SMB2
    header or a chain of them (NextCommand at offset 20)."""

    def __init__(self):
        self.pending = b""

    def feed(self, data):
        global requests
        self.pending += data
        while len(self.pending) >= 4:
            length = int.from_bytes(self.pending[1:4], "big")
            if len(self.pending) < 4 + length:
                break
            message, self.pending = self.pending[4:4 + length], self.pending[4 + length:]
            at = 0
            while at + 24 <= len(message) and message[at:at + 4] in (b"\xfeSMB", b"\xfdSMB"):
                requests += 1
                following = int.from_bytes(message[at + 20:at + 24], "little")
                if message[at:at + 4] == b"\xfdSMB" or following == 0:
                    break
                at += following


async def pipe(reader, writer, delay, counter=None):
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.create_task(send())
    try:
        while data := await reader.read(65536):
            if counter:
                counter.feed(data)
            queue.put_nowait((time.monotonic() + delay, data))
    finally:
        queue.put_nowait((0, None))
        await sender


async def main():
    listen_host, listen_port, target_host, target_port, delay_ms = sys.argv[1:6]
    delay = float(delay_ms) / 1000
    if len(sys.argv) > 6:
        counts = sys.argv[6]

        def write_counts():
            with open(counts + ".part", "w") as out:
                out.write(f"requests {requests}\n")
            os.replace(counts + ".part", counts)

        asyncio.get_running_loop().add_signal_handler(signal.SIGUSR1, write_counts)

    async def serve(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection(target_host, int(target_port))
        except OSError as error:
            print(f"delay_proxy: {error}", file=sys.stderr)
            client_writer.close()
            return
        await asyncio.gather(pipe(client_reader, server_writer, delay, RequestCounter()),
                             pipe(server_reader, client_writer, delay), return_exceptions=True)

    server = await asyncio.start_server(serve, listen_host, int(listen_port))
    async with server:
        await server.serve_forever()


asyncio.run(main())
