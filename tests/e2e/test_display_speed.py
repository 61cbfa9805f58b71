#!/usr/bin/env python3
"""The display speed in the real program: ANSI art at a modem's pace.

1. quendix --display-speed 2400 dials a local TCP host through the built-in
   modem (ATDT); the host sends an ANSI file of 1200 bytes at once, and the
   time from sending it to its last character on the tmux screen is
   1200 * 10 / 2400 = 5 s within 5%.
2. Without the option, a file that begins with CTerm's ESC [ 0 ; 4 * r
   (2400 bps) takes its computed time the same way.
3. A serial line (a socat pty pair) at --display-speed 9600: 3000 bytes
   written at once fill the receive buffer; the program sends XOFF, then
   XON once half of it is free, and the file takes its computed time.
4. A display speed that is not one of the speeds is refused with a plain
   message and exit status 2, the screen untouched.

Usage: test_display_speed.py path/to/quendix
"""
import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, run_checks  # noqa: E402

ENV = {"QUENDIX_SOUND": "off"}
MARKER = "END-OF-ART"


def ansi_file(size, lead=b""):
    """Coloured lines of ANSI art, `size` bytes in all, ending with the marker."""
    out = bytearray(lead)
    n = 0
    tail = b"\x1b[0m" + MARKER.encode()
    while True:
        line = b"\x1b[1;3%dm%02d " % (n % 7 + 1, n) + bytes([0xDB, 0xB2, 0xB1, 0xB0]) * 8 + b"\r\n"
        if len(out) + len(line) + len(tail) > size:
            break
        out += line
        n += 1
    out += b" " * (size - len(out) - len(tail)) + tail
    assert len(out) == size
    return bytes(out)


class Host:
    """Accepts one connection and sends `data` when `go` is set."""

    def __init__(self, data):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.data = data
        self.go = threading.Event()
        self.sent_at = None
        self.conn = None
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        self.listener.settimeout(30)
        try:
            self.conn, _ = self.listener.accept()
        except OSError:
            return
        if self.go.wait(30):
            self.sent_at = time.time()
            self.conn.sendall(self.data)

    def close(self):
        self.listener.close()
        if self.conn:
            self.conn.close()


def shown_time(program, data, args, bps):
    """Seconds from the host sending `data` to its last character on the
    screen, and the computed time at `bps`."""
    host = Host(data)
    tmux = Tmux()
    try:
        tmux.start(program + args, env=dict(ENV))
        tmux.wait_text("Proceed", timeout=20)
        tmux.send_text(f"ATDT127.0.0.1:{host.port}")
        tmux.send("Enter")
        tmux.wait_text("CONNECT", timeout=20)
        time.sleep(0.5)
        host.go.set()
        computed = len(data) * 10 / bps
        tmux.wait_text(MARKER, timeout=computed * 2 + 10)
        shown = time.time()
        assert host.sent_at is not None
        return shown - host.sent_at, computed
    finally:
        tmux.close()
        host.close()


def serial_run(program, checks):
    """Check 3: the pty pair, XOFF and XON, the computed time."""
    data = ansi_file(3000)
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    try:
        tmux.start(program + " --display-speed 9600", env=dict(ENV, QUENDIX_COM1=pty.a))
        tmux.wait_text("Proceed", timeout=20)
        time.sleep(0.5)
        pty.drain()
        sent_at = time.time()
        pty.write(data)
        computed = len(data) * 10 / 9600
        tmux.wait_text(MARKER, timeout=computed * 2 + 10)
        took = time.time() - sent_at
        flow = bytes(b for b in pty.drain() if b in (0x11, 0x13))
        assert flow.startswith(b"\x13") and flow.endswith(b"\x11"), flow
        assert flow == b"\x13\x11" * (len(flow) // 2), flow
        assert abs(took - computed) <= computed * 0.05, f"took {took:.2f} s, computed {computed:.2f} s"
        checks.append(f"serial line: {len(flow) // 2} XOFF/XON pairs, 3000 bytes at 9600 shown in {took:.2f} s "
                      f"(computed {computed:.2f} s)")
    finally:
        tmux.close()
        pty.close()


def run(program, checks):
    data = ansi_file(1200)
    took, computed = shown_time(program, data, " --display-speed 2400", 2400)
    assert abs(took - computed) <= computed * 0.05, f"took {took:.2f} s, computed {computed:.2f} s"
    checks.append(f"1200 bytes at --display-speed 2400 shown in {took:.2f} s (computed {computed:.2f} s)")

    data = ansi_file(720, lead=b"\x1b[0;4*r")
    took, computed = shown_time(program, data, "", 2400)
    assert abs(took - computed) <= computed * 0.05, f"took {took:.2f} s, computed {computed:.2f} s"
    checks.append(f"720 bytes after ESC[0;4*r shown in {took:.2f} s (computed {computed:.2f} s)")

    serial_run(program, checks)

    r = subprocess.run([program, "--display-speed", "2401"], capture_output=True, text=True, timeout=10)
    assert r.returncode == 2, r
    assert "--display-speed: '2401': not off or a speed of" in r.stderr, r.stderr
    checks.append("a display speed that is not one of the speeds is refused")


if __name__ == "__main__":
    run_checks(run)
