#!/usr/bin/env python3
"""The real program as a new user runs it: an empty directory, COM1 on one
end of a socat pty pair, the test playing the remote on the other end.

Checks that quendix.def is created with the built-in settings, that the
modem initialisation goes out, that typed text goes out on the line and text
sent from the other end appears on the screen.
Usage: test_session.py path/to/quendix [path/to/quenmin]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, is_variant, pass_start_up, run_checks  # noqa: E402


def run(program, checks):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    try:
        tmux.start(program, env={"QUENDIX_COM1": pty.a, "QUENDIX_SOUND": "off"}, cwd=work)
        pass_start_up(tmux, program)
        tmux.wait_text("Proceed", timeout=15)
        # Start-up sends the (empty) modem initialisation and a carriage return
        # (the variant edition sends it without one).
        if not is_variant(program):
            assert pty.read_until(b"\r") == b"\r", "start-up did not send a lone CR"
        settings = open(os.path.join(work, "quendix.def"), "rb").read()
        assert len(settings) == 587, f"quendix.def is {len(settings)} bytes"
        assert settings.startswith(b'"INITIALIII"\r\n"Baud rate","300"\r\n') and settings.endswith(b"\x1a")

        tmux.send_text("hello")
        tmux.send("Enter")
        got = pty.read_until(b"hello\r")
        assert got.endswith(b"hello\r"), got

        pty.write(b"Greetings from the remote\r\nSecond line\r\n")
        screen = tmux.wait_text("Second line")
        assert "Greetings from the remote" in screen
        # Echo is off by default: the typed text was not shown locally.
        assert "hello" not in screen
        checks.append("session over a pty pair")
    finally:
        tmux.close()
        pty.close()


if __name__ == "__main__":
    run_checks(run, editions=2)
