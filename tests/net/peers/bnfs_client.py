#!/usr/bin/env python3
"""A raw client of the network file protocol that drives every request of a server.

    bnfs_client.py HOST PORT

The server must serve an empty directory, with request 'P' refused. Every check prints a line
"FAIL name: detail" when it does not hold; the last line is "checks N failed M", and the exit status
is 0 only when nothing failed. Every read has a deadline, so a silent server fails the run instead
of holding it.
"""
import socket
import sys
import time

from bnfs_wire import Closed, Reader, access, char, dbl, flag, i32, open_record, split, text

failures = []
checks = 0


def check(name, ok, detail=""):
    global checks
    checks += 1
    if not ok:
        failures.append(name)
        print("FAIL %s: %s" % (name, detail), flush=True)


class Session:
    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.r = Reader(self.sock)
        self.sock.sendall(b"R")

    def send(self, *parts):
        self.sock.sendall(b"".join(parts))

    def close(self):
        self.sock.close()

    # Replies
    def no(self):
        """The code of an 'N' reply, or the tag of another reply."""
        tag = self.r.char()
        if tag != b"N":
            return "tag %r" % tag
        return self.r.i32()

    def yes(self):
        tag = self.r.char()
        if tag == b"N":
            return "N %d" % self.r.i32()
        return tag == b"Y" or "tag %r" % tag

    def chunks(self):
        """The sizes of the data chunks and their bytes."""
        sizes, data = [], b""
        tag = self.r.char()
        if tag == b"N":
            return "N %d" % self.r.i32(), b""
        while True:
            if tag != b"e":
                return "chunk tag %r" % tag, data
            n = self.r.i32()
            if n == 0:
                return sizes, data
            sizes.append(n)
            data += self.r.take(n)
            tag = self.r.char()

    def ends(self, deadline=10.0):
        """True when the server closes the connection without sending anything first."""
        self.sock.settimeout(deadline)
        try:
            return self.sock.recv(1) == b""
        except (socket.timeout, ConnectionResetError):
            return False

    # Requests
    def open(self, path, mode):
        self.send(b"o", open_record(path, mode))
        tag = self.r.char()
        if tag != b"I":
            return "N %d" % self.r.i32() if tag == b"N" else "tag %r" % tag
        return self.r.i32()

    def read(self, op, handle, whence, offset, count):
        self.send(char(op), i32(handle), char(whence), split(offset), i32(count))
        return self.chunks()

    def write(self, handle, whence, offset, data, count=None):
        n = len(data) if count is None else count
        self.send(b"w", i32(handle), char(whence), split(offset), i32(n), data)

    def position(self, op, handle, tag):
        self.send(char(op), i32(handle))
        got = self.r.char()
        if got != tag:
            return "N %d" % self.r.i32() if got == b"N" else "tag %r" % got
        return self.r.split()


def run_requests(host, port):
    s = Session(host, port)

    # Requests without a location.
    s.send(b"?")
    check("ping", s.yes() is True)
    s.send(b"h")
    tag = s.r.char()
    if tag == b"U":
        machine, procs, name = s.r.text(), s.r.i32(), s.r.text()
        rest = (s.r.dbl(), s.r.i32(), s.r.i32(), s.r.i32())
        check("host info", machine != b"" and procs >= 1 and name != b"" and rest == (0.0, 0, 0, 0),
              repr((machine, procs, name, rest)))
    else:
        check("host info", False, "tag %r" % tag)
    s.send(b"L")
    check("list servers refused", s.no() == 4)
    s.send(b"$", i32(65536), i32(65536))
    check("buffer sizes refused", s.no() == 4)
    s.send(b" ", text("ECHO\nabc"))
    check("echo", s.r.char() == b"_" and s.r.text() == b"abc")
    s.send(b" ", text("ECHO\na\nb"))
    check("echo keeps later lines", s.r.char() == b"_" and s.r.text() == b"a\nb")
    s.send(b" ", text("TIME"))
    check("time", s.r.char() == b"_" and len(s.r.text()) > 10)
    s.send(b" ", text("NO SUCH SERVICE"))
    check("unknown service", s.no() == 20)
    s.send(b"&", text("x"), i32(1), i32(2))
    check("binary request refused", s.no() == 20)
    for op, fields, code in [
        (b"0", i32(7), 6), (b"1", i32(7), 6), (b"x", i32(7), 19),
        (b"C", text("a") + text("b"), 11), (b"O", text("a") + text("b"), 11),
        (b"E", text("a") + b"c", 11), (b"S", text("a") + b"c", 11),
        (b"n", text("a") + i32(2) + i32(1) + text("p") + i32(2) + text("q") + text("r"), 19),
        (b"t", text("a") + i32(1) + i32(2) + text("p") + text("q") + text("r") + text("s"), 6),
        (b"P", text("abc") + text("-x") + text("") + i32(0), 11),
    ]:
        s.send(op, fields)
        got = s.no()
        check("refusal %r" % op, got == code, "got %r, want %d" % (got, code))

    # Directories.
    s.send(b"M", text("/d1"), flag(False), flag(False))
    check("mkdir", s.yes() is True)
    s.send(b"M", text("\\d1\\sub"), flag(True), flag(True))
    check("mkdir with backslashes and flags", s.yes() is True)
    s.send(b"/", text("/d1/sub"))
    check("is dir", s.yes() is True)
    s.send(b"/", text("/nope"))
    check("is not dir", s.no() == 15)

    # A file: write, positions, reads, peeks.
    h = s.open("/d1/f", 2)
    check("open for writing", h == 0, repr(h))
    data = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(10000))
    s.write(h, "c", 0, data)
    check("write", s.yes() is True)
    check("position after write", s.position("g", h, b"p") == 10000)
    check("seek end", s.position("z", h, b"i") == 10000)
    s.send(b"s", i32(h), split(0), b"b")
    check("set offset", s.yes() is True)
    sizes, got = s.read("r", h, "c", 0, 5000)
    check("read chunks", sizes == [4096, 904] and got == data[:5000], repr(sizes))
    sizes, got = s.read("k", h, "b", 100, 5000)
    check("peek chunks", sizes == [4096, 904] and got == data[100:5100], repr(sizes))
    check("peek leaves the seek's position", s.position("g", h, b"p") == 100)
    sizes, got = s.read("r", h, "b", 0, 10000)
    check("read whole", sizes == [4096, 4096, 1808] and got == data, repr(sizes))
    sizes, got = s.read("r", h, "c", 0, 100)
    check("read at end", sizes == [], repr(sizes))
    sizes, got = s.read("r", h, "e", -8, 100)
    check("read from end", sizes == [8] and got == data[-8:], repr(sizes))
    sizes, got = s.read("r", h, "b", 0, -5)
    check("negative count reads nothing", sizes == [], repr(sizes))
    sizes, got = s.read("r", h, "b", (1 << 30) + 1, 10)
    check("read past the end", sizes == [], repr(sizes))
    s.send(b"r", i32(h), b"b", i32(5), i32(0), i32(10))
    check("offset beyond 32 bits refused", s.no() == 4)
    s.write(h, "b", -10, b"12345")
    check("failed seek drops the data", s.no() == 4)
    s.send(b"?")
    check("in step after failed seek", s.yes() is True)
    sizes, got = s.read("r", 99, "b", 0, 10)
    check("bad handle read", sizes == "N 5", repr(sizes))
    s.write(-1, "c", 0, b"abcde")
    check("bad handle write", s.no() == 5)
    s.send(b"?")
    check("in step after bad handle write", s.yes() is True)
    s.send(b"s", i32(h), i32(3), i32(0), b"b")
    check("set offset beyond 32 bits", s.no() == 4)
    s.send(b"l", i32(h))
    check("close", s.yes() is True)
    s.send(b"l", i32(h))
    check("close twice", s.no() == 5)
    check("position of closed handle", s.position("g", h, b"p") == "N 5")

    # Handles: the lowest free slot.
    a, b = s.open("/d1/f", 1), s.open("/d1/f", 1)
    s.send(b"l", i32(a))
    s.yes()
    check("lowest free handle", (a, b, s.open("/d1/f", 1)) == (0, 1, 0))
    check("open missing", s.open("/nope", 1) == "N 8")

    # Path queries.
    s.send(b"Z", text("/d1/f"))
    check("size", s.r.char() == b"i" and s.r.split() == 10000)
    s.send(b"Z", text("/nope"))
    check("size of missing", s.no() == 6)
    s.send(b"m", text("/d1/f"))
    tag = s.r.char()
    times = [s.r.i32() for _ in range(18)] if tag == b"@" else []
    check("times", tag == b"@" and times[0] >= 2000 and 1 <= times[1] <= 12, repr(times[:6]))
    s.send(b"m", text("/nope"))
    check("times of missing", s.no() == 6)
    s.send(b"A", text("/d1/f"), access(6))
    check("access", s.yes() is True)
    s.send(b"A", text("/nope"), access(0))
    check("access missing", s.no() == 8)
    s.send(b"*", text("/d1/f"), i32(0))
    check("version", s.r.char() == b"=" and s.r.i32() == 1 and s.r.text() == b"")
    s.send(b"D", text("\\d1"))
    tag = s.r.char()
    entries = [s.r.text() for _ in range(s.r.i32())] if tag == b"F" else []
    check("listing", tag == b"F" and len(entries) == 2 and entries[0].endswith(b"\\d1\\f")
          and entries[1].endswith(b"\\d1\\sub\\*"), repr(entries))
    s.send(b"D", text("/nope"))
    check("listing of missing", s.no() == 7)
    s.send(b">", text("/d1"), text("a"), text("b"))
    check("library search", s.no() == 18)
    s.send(b"c", text("/d1/f"), text("hint"), i32(1), i32(2))
    check("content hints", s.yes() is True)
    s.send(b"f", text("/d1/f"))
    check("release content hints", s.yes() is True)
    s.send(b"u", text("/d1/f"))
    check("properties address", s.r.char() == b":" and s.r.text() == b"")

    # Escapes from the served tree.
    for path in ["/../escape", "\\..\\escape", "..//..//escape", "/d1/../../escape", "C:/../../escape"]:
        check("open %s" % path, s.open(path, 2) == "N 8")
        s.send(b"M", text(path), flag(False), flag(False))
        check("mkdir %s" % path, s.no() == 14)
    s.send(b"D", text("/.."))
    check("listing above the root", s.no() == 7)

    # Rename, remove, delete.
    s.send(b"Q", text("/d1/sub"), text("sub2"), flag(False))
    check("rename", s.yes() is True)
    s.send(b"Q", text("/d1/sub2"), text("../../out"), flag(False))
    check("rename out of the tree", s.no() == 7)
    s.send(b"R", text("/d1/sub2"), flag(False), flag(False))
    check("remove dir", s.yes() is True)
    s.send(b"R", text("/d1/sub2"), flag(False), flag(False))
    check("remove missing dir", s.no() == 7)
    s.send(b"v", text("/d1/g"), flag(False))
    check("delete missing", s.no() == 6)

    # Goodbye, then a request within the budget goes on.
    s.send(b".")
    check("goodbye", s.yes() is True)
    s.send(b"?")
    check("request after goodbye", s.yes() is True)
    # A character that is no request ends the session without a reply.
    s.send(b"{")
    check("unknown request ends the session", s.ends())
    s.close()


def run_hostile(host, port):
    """Requests that stop half-way or announce more than they send: the server lives on."""
    for name, payload in [
        ("write with a huge count, then close", b"w" + i32(0) + b"c" + split(0) + i32(0x7FFFFFFF) + b"abc"),
        ("string longer than the data", b"D" + i32(0x7FFFFFFF) + b"abc"),
        ("negative string length", b"D" + i32(-1)),
        ("field cut short", b"o" + i32(5) + b"ab"),
        ("nested list counts", b"n" + text("a") + i32(0x7FFFFFFF) + i32(0x7FFFFFFF)),
        ("control character", b"\x01"),
    ]:
        s = Session(host, port)
        s.send(payload)
        s.sock.shutdown(socket.SHUT_WR)
        check("hostile: " + name, s.ends())
        s.close()
    c = socket.create_connection((host, port), timeout=10)
    c.sendall(b"X")
    c.settimeout(10)
    check("wrong session byte closes", c.recv(1) == b"")
    c.close()
    s = Session(host, port)
    s.send(b"?")
    check("server serves after hostile peers", s.yes() is True)
    s.close()


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    for part in (run_requests, run_hostile):
        try:
            part(host, port)
        except (Closed, TimeoutError, OSError, ValueError) as e:
            check(part.__name__, False, "%s: %s" % (type(e).__name__, e))
    print("checks %d failed %d" % (checks, len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
