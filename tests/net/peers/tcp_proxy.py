#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that breaks its first connection in the middle of a reply.

    tcp_proxy.py --target PORT --mode cut|stall --after N [--lifetime S]

Bytes from the client go to the server unchanged. On the first connection, once N bytes have gone
from the server to the client, "cut" closes both sides at once and "stall" forwards nothing more
while keeping both sides open. Later connections are forwarded whole.
"""
import argparse
import socket
import threading

from peer_common import announce, bounded_life

first = threading.Lock()
taken = [False]


def pump(src, dst, limit, mode):
    sent = 0
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            if limit is not None and sent + len(data) > limit:
                dst.sendall(data[:limit - sent])
                if mode == "cut":
                    break
                threading.Event().wait()  # stalled until the process ends
            dst.sendall(data)
            sent += len(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--target", type=int, required=True)
    p.add_argument("--mode", choices=["cut", "stall"], required=True)
    p.add_argument("--after", type=int, required=True)
    p.add_argument("--lifetime", type=float, default=60)
    args = p.parse_args()
    bounded_life(args.lifetime)
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    announce(s.getsockname()[1])
    while True:
        client, _ = s.accept()
        server = socket.create_connection(("127.0.0.1", args.target))
        with first:
            broken = not taken[0]
            taken[0] = True
        limit = args.after if broken else None
        threading.Thread(target=pump, args=(client, server, None, args.mode), daemon=True).start()
        threading.Thread(target=pump, args=(server, client, limit, args.mode), daemon=True).start()


if __name__ == "__main__":
    main()
