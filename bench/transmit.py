#!/usr/bin/env python3
"""Transmit throughput: a 5 MB file sent with Alt-T by the real program in
tmux over a socat pty pair, plain text and binary ("=B"), timed until the
last byte reaches the peer; beside it `cat file > pty` over the same kind of
pair, the limit of the pair itself.

Usage: bench/transmit.py path/to/quendix [megabytes]
Prints MB/s of each mode and its ratio to the limit (target: 50% or more).
Each figure is the best of three runs, taken in turn, so a busy machine
disturbs the ratio less.
"""
import os
import select
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from tmuxlib import PtyPair, Tmux  # noqa: E402


def payload(megabytes, binary):
    size = int(megabytes * 1_000_000)
    if binary:
        return bytes((i * 131 + 7) & 0xFF for i in range(size)).replace(b"\x13", b"\x14").replace(b"\x11", b"\x12")
    out = bytearray()
    n = 0
    while len(out) < size:
        out += b"%08d The quick brown fox jumps over the lazy dog; pack my box.\r\n" % n
        n += 1
    return bytes(out[:size])


def read_count(pty, size, timeout=600):
    """Reads until `size` bytes arrived; the time of the last one.  The peer
    waits in poll() for the next bytes and reads them as soon as they are
    there: a peer that slept between empty reads set the pace of cat and of
    the program alike (a pty hands over about 4 KB per read), so the two
    figures measured the peer rather than the senders."""
    got = 0
    deadline = time.time() + timeout
    waiter = select.poll()
    waiter.register(pty.fd, select.POLLIN)
    while got < size and time.time() < deadline:
        try:
            got += len(os.read(pty.fd, 1 << 16))
        except BlockingIOError:
            waiter.poll(100)
    return got, time.time()


def measure_program(program, data, option):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    try:
        with open(os.path.join(work, "F.BIN"), "wb") as f:
            f.write(data)
        tmux.start(program, env={"QUENDIX_COM1": pty.a, "QUENDIX_SOUND": "off"}, cwd=work)
        tmux.wait_text("Proceed", timeout=15)
        time.sleep(0.5)
        pty.drain()
        tmux.send("M-t")
        tmux.wait_text("specification:")
        tmux.send_text("f.bin" + option)
        start = time.time()
        tmux.send("Enter")
        got, end = read_count(pty, len(data))
        assert got == len(data), f"peer got {got} of {len(data)} bytes"
        return end - start
    finally:
        tmux.close()
        pty.close()


def measure_cat(data):
    d = Tmux().dir
    pty = PtyPair(d)
    try:
        path = os.path.join(d, "f.bin")
        with open(path, "wb") as f:
            f.write(data)
        result = {}

        def reader():
            result["got"], result["end"] = read_count(pty, len(data))

        r = threading.Thread(target=reader)
        r.start()
        start = time.time()
        subprocess.run(f"cat {path} > {pty.a}", shell=True, check=True)
        r.join()
        return result["end"] - start
    finally:
        pty.close()


def main():
    program = os.path.abspath(sys.argv[1])
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    for label, option, binary in (("plain", "", False), ("binary", "=B", True)):
        data = payload(megabytes, binary)
        limit = took = float("inf")
        for _ in range(3):
            limit = min(limit, measure_cat(data))
            took = min(took, measure_program(program, data, option))
        mb = len(data) / 1e6
        print(f"{label}: quendix {mb / took:.1f} MB/s, cat {mb / limit:.1f} MB/s, "
              f"ratio {limit / took * 100:.0f}% of the limit")


if __name__ == "__main__":
    main()
