#!/usr/bin/env python3
"""Terminal emulation in the real program: the remote draws a small coloured
screen with ANSI-style sequences (clear, cursor placement, colours) and the
host terminal shows the right characters in the right colours; then Alt-O
turns on IBM 3101 mode, ESC Y places received text, and the arrow keys reach
the remote as the 3101's codes.

The sequences are those of the classic reading, so the program is started
with QUENDIX_ANSI=classic (the ANSI-BBS screen is the default).
The program runs in tmux at 80x25 with COM1 on one end of a socat pty pair;
the test plays the remote on the other end.  The variant edition has
neither feature, so only the full edition (the first argument) is run.
Usage: test_emulation.py path/to/quendix [path/to/quenmin]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, run_checks  # noqa: E402

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def colour_of(number):
    """An SGR 256-colour index as the 16-colour SGR foreground number."""
    return 30 + number if number < 8 else 90 + number - 8


def cells(line):
    """The characters of a `capture-pane -e` line with their (foreground,
    background) SGR numbers; None is the terminal's default."""
    out = []
    fg = bg = None
    i = 0
    while i < len(line):
        m = SGR.match(line, i)
        if m:
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            j = 0
            while j < len(params):
                p = params[j]
                if p == 0:
                    fg = bg = None
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = p
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    bg = p
                elif p == 49:
                    bg = None
                elif p in (38, 48) and j + 2 < len(params) and params[j + 1] == 5:
                    c = colour_of(params[j + 2])
                    if p == 38:
                        fg = c
                    else:
                        bg = c + 10
                    j += 2
                j += 1
            i = m.end()
            continue
        if line[i] == "\x1b":  # another escape (hyperlinks, charsets): skip to its end
            m = re.compile(r"\x1b[^a-zA-Z]*[a-zA-Z]").match(line, i)
            i = m.end() if m else i + 1
            continue
        out.append((line[i], fg, bg))
        i += 1
    return out


def coloured_screen(tmux):
    return tmux.tmux("capture-pane", "-e", "-p", "-t", tmux.session).stdout.split("\n")


def text_at(rows, row, col, length):
    line = rows[row - 1] if row - 1 < len(rows) else []
    return "".join(c for c, _, _ in line[col - 1:col - 1 + length])


def colours_at(rows, row, col):
    _, fg, bg = rows[row - 1][col - 1]
    return fg, bg


def run(program, checks):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    try:
        tmux.start(program, env={"QUENDIX_COM1": pty.a, "QUENDIX_SOUND": "off", "QUENDIX_ANSI": "classic"},
                   cwd=work)
        tmux.wait_text("Proceed", timeout=15)
        pty.read_until(b"\r")

        pty.write(b"\x1b[2J"                       # clear, cursor home
                  b"\x1b[05;10f\x1b[01;31mRED"     # row 5, column 10: bright red
                  b"\x1b[0m\x1b[07;20f\x1b[32;44mGREEN"  # row 7, column 20: green on blue
                  b"\x1b[0m\x1b[01;01fTOP")        # back to the start-up colours
        tmux.wait_text("TOP")

        def drawn(_):
            rows = [cells(line) for line in coloured_screen(tmux)]
            return text_at(rows, 5, 10, 3) == "RED" and text_at(rows, 7, 20, 5) == "GREEN"

        tmux.wait_for(drawn, what="RED and GREEN in place")
        rows = [cells(line) for line in coloured_screen(tmux)]
        assert "Proceed" not in tmux.screen(), "the screen was not cleared"
        assert text_at(rows, 1, 1, 3) == "TOP", tmux.screen()
        assert colours_at(rows, 5, 10) == (91, 40) or colours_at(rows, 5, 10) == (91, None), \
            colours_at(rows, 5, 10)
        assert colours_at(rows, 7, 20)[0] == 32 and colours_at(rows, 7, 24) == (32, 44), \
            colours_at(rows, 7, 24)
        assert colours_at(rows, 1, 1)[0] in (37, None), colours_at(rows, 1, 1)
        checks.append("the remote's colours, cursor placement and clear reach the host terminal")

        tmux.send("M-o")
        tmux.wait_text("===I.B.M. 3101 Operation On")
        pty.write(b"\x1bY)=3101")  # row 10, column 30
        tmux.wait_for(lambda s: s.split("\n")[9][29:33] == "3101", what="3101 at row 10, column 30")
        checks.append("Alt-O then ESC Y places received text")

        for key in ("Up", "Down", "Left", "Right"):
            tmux.send(key)
        got = pty.read_until(b"\x1bC")
        assert got == b"\x1bA\x1bB\x1bD\x1bC", got
        checks.append("the arrow keys send ESC A, B, D, C in 3101 mode")
    finally:
        tmux.close()
        pty.close()


if __name__ == "__main__":
    run_checks(run)
