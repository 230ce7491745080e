"""The network file protocol's field encoding, for the test peers.

Fields are big-endian: i32 is four bytes of a signed integer, dbl eight bytes of an IEEE double, a
string a 32-bit byte count and the bytes, a char one byte. Offsets travel split in two i32:
hi = v / 2**30 and lo = v % 2**30, both truncated toward zero.
"""
import socket
import struct
import time

SPLIT = 1 << 30


def i32(v):
    return struct.pack(">i", v)


def dbl(v):
    return struct.pack(">d", v)


def text(s):
    b = s.encode() if isinstance(s, str) else s
    return i32(len(b)) + b


def char(c):
    return c.encode() if isinstance(c, str) else bytes([c])


def split(v):
    hi = int(v / SPLIT)  # truncation toward zero
    lo = v - hi * SPLIT
    return i32(hi) + i32(lo)


def flag(on):
    return b"t" if on else b"\x00"


def open_record(path, mode, binary=True):
    bits = [1, 2, None, None, "b", 8, 16, 0x20000000, 0x40000000, 0x80000000]
    out = text(path)
    for b in bits:
        if b is None:
            out += b"\x00"
        elif b == "b":
            out += b"b" if binary else b"t"
        else:
            out += flag(mode & b)
    return out


def access(mode):
    return (b"E" if mode & 1 else b".") + (b"W" if mode & 2 else b".") + (b"R" if mode & 4 else b".")


class Closed(Exception):
    pass


class Reader:
    """Reads fields from a socket with a deadline per read."""

    def __init__(self, sock, timeout=10.0):
        self.sock = sock
        self.timeout = timeout
        self.buf = b""

    def take(self, n):
        deadline = time.monotonic() + self.timeout
        while len(self.buf) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no reply within %.1f s" % self.timeout)
            self.sock.settimeout(left)
            try:
                got = self.sock.recv(65536)
            except socket.timeout:
                raise TimeoutError("no reply within %.1f s" % self.timeout)
            if not got:
                raise Closed("peer closed")
            self.buf += got
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def char(self):
        return self.take(1)

    def i32(self):
        return struct.unpack(">i", self.take(4))[0]

    def dbl(self):
        return struct.unpack(">d", self.take(8))[0]

    def text(self, limit=1 << 20):
        n = self.i32()
        if n < 0 or n > limit:
            raise ValueError("string length %d" % n)
        return self.take(n)

    def split(self):
        hi = self.i32()
        lo = self.i32()
        return hi * SPLIT + lo
