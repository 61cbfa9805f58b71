#!/usr/bin/env python3
"""The file commands of the real program over a socat pty pair.

1. A 1 MB text file transmitted with Alt-T arrives at the peer exactly: every
   byte of the file up to the Ctrl-Z in its last record, LFs included.
2. 1 MB sent by the peer during a capture (Alt-R) is in the capture file byte
   for byte, with one Ctrl-Z after it.
3. A screendump (Alt-S) of a known screen is 27 lines: rows 1-24 as shown,
   a line of "-", the title with date and time, a line of "=".
4. SIGTERM during a capture leaves the file with what arrived and one Ctrl-Z.
Usage: test_files.py path/to/quendix [path/to/quenmin]
"""
import os
import re
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux  # noqa: E402

MB = 1 << 20


def text_file(size):
    """Numbered CR LF lines of printable text, cut to `size` bytes."""
    out = bytearray()
    n = 0
    while len(out) < size:
        out += b"line %07d the quick brown fox jumps over the lazy dog\r\n" % n
        n += 1
    return bytes(out[:size])


def write_all(pty, data):
    """Writes through a non-blocking descriptor, waiting when the pty is full."""
    view = memoryview(data)
    while view:
        try:
            n = os.write(pty.fd, view[:4096])
            view = view[n:]
        except BlockingIOError:
            time.sleep(0.001)


def read_exactly(pty, size, timeout):
    buf = bytearray()
    deadline = time.time() + timeout
    while len(buf) < size and time.time() < deadline:
        try:
            buf += os.read(pty.fd, 65536)
        except BlockingIOError:
            time.sleep(0.002)
    return bytes(buf)


def start(program):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    tmux.start(program, env={"QUENDIX_COM1": pty.a, "QUENDIX_SOUND": "off"}, cwd=work)
    tmux.wait_text("Proceed", timeout=15)
    assert pty.read_until(b"\r") == b"\r"
    return tmux, pty, work


def transmit_text(program):
    tmux, pty, work = start(program)
    try:
        data = text_file(MB)
        with open(os.path.join(work, "BIG.TXT"), "wb") as f:
            f.write(data + b"\x1atrailer after the end mark")
        tmux.send("M-t")
        tmux.wait_text("specification:")
        tmux.send_text("big.txt")
        tmux.send("Enter")
        got = read_exactly(pty, len(data), timeout=60)
        tmux.wait_text("===END OF FILE B:BIG.TXT===", timeout=30)
        time.sleep(0.2)
        got += pty.drain()
        assert got == data, f"peer got {len(got)} bytes, first difference at {first_diff(got, data)}"
    finally:
        tmux.close()
        pty.close()


def capture(program):
    tmux, pty, work = start(program)
    try:
        tmux.send("M-r")
        tmux.wait_text("specification:")
        tmux.send_text("cap.txt")
        tmux.send("Enter")
        tmux.wait_text("Receiving B:CAP.TXT")
        data = text_file(MB)
        writer = threading.Thread(target=write_all, args=(pty, data))
        writer.start()
        writer.join(timeout=60)
        assert not writer.is_alive(), "the program did not take the data"
        tmux.wait_text(data[-40:-2].decode(), timeout=60)
        tmux.send("M-r")
        tmux.wait_text("===RECEIPT OF FILE B:CAP.TXT TERMINATED===", timeout=15)
        with open(os.path.join(work, "CAP.TXT"), "rb") as f:
            saved = f.read()
        assert saved == data + b"\x1a", f"capture has {len(saved)} bytes, first difference at {first_diff(saved, data)}"
    finally:
        tmux.close()
        pty.close()


def screendump(program):
    tmux, pty, work = start(program)
    try:
        tmux.send("M-c")
        pty.write(b"Known screen, row one\r\n\tTabbed row\r\nLast row")
        tmux.wait_text("Last row")
        screen = tmux.screen().split("\n")
        tmux.send("M-s")
        tmux.wait_text("Appending to B:SCRNDUMP.QDX")
        path = os.path.join(work, "SCRNDUMP.QDX")
        deadline = time.time() + 10
        while time.time() < deadline and not (os.path.exists(path) and open(path, "rb").read().endswith(b"\x1a")):
            time.sleep(0.05)
        dump = open(path, "rb").read()
        assert dump.endswith(b"===\r\n\x1a") and dump.count(b"\x1a") == 1, dump[-20:]
        lines = dump[:-1].split(b"\r\n")
        assert lines[-1] == b"" and len(lines) == 28, len(lines)
        for r in range(24):
            expected = screen[r][:79].ljust(79).encode()
            assert lines[r] == expected, f"row {r + 1}: {lines[r]!r} != {expected!r}"
        assert lines[24] == b"-" * 79
        assert re.fullmatch(rb"\*\*\* QUENDIX III SCREENDUMP - \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d \*\*\*", lines[25]), lines[25]
        assert lines[26] == b"=" * 79
    finally:
        tmux.close()
        pty.close()


def capture_sigterm(program):
    tmux, pty, work = start(program)
    try:
        tmux.send("M-r")
        tmux.wait_text("specification:")
        tmux.send_text("term.txt")
        tmux.send("Enter")
        tmux.wait_text("Receiving B:TERM.TXT")
        pty.write(b"arrived before the signal\r\n")
        tmux.wait_text("arrived before the signal")
        shell = tmux.pane_pid()
        pid = int(subprocess.run(["pgrep", "-P", str(shell)], capture_output=True, text=True).stdout.split()[0])
        os.kill(pid, signal.SIGTERM)
        path = os.path.join(work, "TERM.TXT")
        expected = b"arrived before the signal\r\n\x1a"
        deadline = time.time() + 10
        while time.time() < deadline and open(path, "rb").read() != expected:
            time.sleep(0.05)
        saved = open(path, "rb").read()
        assert saved == expected, saved
    finally:
        tmux.close()
        pty.close()


def first_diff(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def main():
    failures = 0
    program = os.path.abspath(sys.argv[1])
    name = os.path.basename(program)
    checks = (transmit_text, capture, screendump, capture_sigterm)
    for check in checks:
        try:
            started = time.time()
            check(program)
            print(f"ok: {name} {check.__name__} ({time.time() - started:.1f} s)")
        except AssertionError as e:
            failures += 1
            print(f"FAIL: {name} {check.__name__}: {e}")
    print(f"{len(checks) - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
