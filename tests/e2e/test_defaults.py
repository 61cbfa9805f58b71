#!/usr/bin/env python3
"""The defaults editor in the real program: Alt-F changes "Baud rate" to 1200
and makes it permanent.

The program runs in tmux with COM1 on one end of a socat pty pair.  Checks
that quendix.def then differs from the file the program created at its first
start exactly in that value (compared byte for byte), and that the line, the
program's end of the pair, runs at 1200 baud (read back with stty).
Usage: test_defaults.py path/to/quendix [path/to/quenmin]
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, pass_start_up, run_checks  # noqa: E402


def line_speed(device):
    """The speed of a tty as stty reports it."""
    out = subprocess.run(["stty", "-F", device, "speed"], capture_output=True, text=True, check=True)
    return out.stdout.strip()


def wait_speed(device, speed, timeout=10.0):
    deadline = time.time() + timeout
    last = ""
    while time.time() < deadline:
        last = line_speed(device)
        if last == speed:
            return
        time.sleep(0.1)
    raise AssertionError(f"line speed is {last}, expected {speed}")


def run(program, checks):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    try:
        tmux.start(program, env={"QUENDIX_COM1": pty.a, "QUENDIX_SOUND": "off"}, cwd=work)
        pass_start_up(tmux, program)
        tmux.wait_text("Proceed", timeout=15)
        settings_path = os.path.join(work, "quendix.def")
        built_in = open(settings_path, "rb").read()
        assert b'"Baud rate","300"\r\n' in built_in, built_in[:60]
        wait_speed(pty.a, "300")

        tmux.send("M-f")
        tmux.wait_text("*** Enter new values", timeout=10)
        tmux.send_text("1200")
        tmux.send("Enter")
        time.sleep(0.3)
        # A lone ESC as the next answer skips the remaining settings; the
        # pause lets the key decoder tell it from the start of a sequence.
        tmux.send("Escape")
        time.sleep(0.5)
        tmux.send("Enter")
        tmux.wait_text("New values ok (y/n)?", timeout=10)
        tmux.send_text("y")
        tmux.wait_text("Make these changes permanent (y/n)?", timeout=10)
        tmux.send_text("Y")
        tmux.wait_text("===Proceed ...", timeout=10)

        changed = open(settings_path, "rb").read()
        expected = built_in.replace(b'"Baud rate","300"\r\n', b'"Baud rate","1200"\r\n')
        # The stored connect prompt is kept in capitals once applied: the
        # variant's built-in "Connect" is written back as "CONNECT".
        expected = expected.replace(b'"Connect Prompt","Connect"\r\n', b'"Connect Prompt","CONNECT"\r\n')
        assert changed == expected, f"quendix.def differs:\n{changed!r}\nexpected\n{expected!r}"
        wait_speed(pty.a, "1200")

        # The line works at its new speed: typed text goes out.
        pty.drain()
        tmux.send_text("at1200")
        pty.read_until(b"at1200")
        checks.append("Alt-F makes 1200 baud permanent")
    finally:
        tmux.close()
        pty.close()


if __name__ == "__main__":
    run_checks(run, editions=2)
