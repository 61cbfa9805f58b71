#!/usr/bin/env python3
"""Dialing through the built-in modem in the real program.

A local TCP host started by the test refuses the first two calls (its socket
is bound but not listening) and then accepts.  The directory file holds
entry 1, whose number is the host's address and port.  Alt-D shows the
directory, "1" dials the entry (refused: BUSY), Alt-Q redials (refused
again, then accepted after the host starts listening), "  <<<  CONNECTED
WITH " appears with the entry's name, a key stops the alarm, and text then
flows both ways.

Usage: test_dialing.py path/to/quendix [path/to/quenmin]
"""
import os
import re
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import Tmux  # noqa: E402

START_TIMEOUT = 20.0
TIMEOUT = 30.0
NAME = "LOCAL TEST HOST"


def record(name, phone, baud=b" 300", rest=b"E71NN", strip_count=0, strip=b"/" * 26, pacing=b"   ",
           pacing_length=0):
    """One 128-byte directory record."""
    data = name.ljust(24) + phone.rjust(36) + struct.pack("<h", len(phone)) + baud + rest
    data += struct.pack("<h", strip_count) + strip + pacing + struct.pack("<h", pacing_length)
    return data.ljust(128)


def directory(number):
    marker = record(b"INITIALIII", b"")
    records = [marker, record(b"INITIALIII", b"ATDT"), marker, marker, record(NAME.encode(), number)]
    records += [record(b"-" * 24, b"- --- --- ----")] * 59
    return b"".join(records)


class Host:
    """A TCP host on 127.0.0.1 that refuses calls until `listen` and then
    takes one call, records what it receives and sends what it is asked."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))  # bound, not listening: calls are refused
        self.port = self.sock.getsockname()[1]
        self.conn = None
        self.received = b""
        self.lock = threading.Condition()
        self.stop = threading.Event()
        self.thread = None

    def listen(self):
        self.sock.listen(1)
        self.sock.settimeout(0.2)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stop.is_set() and self.conn is None:
            try:
                self.conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
        if self.conn is None:
            return
        self.conn.settimeout(0.2)
        while not self.stop.is_set():
            try:
                data = self.conn.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.received += data
                self.lock.notify_all()

    def wait_received(self, needle, timeout=TIMEOUT):
        deadline = time.time() + timeout
        with self.lock:
            while needle not in self.received:
                left = deadline - time.time()
                if left <= 0:
                    raise AssertionError(f"the host did not receive {needle!r}; got {self.received!r}")
                self.lock.wait(left)

    def close(self):
        self.stop.set()
        if self.thread:
            self.thread.join(timeout=5)
        for s in (self.conn, self.sock):
            if s is not None:
                s.close()


def case_dial_redial_connect(program):
    host = Host()
    tmux = Tmux()
    try:
        work = os.path.join(tmux.dir, "work")
        os.mkdir(work)
        number = f"127.0.0.1:{host.port}".encode()
        with open(os.path.join(work, "quendix.dir"), "wb") as f:
            f.write(directory(number))
        tmux.start(program, env={"QUENDIX_SOUND": "off"}, cwd=work)
        tmux.wait_text("Proceed", timeout=START_TIMEOUT)

        tmux.send("M-d")
        screen = tmux.wait_text("===DIALING DIRECTORY", timeout=TIMEOUT)
        assert NAME in screen, "the entry is not on the page:\n" + screen
        tmux.send_text("1")
        tmux.send("Enter")
        screen = tmux.wait_text("BUSY", timeout=TIMEOUT)  # the first call is refused
        assert "===DIALING " + NAME in screen, screen

        tmux.send("M-q")
        # Pass 1 dials again and is refused; then the host starts listening.
        tmux.wait_text("** DIALING: ATDT127.0.0.1:", timeout=TIMEOUT)
        tmux.wait_text("LINE BUSY OR NO CARRIER", timeout=TIMEOUT)
        host.listen()
        screen = tmux.wait_text("<<<  CONNECTED WITH " + NAME, timeout=TIMEOUT)
        tries = re.search(r"THIS IS TRY #:\s+(\d+)", screen)
        assert tries and int(tries.group(1)) >= 2, "connected without a refused pass:\n" + screen

        tmux.send_text("k")  # stops the alarm; the key is not sent
        tmux.wait_for(lambda s: "CONNECTED WITH" not in s, TIMEOUT, "the alarm to end")

        host.conn.sendall(b"Welcome to the test host\r\n")
        tmux.wait_text("Welcome to the test host", timeout=TIMEOUT)
        tmux.send_text("hello host")
        host.wait_received(b"hello host")
        assert not host.received.startswith(b"k"), f"the alarm's key was sent: {host.received!r}"
    finally:
        tmux.close()
        host.close()


CASES = [("dial, redial and connect", case_dial_redial_connect)]


def main():
    for name in ("QUENDIX_COM1", "QUENDIX_COM2", "QUENDIX_MODEM_LISTEN", "QUENDIX_MODEM_PACE"):
        os.environ.pop(name, None)
    programs = [os.path.abspath(p) for p in sys.argv[1:2]]
    if not programs:
        print("usage: test_dialing.py path/to/quendix [path/to/quenmin]")
        sys.exit(2)
    failed = 0
    for title, case in CASES:
        for program in programs:
            name = f"{os.path.basename(program)}: {title}"
            try:
                case(program)
                print(f"ok: {name}")
            except Exception as e:  # noqa: BLE001 - any fault of a case is its failure
                failed += 1
                print(f"FAIL: {name}: {type(e).__name__}: {e}")
            sys.stdout.flush()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
