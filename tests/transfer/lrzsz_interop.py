#!/usr/bin/env python3
"""XMODEM against lrzsz on a socat pty pair, both ways, 1 MiB of random bytes.

Usage: lrzsz_interop.py PATH/TO/xmodem_pty

`sx -X` sends into the program's receive loop, and the program's transmit
loop sends into `rx -X`; the files must come out byte for byte.  The program's
side runs through the real platform (xmodem_pty, no terminal).  rx loses its
last ACK as it exits: the upload must end within a few seconds of rx and send
nothing more on the line (the time and the bytes are printed).  Exits 77
(skipped) when socat or lrzsz is missing.  XMODEM_INTEROP_SIZE sets the size
in bytes.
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
# How long after rx the upload may end: the program waits 3 s for the end
# marker's answer (generous on a loaded machine).
END_AFTER_RX = 8.0


def drain(fd):
    """Everything waiting on a non-blocking descriptor."""
    out = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except (BlockingIOError, OSError):
            return out
        if not chunk:
            return out
        out += chunk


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
        # Held open but read only once lrzsz has ended: what arrives then was
        # sent after the peer had gone.
        watcher = os.open(peer, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        other_end = program_end = None
        after = b""
        try:
            while other_end is None or program_end is None:
                now = time.monotonic()
                if other_end is None and other.poll() is not None:
                    other_end = now
                    after += drain(watcher)
                if program_end is None and program.poll() is not None:
                    program_end = now
                if now - start > TIMEOUT:
                    raise RuntimeError(f"no end within {TIMEOUT} s")
                time.sleep(0.01)
            time.sleep(0.5)
            after += drain(watcher)
        finally:
            os.close(watcher)
        out, err_text = program.communicate(timeout=30)
        seconds = max(other_end, program_end) - start
        with open(log, "rb") as f:
            other_err = f.read().decode(errors="replace")
        return subprocess.CompletedProcess(program.args, program.returncode, out, err_text), \
            other.returncode, other_err, seconds, program_end - other_end, after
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
        program, code, err, seconds, _, _ = run_pair(tool, "receive", ["sx", "-X", "SEND.BIN"], directory,
                                                     "RECV.BIN")
        with open(os.path.join(directory, "RECV.BIN"), "rb") as f:
            got = f.read()
        ok = program.returncode == 0 and got == data
        print(f"sx -X -> program: {'ok' if ok else 'FAILED'} in {seconds:.2f} s; program: "
              f"{program.stdout.splitlines()[0] if program.stdout else program.stderr}; sx exit {code}")
        if not ok:
            print(program.stdout, program.stderr, err[-400:], f"received {len(got)} bytes", sep="\n")
            failures += 1

        # The program's transmit loop sends into rx -X.
        program, code, err, seconds, tail, after = run_pair(tool, "send", ["rx", "-X", "OUT.BIN"], directory,
                                                            "SEND.BIN")
        out = os.path.join(directory, "OUT.BIN")
        got = open(out, "rb").read() if os.path.exists(out) else b""
        ok = program.returncode == 0 and got == data and code == 0 and tail < END_AFTER_RX and after == b""
        print(f"program -> rx -X: {'ok' if ok else 'FAILED'} in {seconds:.2f} s; program: "
              f"{program.stdout.splitlines()[0] if program.stdout else program.stderr}; rx exit {code}; "
              f"the program ended {tail:.2f} s after rx; sent after rx ended: {after!r}")
        if not ok:
            print(program.stdout, program.stderr, err[-400:], f"rx wrote {len(got)} bytes", sep="\n")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
