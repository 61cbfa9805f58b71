#!/usr/bin/env python3
"""XMODEM against lrzsz on a socat pty pair, both ways, 1 MiB of random bytes.

Usage: lrzsz_interop.py PATH/TO/xmodem_pty

`sx -X` sends into the program's receive loop, and the program's transmit
loop sends into `rx -X`; the files must come out byte for byte.  The program's
side runs through the real platform (xmodem_pty, no terminal).  Exits 77
(skipped) when socat or lrzsz is missing.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

SIZE = int(os.environ.get("XMODEM_INTEROP_SIZE", 1 << 20))
TIMEOUT = 300


def pty_pair(directory):
    """Starts socat with two linked ptys; returns (process, our side, peer side)."""
    ours, peer = os.path.join(directory, "ours"), os.path.join(directory, "peer")
    for path in (ours, peer):
        if os.path.lexists(path):
            os.unlink(path)
    proc = subprocess.Popen(
        ["socat", f"pty,raw,echo=0,link={ours}", f"pty,raw,echo=0,link={peer}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not (os.path.exists(ours) and os.path.exists(peer)):
        if time.monotonic() > deadline or proc.poll() is not None:
            raise RuntimeError("socat did not make its ptys")
        time.sleep(0.01)
    return proc, ours, peer


def run_pair(tool, mode, lrzsz, directory, name):
    """Runs the program's loop (mode) against an lrzsz command on a fresh pty
    pair.  The program starts first: a sender flushes the line as it starts
    holding, so it must be listening before rx sends its first NAK."""
    socat, ours, peer = pty_pair(directory)
    program = other = None
    try:
        start = time.monotonic()
        program = subprocess.Popen([tool, mode, ours, directory, name], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        ready = program.stdout.readline()
        if ready.strip() != "ready":
            raise RuntimeError(f"xmodem_pty did not start: {ready}{program.stderr.read()}")
        # lrzsz writes progress for every block: into a file, never a pipe
        # nobody reads while the transfer runs.
        log = os.path.join(directory, "lrzsz.log")
        with open(peer, "r+b", buffering=0) as tty, open(log, "wb") as err:
            other = subprocess.Popen(lrzsz, stdin=tty, stdout=tty, stderr=err, cwd=directory)
        out, err_text = program.communicate(timeout=TIMEOUT)
        other.wait(timeout=TIMEOUT)
        seconds = time.monotonic() - start
        with open(log, "rb") as f:
            other_err = f.read().decode(errors="replace")
        return subprocess.CompletedProcess(program.args, program.returncode, out, err_text), \
            other.returncode, other_err, seconds
    finally:
        for proc in (program, other):
            if proc and proc.poll() is None:
                proc.kill()
                proc.wait()
        socat.terminate()
        socat.wait()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    for command in ("socat", "sx", "rx"):
        if not shutil.which(command):
            print(f"SKIP: {command} is not installed")
            return 77
    failures = 0
    with tempfile.TemporaryDirectory(prefix="quendix-xmodem-") as directory:
        data = random.Random(14).randbytes(SIZE)
        source = os.path.join(directory, "SEND.BIN")
        with open(source, "wb") as f:
            f.write(data)

        # sx -X sends into the program's receive loop.
        program, code, err, seconds = run_pair(tool, "receive", ["sx", "-X", "SEND.BIN"], directory, "RECV.BIN")
        with open(os.path.join(directory, "RECV.BIN"), "rb") as f:
            got = f.read()
        ok = program.returncode == 0 and got == data
        print(f"sx -X -> program: {'ok' if ok else 'FAILED'} in {seconds:.2f} s; program: "
              f"{program.stdout.splitlines()[0] if program.stdout else program.stderr}; sx exit {code}")
        if not ok:
            print(program.stdout, program.stderr, err[-400:], f"received {len(got)} bytes", sep="\n")
            failures += 1

        # The program's transmit loop sends into rx -X.
        program, code, err, seconds = run_pair(tool, "send", ["rx", "-X", "OUT.BIN"], directory, "SEND.BIN")
        out = os.path.join(directory, "OUT.BIN")
        got = open(out, "rb").read() if os.path.exists(out) else b""
        ok = program.returncode == 0 and got == data and code == 0
        print(f"program -> rx -X: {'ok' if ok else 'FAILED'} in {seconds:.2f} s; program: "
              f"{program.stdout.splitlines()[0] if program.stdout else program.stderr}; rx exit {code}")
        if not ok:
            print(program.stdout, program.stderr, err[-400:], f"rx wrote {len(got)} bytes", sep="\n")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
