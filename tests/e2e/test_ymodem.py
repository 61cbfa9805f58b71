#!/usr/bin/env python3
"""YMODEM, XMODEM-CRC and XMODEM-1K from the extras menu against lrzsz, on a
socat pty pair.

1. F12 5 (YMODEM receive): `sb -k` sends a batch of two files (48 KB and
   40 KB of random bytes); both arrive byte for byte (the length in block 0
   trims the padding) and each has its "complete" progress line.
2. F12 6 (YMODEM send) with the wild card "SEND?.BIN": `rb` receives both
   files byte for byte.
3. F12 7 (XMODEM-CRC receive) from `sx -k` (1K blocks with CRC): the file
   is what was sent followed only by the sender's ^Z padding.
4. F12 8 (XMODEM-1K send) to `rx -c`: rx's file is the original followed
   only by ^Z padding.

Skipped (exit 77) when socat, tmux or lrzsz is missing.
Usage: test_ymodem.py path/to/quendix [path/to/quenmin]
"""
import os
import random
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux  # noqa: E402

SKIP = 77
SUB = 0x1A


def find_file(directory, name):
    for entry in os.listdir(directory):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def read(directory, name):
    path = find_file(directory, name)
    assert path, f"no {name} in {sorted(os.listdir(directory))}"
    with open(path, "rb") as f:
        return f.read()


class Session:
    """The program in tmux on one end of a pty pair; the peer in its own directory."""

    def __init__(self, program, files):
        self.tmux = Tmux()
        self.work = os.path.join(self.tmux.dir, "work")
        self.remote = os.path.join(self.tmux.dir, "remote")
        os.makedirs(self.work)
        os.makedirs(self.remote)
        for name, data in files.items():
            with open(os.path.join(self.work, name), "wb") as f:
                f.write(data)
        self.pty = PtyPair(self.tmux.dir)
        self.tmux.start(program, env={"QUENDIX_COM1": self.pty.a, "QUENDIX_SOUND": "off"}, cwd=self.work)
        self.tmux.wait_text("Proceed", timeout=20)
        self.pty.drain()
        self.other = None

    def peer(self, command, files=None):
        for name, data in (files or {}).items():
            with open(os.path.join(self.remote, name), "wb") as f:
                f.write(data)
        self.log = open(os.path.join(self.remote, "peer.log"), "wb")
        with open(self.pty.b, "r+b", buffering=0) as tty:
            self.other = subprocess.Popen(command, stdin=tty, stdout=tty, stderr=self.log, cwd=self.remote)

    def extra(self, entry, answer=None):
        self.tmux.send("F12")
        self.tmux.wait_text("===EXTRAS===", timeout=10)
        self.tmux.send_text(entry)
        if answer is not None:
            self.tmux.wait_text("specification:", timeout=10)
            self.tmux.send_text(answer)
            self.tmux.send("Enter")

    def finish(self, timeout=120):
        """Waits for the peer and the program's end of the transfer; returns the screen."""
        code = self.other.wait(timeout=timeout)
        self.log.close()
        assert code == 0, f"{self.other.args[0]} exit {code}: {open(self.log.name, 'rb').read()[-300:]!r}"
        return self.tmux.wait_for(lambda screen: screen.count("===Proceed") >= 2, timeout=30,
                                  what="the transfer's end")

    def close(self):
        if self.other and self.other.poll() is None:
            self.other.terminate()
            self.other.wait()
        self.pty.close()
        self.tmux.close()


def padded_only(got, data, what):
    assert got[:len(data)] == data, f"{what}: {len(got)} bytes, the first {len(data)} differ from what was sent"
    assert all(b == SUB for b in got[len(data):]), f"{what}: more than ^Z padding after the data"


def ymodem_receive(program, rng):
    a, b = rng.randbytes(48 * 1024), rng.randbytes(40 * 1024 + 77)
    s = Session(program, {})
    try:
        s.peer(["sb", "-k", "ONE.BIN", "TWO.BIN"], {"ONE.BIN": a, "TWO.BIN": b})
        s.extra("5")
        screen = s.finish()
        assert read(s.work, "ONE.BIN") == a, "ONE.BIN differs"
        assert read(s.work, "TWO.BIN") == b, "TWO.BIN differs"
        for name, size in (("ONE.BIN", len(a)), ("TWO.BIN", len(b))):
            assert f"YMODEM receive {name}  {size} bytes" in screen and "complete" in screen, screen
        print("YMODEM receive of a batch of two from sb -k: ok")
    finally:
        s.close()


def ymodem_send(program, rng):
    a, b = rng.randbytes(64 * 1024), rng.randbytes(33 * 1024 + 5)
    s = Session(program, {"SEND1.BIN": a, "SEND2.BIN": b, "OTHER.TXT": b"not sent"})
    try:
        s.peer(["rb"])
        s.extra("6", "send?.bin")
        screen = s.finish()
        assert read(s.remote, "SEND1.BIN") == a, "SEND1.BIN differs"
        assert read(s.remote, "SEND2.BIN") == b, "SEND2.BIN differs"
        assert find_file(s.remote, "OTHER.TXT") is None, "a file the wild card does not match went"
        assert screen.count(" complete") >= 2, screen
        print("YMODEM send of SEND?.BIN to rb: ok")
    finally:
        s.close()


def xmodem_crc_receive(program, rng):
    data = rng.randbytes(50 * 1024 + 300)
    s = Session(program, {})
    try:
        s.peer(["sx", "-k", "DATA.BIN"], {"DATA.BIN": data})
        s.extra("7", "got.bin")
        s.finish()
        padded_only(read(s.work, "GOT.BIN"), data, "GOT.BIN")
        print("XMODEM-CRC receive from sx -k: ok")
    finally:
        s.close()


def xmodem_1k_send(program, rng):
    data = rng.randbytes(60 * 1024 + 1000)
    s = Session(program, {"UP.BIN": data})
    try:
        s.peer(["rx", "-c", "UP.BIN"])
        s.extra("8", "up.bin")
        screen = s.finish()
        padded_only(read(s.remote, "UP.BIN"), data, "rx's UP.BIN")
        assert "XMODEM-1K send UP.BIN" in screen, screen
        print("XMODEM-1K send to rx -c: ok")
    finally:
        s.close()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    for command in ("socat", "sb", "rb", "sx", "rx", "tmux"):
        if not shutil.which(command):
            print(f"SKIP: {command} is not installed")
            return SKIP
    program = os.path.abspath(sys.argv[1])
    rng = random.Random(2718)
    for case in (ymodem_receive, ymodem_send, xmodem_crc_receive, xmodem_1k_send):
        start = time.monotonic()
        case(program, rng)
        print(f"  ({time.monotonic() - start:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
