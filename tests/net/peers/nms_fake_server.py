#!/usr/bin/env python3
"""A name server of the name service over TCP, written from the request layouts.

    nms_fake_server.py [--address A] [--port N] [--lifetime S] [--hello-status B]
                       [--record name=value,name=value]... [--machine-ip A] [--log FILE]

Every request is the bytes 64 0 0 0 and a code, answered with a status byte (0: success):
  1 hello;
  5 query: a record follows (owner, count, then per field a length, a string, a length, a string);
    the answer is a count and the --record records in the same form;
  16 machine information: "NMSD" and a service name follow; the answer is the machine and service
    fields.
The connection is closed after each request. Each request is logged as "code <n> <detail>".
"""
import argparse
import threading

from bnfs_wire import Reader, dbl, i32, text
from peer_common import bounded_life, serve_tcp


def record(fields, owner=0):
    out = i32(owner) + i32(len(fields))
    for name, value in sorted(fields.items()):
        out += i32(len(name)) + text(name) + i32(len(value)) + text(value)
    return out


def read_record(r):
    owner, count = r.i32(), r.i32()
    fields = {}
    for _ in range(count):
        r.i32()
        name = r.text().decode()
        r.i32()
        fields[name] = r.text().decode()
    return owner, fields


def serve(conn, args, log):
    try:
        r = Reader(conn, timeout=10)
        head = r.take(5)
        if head[:4] != b"\x40\x00\x00\x00":
            log("bad prefix %s" % head.hex())
            return
        code = head[4]
        if code == 1:
            log("code 1 hello")
            conn.sendall(bytes([args.hello_status]))
        elif code == 5:
            owner, fields = read_record(r)
            log("code 5 owner %d %s" % (owner, sorted(fields.items())))
            records = []
            for given in args.record:
                records.append(dict(kv.split("=", 1) for kv in given.split(",") if kv))
            conn.sendall(b"\x00" + i32(len(records)) + b"".join(record(f) for f in records))
        elif code == 16:
            magic = r.take(4)
            service = r.text().decode()
            log("code 16 %s %s" % (magic.decode(errors="replace"), service))
            conn.sendall(b"\x00" + text("linux_x86") + text(args.machine_ip) + i32(4) + text("srvmachine") +
                         dbl(12.5) + i32(3) + i32(4) + i32(0) + text("svc-1") + dbl(0.5) + text(service) +
                         text("4.0"))
        else:
            log("code %d unknown" % code)
            conn.sendall(b"\x09")
    except Exception as e:  # the peer's bytes decide nothing about the server's life
        log("error %s" % e)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--address", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--lifetime", type=float, default=60)
    p.add_argument("--hello-status", type=int, default=0)
    p.add_argument("--record", action="append", default=[])
    p.add_argument("--machine-ip", default="192.0.2.99")
    p.add_argument("--log", default=None)
    args = p.parse_args()
    bounded_life(args.lifetime)
    lock = threading.Lock()

    def log(line):
        if args.log:
            with lock, open(args.log, "a") as f:
                f.write(line + "\n")

    serve_tcp(args.address, args.port, lambda conn: serve(conn, args, log))


if __name__ == "__main__":
    main()
