"""What every test peer shares: a hard lifetime, an end when the test's pipe on standard input
closes, and the first line on standard output naming the port it serves."""
import os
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
