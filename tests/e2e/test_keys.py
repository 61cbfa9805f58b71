#!/usr/bin/env python3
"""Command keys in the real program: Home shows the command summary, Alt-E
switches echo on, Ctrl-Home enters split-screen mode where a line holding
the carriage-return substitute goes out in two pieces, and Alt-X then Y
leaves the program with the host terminal restored.

The program runs in tmux at 80x25 with COM1 on one end of a socat pty pair;
the test plays the remote on the other end.  The variant edition has no
split screen, so only the full edition (the first argument) is run.
Usage: test_keys.py path/to/quendix [path/to/quenmin]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, assert_terminal_restored, nothing_more, run_checks, shell_quote  # noqa: E402


def run(program, checks):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    stty_file = os.path.join(work, "stty.txt")
    try:
        command = f"{shell_quote(program)}; stty -a > {shell_quote(stty_file)}"
        tmux.start(command, env={"QUENDIX_COM1": pty.a, "QUENDIX_SOUND": "off"}, cwd=work)
        tmux.wait_text("Proceed", timeout=15)
        pty.read_until(b"\r")

        tmux.send("Home")
        screen = tmux.wait_text("COMMAND SUMMARY")
        assert "Alt-H  Hang up (Disconnect)" in screen, screen
        assert "Ctrl-End = Send Sustained Break Signal" in screen, screen
        checks.append("Home shows the command summary")

        tmux.send("M-e")
        tmux.wait_text("===ECHO ON===")
        tmux.send_text("abc")
        assert pty.read_until(b"abc").endswith(b"abc")
        tmux.wait_text("abc")
        checks.append("Alt-E switches echo on")

        tmux.send("C-Home")
        tmux.wait_text("===Split Screen Operation On")
        tmux.send_text("HELLO}THERE")
        tmux.wait_for(lambda s: s.splitlines()[-1].startswith("HELLO}THERE"), what="the input line on row 25")
        assert nothing_more(pty) == b"", "split screen sent keys before Enter"
        tmux.send("Enter")
        first = pty.read_until(b"\r")
        assert first == b"HELLO\r", first
        tmux.wait_for(lambda s: s.splitlines()[-1].rstrip() == "THERE", what="THERE left on row 25")
        assert nothing_more(pty) == b"", "the rest went out before the second Enter"
        tmux.send("Enter")
        second = pty.read_until(b"\r")
        assert second == b"THERE\r", second
        checks.append("Ctrl-Home split screen sends HELLO and THERE in two pieces")

        tmux.send("M-x")
        tmux.wait_text("Do you want to do this (y/n)?")
        tmux.send_text("y")
        # "ATZ" on the way out is checked by the scenario tests: on a pty the
        # bytes written just before the port closes can be flushed away.
        assert_terminal_restored(tmux, stty_file)
        checks.append("Alt-X then Y exits with the terminal restored")
    finally:
        tmux.close()
        pty.close()


if __name__ == "__main__":
    run_checks(run)
