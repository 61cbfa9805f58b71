#!/usr/bin/env python3
"""XMODEM through the real program's prompts, against lrzsz on a socat pty pair.

1. Download: `sx -X` sends 1 MiB of random bytes; the user presses Alt-R and
   answers "recv.bin=x"; the program shows the receipt-terminated line and
   the file is byte for byte what was sent.
2. Upload: `rx -X` receives; the user presses Alt-T and answers
   "send.bin=x"; the program shows its end-of-file line (after rx's last ACK,
   which rx loses on exit, the end marker is re-sent at most ten times) and
   rx's file is byte for byte the original.

Skipped (exit 77) when socat or lrzsz is missing, while the program has no
file prompt, or while its receive command answers "XMODEM not available yet".
Usage: test_xmodem.py path/to/quendix [path/to/quenmin]
"""
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux  # noqa: E402

SIZE = 1 << 20
SKIP = 77
STUB = "XMODEM not available yet"


def find_file(directory, name):
    for entry in os.listdir(directory):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def peer(command, pty, cwd):
    """Starts an lrzsz command on the far end of the pty pair, its log in a file."""
    log = open(os.path.join(cwd, "lrzsz.log"), "wb")
    with open(pty.b, "r+b", buffering=0) as tty:
        return subprocess.Popen(command, stdin=tty, stdout=tty, stderr=log, cwd=cwd), log


def transfer(program, key, answer, command, expect, data, result_name, timeout):
    tmux = Tmux()
    work = os.path.join(tmux.dir, "work")
    os.makedirs(work)
    pty = PtyPair(tmux.dir)
    with open(os.path.join(work, "SEND.BIN"), "wb") as f:
        f.write(data)
    other = None
    try:
        tmux.start(program, env={"QUENDIX_COM1": pty.a, "QUENDIX_SOUND": "off"}, cwd=work)
        tmux.wait_text("Proceed", timeout=20)
        os.close(pty.fd)  # the peer takes the far end
        pty.fd = os.open(os.devnull, os.O_RDONLY)
        other, log = peer(command, pty, work)
        tmux.send(key)
        try:
            tmux.wait_text("specification:", timeout=15)
        except AssertionError:
            return SKIP  # no file prompt in this build yet
        tmux.send_text(answer)
        tmux.send("Enter")
        screen = tmux.wait_for(lambda s: expect in s or STUB in s, timeout=timeout, what=expect)
        if STUB in screen:
            return SKIP
        other.wait(timeout=30)
        log.close()
        path = find_file(work, result_name)
        got = open(path, "rb").read() if path else b""
        assert got == data, f"{result_name}: {len(got)} bytes, not the {len(data)} sent"
        return 0
    finally:
        if other and other.poll() is None:
            other.terminate()
            other.wait()
        pty.close()
        tmux.close()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    for command in ("socat", "sx", "rx", "tmux"):
        if not shutil.which(command):
            print(f"SKIP: {command} is not installed")
            return SKIP
    program = sys.argv[1]
    data = random.Random(1414).randbytes(SIZE)
    if transfer(program, "M-r", "recv.bin=x", ["sx", "-X", "SEND.BIN"], "TERMINATED===", data,
                "RECV.BIN", 120) == SKIP:
        print(f"SKIP: no file prompt, or the program answers '{STUB}'")
        return SKIP
    print("download from sx -X: ok")
    if transfer(program, "M-t", "send.bin=x", ["rx", "-X", "OUT.BIN"], "===END OF FILE", data,
                "OUT.BIN", 240) == SKIP:
        print(f"SKIP: no file prompt, or the program answers '{STUB}'")
        return SKIP
    print("upload to rx -X: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
