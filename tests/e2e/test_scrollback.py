#!/usr/bin/env python3
"""The scrollback's review in the real program, in tmux, on a tcp: line:

- 300 lines scroll by; Shift-PgUp (tmux passes it as ESC [ 5 ; 2 ~) shows
  the 24 lines above the screen and row 25 says the review is on and how
  many lines back; `/` finds a line far back.
- Text received during the review is not seen until Esc, which shows the
  live screen with it; the review's keys never reach the host.
- S saves the scrollback and the screen to a file named on row 25.
Usage: test_scrollback.py path/to/quendix path/to/quenmin
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import run_checks  # noqa: E402
from test_readings import TIMEOUT, connected  # noqa: E402


def lines_text():
    return b"".join(f"line {n:04d}{' needle-XYZ' if n == 50 else ''}\r\n".encode() for n in range(1, 301))


def row(screen, r):
    return screen.split("\n")[r - 1]


def review(program, checks):
    with connected(program) as (tmux, host, work):
        host.write(lines_text())
        tmux.wait_text("line 0300", timeout=TIMEOUT)
        host.conn.settimeout(0.2)
        try:
            host.conn.recv(4096)  # what the start-up sent
        except OSError:
            pass

        tmux.send("S-PPage")
        screen = tmux.wait_text("REVIEW  24 lines back", timeout=TIMEOUT)
        assert row(screen, 1).startswith("line 0254"), screen
        checks.append("Shift-PgUp shows the 24 lines above the screen; row 25 says REVIEW  24 lines back")

        tmux.send_text("/")
        tmux.wait_text("Search back for:", timeout=TIMEOUT)
        tmux.send_text("NEEDLE-xyz")
        tmux.send("Enter")
        screen = tmux.wait_text("REVIEW  228 lines back", timeout=TIMEOUT)
        assert row(screen, 1).startswith("line 0050 needle-XYZ"), screen
        checks.append("/ finds the line 228 back (letters in either case) and puts it on row 1")

        host.write(b"during-review\r\n")
        time.sleep(1.0)
        assert "during-review" not in tmux.screen(), tmux.screen()
        tmux.send_text("S")
        tmux.wait_text("Save to file:", timeout=TIMEOUT)
        tmux.send_text("REVIEW.TXT")
        tmux.send("Enter")
        tmux.wait_text("lines to REVIEW.TXT", timeout=TIMEOUT)
        with open(os.path.join(work, "REVIEW.TXT"), "rb") as f:  # code page 437: the title's frame
            saved = f.read()
        assert b"line 0001\r\n" in saved and saved.endswith(b"line 0300\r\nduring-review\r\n"), saved[-200:]
        checks.append("S saves the scrollback and the live screen, received text included, with CR LF")

        tmux.send("Escape")
        screen = tmux.wait_text("during-review", timeout=TIMEOUT)
        assert "REVIEW" not in screen, screen
        try:
            sent = host.conn.recv(4096)
        except OSError:
            sent = b""
        assert sent == b"", sent
        checks.append("Esc shows the live screen with what arrived meanwhile; no key reached the host")


if __name__ == "__main__":
    run_checks(review)
