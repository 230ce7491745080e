"""What every test peer shares: a hard lifetime, an end when the test's pipe on standard input
closes, the first line on standard output naming the port it serves, and a TCP accept loop."""
import os
import socket
import sys
import threading


def bounded_life(seconds):
    """Ends the process after the seconds, or as soon as standard input reaches its end."""

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except (OSError, ValueError):
            pass
        os._exit(0)

    timer = threading.Timer(seconds, lambda: os._exit(3))
    timer.daemon = True
    timer.start()
    threading.Thread(target=watch_stdin, daemon=True).start()


def announce(port):
    print("PORT %d" % port, flush=True)


def serve_tcp(address, port, handle):
    """Listens, announces the port and runs handle(connection) on a thread per connection; the
    connection is closed after it."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((address, port))
    s.listen(16)
    announce(s.getsockname()[1])

    def run(conn):
        try:
            handle(conn)
        finally:
            conn.close()

    while True:
        conn, _ = s.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=run, args=(conn,), daemon=True).start()
