#!/usr/bin/env python3
"""ZMODEM that starts itself, against lrzsz on a socat pty pair.

1. Download: `sz` on the far end sends 64 KB of random bytes; the program
   sees its start header at the terminal, receives the file into its work
   directory without a question, shows "ZMODEM receive remote.bin  65536
   bytes ... complete" and "===Proceed ...", and the file is byte for byte
   what was sent.  sz ends with status 0.
2. Upload: `rz` on the far end announces itself; the program says the remote
   is ready and asks "   specification:"; the answer "SEND.BIN" sends the
   file, rz ends with status 0 and its file is byte for byte the original.
3. Upload refused: Esc at the question sends the cancel, so rz ends at once
   (with a failure status) instead of waiting for its own time-outs.

Skipped (exit 77) when socat, tmux or lrzsz is missing.
Usage: test_zmodem.py path/to/quendix [path/to/quenmin]
"""
import os
import random
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux  # noqa: E402

SIZE = 64 * 1024
SKIP = 77


class Session:
    """The program in tmux on one end of a pty pair; the peer works in its own directory."""

    def __init__(self, program, data):
        self.tmux = Tmux()
        self.work = os.path.join(self.tmux.dir, "work")
        self.far = os.path.join(self.tmux.dir, "far")
        os.makedirs(self.work)
        os.makedirs(self.far)
        self.pty = PtyPair(self.tmux.dir)
        with open(os.path.join(self.work, "SEND.BIN"), "wb") as f:
            f.write(data)
        with open(os.path.join(self.far, "remote.bin"), "wb") as f:
            f.write(data)
        self.tmux.start(program, env={"QUENDIX_COM1": self.pty.a, "QUENDIX_SOUND": "off"}, cwd=self.work)
        self.tmux.wait_text("Proceed", timeout=20)
        self.pty.drain()
        self.log = None

    def peer(self, command):
        self.log = open(os.path.join(self.far, "peer.log"), "wb")
        with open(self.pty.b, "r+b", buffering=0) as tty:
            return subprocess.Popen(command, stdin=tty, stdout=tty, stderr=self.log, cwd=self.far)

    def close(self, other):
        if other and other.poll() is None:
            other.terminate()
            other.wait()
        if self.log:
            self.log.close()
        self.pty.close()
        self.tmux.close()


def download(program, data):
    s = Session(program, data)
    other = None
    try:
        started = time.monotonic()
        other = s.peer(["sz", "remote.bin"])
        screen = s.tmux.wait_text("complete", timeout=60)
        assert "ZMODEM receive remote.bin  65536 bytes" in screen, screen
        assert other.wait(timeout=30) == 0, f"sz exit {other.returncode}"
        s.tmux.wait_text("Proceed", timeout=10)
        took = time.monotonic() - started
        got = open(os.path.join(s.work, "remote.bin"), "rb").read()
        assert got == data, f"remote.bin: {len(got)} bytes, not the {len(data)} sent"
        print(f"download from sz: ok ({took:.1f} s)")
    finally:
        s.close(other)


def upload(program, data):
    s = Session(program, data)
    other = None
    try:
        other = s.peer(["rz"])
        s.tmux.wait_text("the remote is ready to receive", timeout=20)
        s.tmux.wait_text("specification:", timeout=10)
        s.tmux.send_text("SEND.BIN")
        s.tmux.send("Enter")
        assert other.wait(timeout=60) == 0, f"rz exit {other.returncode}"
        screen = s.tmux.wait_text("complete", timeout=20)
        assert "ZMODEM send SEND.BIN  65536 bytes" in screen, screen
        got = open(os.path.join(s.far, "SEND.BIN"), "rb").read()
        assert got == data, f"rz's SEND.BIN: {len(got)} bytes, not the {len(data)} sent"
        print("upload to rz: ok")
    finally:
        s.close(other)


def upload_refused(program, data):
    s = Session(program, data)
    other = None
    try:
        other = s.peer(["rz"])
        s.tmux.wait_text("specification:", timeout=20)
        s.tmux.send("Escape")
        code = other.wait(timeout=10)  # rz's own time-outs would take far longer
        assert code != 0, "rz ended as if it had received something"
        s.tmux.wait_text("Proceed", timeout=10)
        print("upload refused with Esc: ok, rz ended")
    finally:
        s.close(other)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    for command in ("socat", "sz", "rz", "tmux"):
        if not shutil.which(command):
            print(f"SKIP: {command} is not installed")
            return SKIP
    program = os.path.abspath(sys.argv[1])
    data = random.Random(2718).randbytes(SIZE)
    download(program, data)
    upload(program, data)
    upload_refused(program, data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
