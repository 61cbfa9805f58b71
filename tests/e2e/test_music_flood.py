#!/usr/bin/env python3
"""A remote that sends ANSI music over and over cannot take the keyboard.

A local TCP host floods the program (COM1 on tcp:) with a short music string,
foreground (MF) or background (MB), in both readings of received text
(QUENDIX_ANSI classic and bbs).  In the middle of the flood Alt-X is pressed:
the exit question must show within a few seconds of real time (the program
answers at once; the limit is generous for a loaded machine), and Y ends the
program.  One more run has the host hang up before the key.  The variant
edition reads no ANSI sequences, so only the full edition (the first
argument) is run.
Usage: test_music_flood.py path/to/quendix [path/to/quenmin]
"""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import Tmux, run_checks  # noqa: E402

TIMEOUT = 30
ANSWER_LIMIT = 5.0  # seconds of real time; the program needs far less than one

MUSIC = {
    "MF": b"\x1b[MFT255L64O4CDEFGAB\x0e",
    "MB": b"\x1b[MBT255L64O4CDEFGAB\x0e",
}


class Flood:
    """Sends `music` on `conn` over and over until stopped (or the peer goes)."""

    def __init__(self, conn, music):
        self.conn = conn
        self.music = music * 10
        self.done = threading.Event()
        self.sent = 0
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        self.conn.settimeout(0.2)
        while not self.done.is_set():
            try:
                self.sent += self.conn.send(self.music)
            except socket.timeout:
                continue  # the program is not reading now: try again
            except OSError:
                return

    def stop(self):
        self.done.set()
        self.thread.join(timeout=5)


def answers_alt_x(program, reading, form, hang_up):
    """Runs one flood; returns the seconds Alt-X took to show the exit question."""
    tmux = Tmux()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(TIMEOUT)
    port = listener.getsockname()[1]
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    conn = flood = None
    what = f"{reading} {form}{' after hang-up' if hang_up else ''}"
    try:
        tmux.start(program, env={"QUENDIX_COM1": f"tcp:127.0.0.1:{port}", "QUENDIX_SOUND": "off",
                                 "QUENDIX_ANSI": reading}, cwd=work)
        conn, _ = listener.accept()
        tmux.wait_text("Proceed", timeout=TIMEOUT)
        # The ANSI-BBS screen deletes lines at ESC [ M: its tunes start ESC [ |.
        tune = MUSIC[form] if reading == "classic" else b"\x1b[|" + MUSIC[form][2:]
        flood = Flood(conn, tune)
        time.sleep(2)
        if flood.sent == 0:
            raise AssertionError(f"{what}: the flood sent nothing")
        if hang_up:
            flood.stop()
            conn.close()
            conn = None
            time.sleep(1)
        pressed = time.time()
        tmux.send("M-x")
        tmux.wait_text("EXIT TO DOS", timeout=TIMEOUT)
        took = time.time() - pressed
        if took > ANSWER_LIMIT:
            raise AssertionError(f"{what}: Alt-X took {took:.1f} s to answer")
        tmux.send("y")
        tmux.wait_for(lambda s: tmux.display("#{pane_dead}") == "1", timeout=TIMEOUT, what="the program to end")
        return took
    finally:
        if flood is not None:
            flood.stop()
        tmux.close()
        if conn is not None:
            conn.close()
        listener.close()


def run(program, checks):
    for reading in ("classic", "bbs"):
        for form in ("MF", "MB"):
            took = answers_alt_x(program, reading, form, False)
            checks.append(f"{reading} reading, {form} music flood: Alt-X answered in {took:.2f} s")
    took = answers_alt_x(program, "classic", "MB", True)
    checks.append(f"classic reading, MB music flood, remote hung up: Alt-X answered in {took:.2f} s")


if __name__ == "__main__":
    run_checks(run)
