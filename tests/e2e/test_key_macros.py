#!/usr/bin/env python3
"""Key macros in the real program: the function-key file made on the first
start, revising F1 in the function-key directory to a string ending with the
carriage-return substitute and sending it, and setting Alt-3 with Shift-Tab
while the remote keeps sending text, then sending it with Alt-3.

The program runs in tmux at 80x25 with COM1 on one end of a socat pty pair;
the test plays the remote on the other end.  Only the full edition (the
first argument) is run.
Usage: test_key_macros.py path/to/quendix [path/to/quenmin]
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, run_checks, shell_quote  # noqa: E402


def key_records(path):
    """The key file as (header, [(text, length)] * 40)."""
    data = open(path, "rb").read()
    assert len(data) == 5248, f"quendix.key has {len(data)} bytes"
    records = [data[i:i + 128] for i in range(0, 5248, 128)]
    keys = []
    for rec in records[1:]:
        (length,) = struct.unpack("<h", rec[126:128])
        keys.append((rec[:126], length))
    return records[0], keys


def wait_for_file(path, predicate, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path) and predicate(path):
            return
        time.sleep(0.05)
    raise AssertionError(f"{path} did not reach the expected state")


def run(program, checks):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    key_file = os.path.join(work, "quendix.key")
    try:
        tmux.start(shell_quote(program), env={"QUENDIX_COM1": pty.a, "QUENDIX_SOUND": "off"}, cwd=work)
        tmux.wait_text("Proceed", timeout=15)
        pty.read_until(b"\r")

        header, keys = key_records(key_file)
        assert header == b"INITIALIII" + b" " * 118, header
        assert all(text == b" " * 126 and length == 0 for text, length in keys), "keys not empty"
        checks.append("the first start writes quendix.key: header and 40 empty records")

        tmux.send("M-k")
        tmux.wait_text("===FUNCTION KEY DIRECTORY===")
        tmux.send_text("r")
        tmux.wait_text("Press Func. key to revise:")
        tmux.send("F1")
        tmux.wait_text("New input string for Func-F 1:")
        tmux.send_text("HELLO}")
        tmux.send("Enter")
        tmux.wait_for(lambda s: " 1 = HELLO}" in s, what="HELLO} in the directory")
        tmux.send_text("x")
        tmux.wait_text("===Proceed ...")
        wait_for_file(key_file, lambda p: key_records(p)[1][0][1] == 6)
        header, keys = key_records(key_file)
        assert header.startswith(b"INITIALIII"), header
        assert keys[0] == (b"HELLO\r" + b" " * 120, 6), keys[0]
        assert all(length == 0 for _, length in keys[1:]), "other keys changed"
        checks.append("revising F1 writes HELLO + CR with length 6 into its record")

        assert pty.drain() == b"", "the directory sent something"
        tmux.send("F1")
        got = pty.read_until(b"\r")
        assert got == b"HELLO\r", got
        checks.append("F1 sends HELLO and its carriage return")

        tmux.send("BTab")
        tmux.wait_text("set Alt-(1-0):")
        pty.write(b"peer text while waiting\r\n")
        tmux.wait_text("peer text while waiting")
        tmux.send_text("3")
        tmux.wait_text(" Alt- 3 ")
        tmux.send_text("AB")
        pty.write(b"peer text while typing\r\n")
        tmux.wait_text("peer text while typing")
        tmux.send_text("C")
        tmux.wait_for(lambda s: "ABC" in s.splitlines()[-1], what="ABC on row 25")
        tmux.send("Enter")
        tmux.wait_for(lambda s: s.splitlines()[-1].startswith("1       2       3ABC"), what="the Alt-key strip")
        assert pty.drain() == b"", "typed keys of the editor went to the line"
        checks.append("Shift-Tab 3 sets Alt-3 while received text keeps appearing")

        tmux.send("M-3")
        got = pty.read_until(b"ABC")
        assert got == b"ABC", got
        checks.append("Alt-3 sends its string")

        tmux.send("M-x")
        tmux.wait_text("Do you want to do this (y/n)?")
        tmux.send_text("y")
    finally:
        tmux.close()
        pty.close()


if __name__ == "__main__":
    run_checks(run)
