#!/usr/bin/env python3
"""Flow control of received floods in the real program.

1. A `tcp:` line: a local TCP host floods 2 MB of numbered lines and records
   everything the program sends.  The program sends no XON or XOFF (the host
   would take them as typed characters); the connection itself holds the
   host while the program is busy, and the last lines reach the screen in
   order.
2. The same through the built-in modem (ATDT to the local host).
3. A serial line (a socat pty pair): the same flood written into the pty;
   the program holds the remote with XOFF and lets it go on with XON, and
   the last lines reach the screen.
4. A text transmit through the built-in modem paced at 300 baud
   (QUENDIX_MODEM_PACE=1): the host answers the first bytes with XOFF, and
   within 2 s after it hardly more arrives (the modem holds at most 0.2 s of
   line time) and the end of the file is not announced.

Usage: test_network_flow.py path/to/quendix
"""
import os
import re
import select
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, run_checks  # noqa: E402

XON, XOFF = 0x11, 0x13
MARKER = "END-OF-FLOOD-42"
FLOOD_TIMEOUT = 90.0  # 2 MB through tmux on a busy machine
ENV = {"QUENDIX_SOUND": "off"}


def flood(megabytes=2.0):
    """Numbered lines of 60 characters, then the marker line."""
    out = []
    size = n = 0
    while size < megabytes * 1_000_000:
        line = f"{n:07d} the quick brown fox jumps over the lazy dog 0123456789\r\n"
        out.append(line)
        size += len(line)
        n += 1
    out.append(MARKER + "\r\n")
    return "".join(out).encode(), n - 1


class FloodHost:
    """Accepts one connection, sends `data` as fast as it is taken once
    `go` is set, and records what the program sends."""

    def __init__(self, data):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.data = data
        self.received = bytearray()
        self.conn = None
        self.go = threading.Event()
        self.done = threading.Event()
        self.stop = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        self.listener.settimeout(60)
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        conn.setblocking(False)
        self.conn = conn
        sent = 0
        while not self.stop:
            want_write = self.go.is_set() and sent < len(self.data)
            r, w, _ = select.select([conn], [conn] if want_write else [], [], 0.05)
            if r:
                try:
                    chunk = conn.recv(65536)
                except BlockingIOError:
                    chunk = b"?"
                if not chunk:
                    break
                self.received += chunk
            if w:
                try:
                    sent += conn.send(self.data[sent:sent + 65536])
                except BlockingIOError:
                    pass
                if sent == len(self.data):
                    self.done.set()
        conn.close()

    def close(self):
        self.stop = True
        self.listener.close()
        self.thread.join(timeout=5)


def check_last_lines(screen, last):
    """The marker is on the screen and the rows above it hold the last
    numbered lines, consecutive and whole."""
    rows = screen.splitlines()
    at = next((i for i, r in enumerate(rows) if MARKER in r), None)
    assert at is not None, "the marker line is not on the screen:\n" + screen
    numbers = []
    for r in rows[max(0, at - 10):at]:
        m = re.match(r"^(\d{7}) the quick brown fox jumps over the lazy dog 0123456789\s*$", r)
        assert m, f"a row above the marker is not a whole line: {r!r}\n{screen}"
        numbers.append(int(m.group(1)))
    assert numbers == list(range(last - len(numbers) + 1, last + 1)), f"rows {numbers} before the marker"


def flow_bytes(data):
    return sum(1 for b in data if b in (XON, XOFF))


def run_network(program, checks, through_modem):
    data, last = flood()
    host = FloodHost(data)
    tmux = Tmux()
    try:
        env = dict(ENV)
        if not through_modem:
            env["QUENDIX_COM1"] = f"tcp:127.0.0.1:{host.port}"
        tmux.start(program, env=env)
        tmux.wait_text("Proceed", timeout=20)
        if through_modem:
            tmux.send_text(f"ATDT127.0.0.1:{host.port}")
            tmux.send("Enter")
            tmux.wait_text("CONNECT", timeout=20)
        time.sleep(0.3)
        start = time.time()
        host.go.set()
        # Keys typed in the middle of the flood reach the host as typed.
        time.sleep(0.5)
        tmux.send_text("zq")
        tmux.wait_text(MARKER, timeout=FLOOD_TIMEOUT)
        took = time.time() - start
        time.sleep(0.5)
        check_last_lines(tmux.screen(), last)
        received = bytes(host.received)
        assert flow_bytes(received) == 0, (f"the program sent {received.count(XOFF)} XOFF and "
                                           f"{received.count(XON)} XON to the host")
        assert b"zq" in received, f"typed keys did not reach the host: {received[-200:]!r}"
        how = "the built-in modem" if through_modem else "a tcp: line"
        checks.append(f"2 MB flood on {how} in {took:.1f} s: no XON/XOFF sent, typed keys arrived, "
                      "the last lines on the screen")
    finally:
        tmux.close()
        host.close()


def run_pty(program, checks):
    data, last = flood()
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    try:
        tmux.start(program, env=dict(ENV, QUENDIX_COM1=pty.a))
        tmux.wait_text("Proceed", timeout=20)
        time.sleep(0.3)
        pty.drain()
        sent_back = bytearray()
        written = 0
        deadline = time.time() + FLOOD_TIMEOUT
        while written < len(data) and time.time() < deadline:
            r, w, _ = select.select([pty.fd], [pty.fd], [], 0.05)
            if r:
                sent_back += pty.drain()
            if w:
                try:
                    written += os.write(pty.fd, data[written:written + 4096])
                except BlockingIOError:
                    pass
        assert written == len(data), f"only {written} of {len(data)} bytes were taken"
        tmux.wait_text(MARKER, timeout=FLOOD_TIMEOUT)
        time.sleep(0.5)
        sent_back += pty.drain()
        check_last_lines(tmux.screen(), last)
        xoffs = sent_back.count(bytes([XOFF]))
        xons = sent_back.count(bytes([XON]))
        assert xoffs > 0 and xons > 0, f"no XOFF/XON on a serial line ({xoffs} XOFF, {xons} XON)"
        flow = [b for b in sent_back if b in (XON, XOFF)]
        assert flow[-1] == XON, "the last XOFF was not followed by XON"
        checks.append(f"2 MB flood on a pty: {xoffs} XOFF and {xons} XON sent, the last lines on the screen")
    finally:
        tmux.close()
        pty.close()


def run_paced_modem(program, checks):
    host = FloodHost(b"")
    tmux = Tmux()
    try:
        with open(os.path.join(tmux.dir, "F.TXT"), "wb") as f:
            f.write(b"".join(b"%04d paced line of text\r\n" % n for n in range(200)))
        tmux.start(program, env=dict(ENV, QUENDIX_MODEM_PACE="1"))
        tmux.wait_text("Proceed", timeout=20)
        tmux.send_text(f"ATDT127.0.0.1:{host.port}")
        tmux.send("Enter")
        tmux.wait_text("CONNECT", timeout=20)
        time.sleep(0.5)
        host.received.clear()
        tmux.send("M-t")
        tmux.wait_text("specification:")
        tmux.send_text("f.txt")
        tmux.send("Enter")
        deadline = time.time() + 30
        while len(host.received) < 30 and time.time() < deadline:
            time.sleep(0.01)
        at_xoff = len(host.received)
        assert at_xoff >= 30, f"only {at_xoff} bytes came through the paced modem"
        host.conn.send(bytes([XOFF]))
        time.sleep(2)
        after = len(host.received) - at_xoff
        assert after <= 24, f"{after} bytes arrived within 2 s after XOFF at 300 baud"
        assert "END OF FILE" not in tmux.screen(), "the end of the file was announced while it was held"
        host.conn.send(bytes([XON]))
        time.sleep(0.3)
        tmux.send("M-t")
        tmux.wait_text("TERMINATED", timeout=10)
        checks.append(f"paced modem at 300 baud: {after} bytes within 2 s after XOFF, no end announced")
    finally:
        tmux.close()
        host.close()


def run(program, checks):
    for name in ("QUENDIX_COM1", "QUENDIX_COM2", "QUENDIX_MODEM_LISTEN", "QUENDIX_MODEM_PACE"):
        os.environ.pop(name, None)
    run_paced_modem(program, checks)
    run_network(program, checks, through_modem=False)
    run_network(program, checks, through_modem=True)
    run_pty(program, checks)


if __name__ == "__main__":
    run_checks(run)
