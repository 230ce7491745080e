#!/usr/bin/env python3
"""A network file server of its own, written from the protocol's byte layouts, that can be told to
answer the next request of a connection wrongly.

    bnfs_fake_server.py [--address A] [--port N] [--lifetime S] [--name NAME --list a,b,...]

It prints "PORT n" when it listens. Requests are parsed field by field; the replies are plain and
fixed (reads answer with bytes i & 0xff of their count). Through the free-form request ' ':
  "MISBEHAVE\\n<scenario>"  the next request of this connection gets the scenario's reply;
  "CONNECTIONS"            answers the number of sessions started so far;
  "HANGUP"                 answers, then closes this connection;
  "ECHO\\n<text>"           answers the text.
'L' answers the --list names with the --name server name, or is refused with 4 without --list.
"""
import argparse
import struct
import threading
import time

from bnfs_wire import Closed, Reader, i32, split, text
from peer_common import bounded_life, serve_tcp

lock = threading.Lock()
sessions = 0


def pattern(n):
    return bytes(i & 0xFF for i in range(n))


def chunks(data):
    out = b""
    for at in range(0, len(data), 4096):
        part = data[at:at + 4096]
        out += b"e" + i32(len(part)) + part
    return out + b"e" + i32(0)


# The replies of the scenarios: (bytes, then close the connection?). `count` is the count a read
# asked for.
def scenario_reply(name, count):
    return {
        "unknown-tag": (b"Q", False),
        "zero-tag": (b"\x00", False),
        "overflow": (b"e" + i32(count + 1) + pattern(count + 1) + b"e" + i32(0), False),
        "negative-chunk": (b"e" + i32(-5), False),
        "chunk-tag": (b"e" + i32(1) + b"a" + b"x" + i32(0), False),
        "truncate": (b"I\x00\x00", True),
        "n-truncate": (b"N\x00\x00", True),
        "close": (b"", True),
        "split": (b"i" + i32(100) + i32(0), False),
        "huge-list": (b"F" + i32(0x7FFFFFFF) + text("\\a") * 3, True),
        "huge-string": (b"F" + i32(1) + i32(0x7FFFFFFF) + b"abc", True),
    }.get(name)


class Session:
    def __init__(self, sock, args):
        self.sock = sock
        self.args = args
        self.r = Reader(sock, timeout=args.lifetime)
        self.next = None

    def reply(self, request, fields):
        r = self.r
        count = 0
        if request == b".":
            return b"Y"
        if request == b"?":
            return b"Y"
        if request == b" ":
            t = r.text().decode(errors="replace")
            if t.startswith("MISBEHAVE\n"):
                self.next = t.split("\n", 1)[1]
                return b"_" + text("ok")
            if t == "CONNECTIONS":
                with lock:
                    return b"_" + text(str(sessions))
            if t == "HANGUP":
                self.sock.sendall(b"_" + text("bye"))
                raise Closed("hang up")
            if t.startswith("ECHO\n"):
                return b"_" + text(t.split("\n", 1)[1])
            return b"N" + i32(20)
        if request == b"L":
            if self.args.list is None:
                return b"N" + i32(4)
            names = [n for n in self.args.list.split(",") if n]
            return b"V" + text(self.args.name) + i32(len(names)) + b"".join(text(n) for n in names)
        if request in (b"/", b"Z", b"D", b"m", b"f", b"u"):
            r.text()
            return {b"/": b"Y", b"Z": b"i" + split(1234),
                    b"D": b"F" + i32(2) + text("\\dir\\f") + text("\\dir\\d\\*"),
                    b"m": b"@" + b"".join(i32(v) for v in [2021, 7, 1, 12, 0, 0] * 3),
                    b"f": b"Y", b"u": b":" + text("http://props")}[request]
        if request in (b"M", b"R"):
            r.text(), r.char(), r.char()
            return b"Y"
        if request == b"v":
            r.text(), r.char()
            return b"Y"
        if request == b"Q":
            r.text(), r.text(), r.char()
            return b"Y"
        if request == b"A":
            r.text(), r.take(3)
            return b"Y"
        if request == b"*":
            r.text(), r.i32()
            return b"=" + i32(1) + text("")
        if request == b">":
            r.text(), r.text(), r.text()
            return b"<" + text("/lib/x")
        if request == b"c":
            r.text(), r.text(), r.i32(), r.i32()
            return b"Y"
        if request == b"o":
            r.text(), r.take(10)
            return b"I" + i32(0)
        if request in (b"r", b"k"):
            r.i32(), r.char(), r.split()
            count = r.i32()
            fields["count"] = count
            return chunks(pattern(max(count, 0)))
        if request == b"w":
            r.i32(), r.char(), r.split()
            n = r.i32()
            r.take(max(n, 0))
            return b"Y"
        if request in (b"l", b"g", b"z"):
            r.i32()
            return {b"l": b"Y", b"g": b"p" + split(0), b"z": b"i" + split(0)}[request]
        if request == b"s":
            r.i32(), r.split(), r.char()
            return b"Y"
        raise Closed("request %r" % request)

    def run(self):
        global sessions
        if self.r.take(1) != b"R":
            return
        with lock:
            sessions += 1
        while True:
            request = self.r.take(1)
            fields = {}
            name, self.next = self.next, None  # set by an earlier request
            reply = self.reply(request, fields)
            if name:
                if name == "stall":
                    time.sleep(self.args.lifetime)
                    return
                reply, close = scenario_reply(name, fields.get("count", 0))
                self.sock.sendall(reply)
                if close:
                    return
                continue
            self.sock.sendall(reply)


def serve(conn, args):
    try:
        Session(conn, args).run()
    except (Closed, TimeoutError, OSError, ValueError, struct.error):
        pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--address", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--lifetime", type=float, default=60)
    p.add_argument("--name", default="fakeserver")
    p.add_argument("--list", default=None)
    args = p.parse_args()
    bounded_life(args.lifetime)
    serve_tcp(args.address, args.port, lambda conn: serve(conn, args))


if __name__ == "__main__":
    main()
