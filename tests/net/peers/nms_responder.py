#!/usr/bin/env python3
"""A responder of the name service's discovery datagrams, written from the datagram layouts.

    nms_responder.py --log FILE [--port N] [--service S] [--kinds minfo,mload,sinfo]
                     [--machine-ip A] [--decoys]

A query is "service\\0tag\\0payload". For the service asked about, the answer goes back to the
sender as "service\\0tag\\0" and one message per kind: a tag text, then name and value texts, ended
by an empty name. With --decoys, two replies that must be ignored go first: one for another
service and one without the query's tag. Each datagram received is logged as one line:
"<destination address> <hex bytes>".
"""
import argparse
import socket

from peer_common import announce, bounded_life

IP_PKTINFO = 8  # Linux


def message(tag, fields):
    out = tag.encode() + b"\x00"
    for name, value in fields:
        out += name.encode() + b"\x00" + value.encode() + b"\x00"
    return out + b"\x00"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=1239)
    p.add_argument("--service", default="bnfsd")
    p.add_argument("--kinds", default="minfo,mload,sinfo")
    p.add_argument("--machine-ip", default="192.0.2.77")
    p.add_argument("--decoys", action="store_true")
    p.add_argument("--log", required=True)
    p.add_argument("--lifetime", type=float, default=60)
    args = p.parse_args()
    bounded_life(args.lifetime)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    s.bind(("0.0.0.0", args.port))
    kinds = {
        "minfo": message("NMSACK_MINFO", [("PlatformType", "linux_x86"), ("NProcessors", "8"),
                                          ("IPAddress", args.machine_ip), ("MachineName", "srvmachine")]),
        "mload": message("NMSACK_MLOAD", [("CPULoad", "0.25"), ("DiskLoad", "3"), ("SwapLoad", "4")]),
        "sinfo": message("NMSACK_SINFO", [("ServiceId", "svc-1"), ("ServiceName", args.service),
                                          ("ServiceVersion", "4.0"), ("ServiceAppetite", "0.5"),
                                          ("Extra", "x")]),
    }
    announce(args.port)
    while True:
        data, ancillary, _, sender = s.recvmsg(65536, 256)
        dest = "?"
        for level, kind, payload in ancillary:
            if level == socket.IPPROTO_IP and kind == IP_PKTINFO and len(payload) >= 12:
                dest = socket.inet_ntoa(payload[8:12])
        with open(args.log, "a") as log:
            log.write("%s %s\n" % (dest, data.hex()))
        parts = data.split(b"\x00", 2)
        if len(parts) < 3 or parts[0].decode(errors="replace") != args.service:
            continue
        service, tag = parts[0], parts[1]
        if args.decoys:
            s.sendto(b"otherservice\x00" + tag + b"\x00" + kinds["minfo"], sender)
            s.sendto(service + b"\x00" + b"nmsping:someone-else\x00" + kinds["minfo"], sender)
        body = b"".join(kinds[k] for k in args.kinds.split(",") if k)
        s.sendto(service + b"\x00" + tag + b"\x00" + body, sender)


if __name__ == "__main__":
    main()
