#!/usr/bin/env python3
"""The session log in the real program.

- quendix --log session.log on a tcp: line: the lines the host sends (one
  split between two writes, one with an escape sequence, LF and CR LF line
  ends) are in the log, each after a time stamp, in order, and every stamp
  lies within the run; what the user types is not in it; the file starts
  with its "--- log started" line and ends with "--- log ended" on exit.
- F12 then 2 closes the log (what comes meanwhile is not in it) and, again,
  offers the last name and appends to the file.
- quenmin has no session log: --log is an unknown option there.
Usage: test_session_log.py path/to/quendix path/to/quenmin
"""
import datetime
import os
import re
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import Tmux, is_variant, run_checks, wait_file  # noqa: E402

TIMEOUT = 20.0
STAMPED = re.compile(r"^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\] (.*)$")


def seconds_of_day(t):
    return t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6


def run(program, checks):
    if is_variant(program):
        done = subprocess.run([program, "--log", "x.log"], capture_output=True, text=True, timeout=10)
        assert done.returncode == 2 and "unknown option '--log'" in done.stderr, done
        checks.append("quenmin refuses --log as an unknown option")
        return
    tmux = Tmux()
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(TIMEOUT)
    conn = None
    try:
        began = datetime.datetime.now()
        env = {"QUENDIX_COM1": f"tcp:127.0.0.1:{listener.getsockname()[1]}", "QUENDIX_SOUND": "off"}
        tmux.start(f"{program} --log session.log", env=env, cwd=work)
        conn, _ = listener.accept()
        tmux.wait_text("Proceed", timeout=TIMEOUT)
        conn.sendall(b"first line\r\n")
        time.sleep(0.3)
        conn.sendall(b"\x1b[1msecond\x1b[0m\r\nthird\npar")
        time.sleep(0.5)
        conn.sendall(b"tial\r\nEND\r\n")
        tmux.wait_text("END", timeout=TIMEOUT)
        tmux.send_text("typed-secret")
        time.sleep(0.3)
        tmux.send("F12")
        tmux.wait_text("session.log", timeout=TIMEOUT)  # the entry shows the file
        tmux.send_text("2")
        tmux.wait_text("Session log session.log closed", timeout=TIMEOUT)
        conn.sendall(b"UNLOGGED\r\n")
        tmux.wait_text("UNLOGGED", timeout=TIMEOUT)
        tmux.send("F12")
        tmux.wait_text("===EXTRAS===", timeout=TIMEOUT)
        tmux.send_text("2")
        tmux.wait_text("Log file: session.log", timeout=TIMEOUT)  # the last name offered
        tmux.send("Enter")
        tmux.wait_text("Session log on: appending to session.log", timeout=TIMEOUT)
        conn.sendall(b"AGAIN\r\n")
        tmux.wait_text("AGAIN", timeout=TIMEOUT)
        tmux.send("M-x")
        tmux.wait_text("Do you want to do this (y/n)?", timeout=TIMEOUT)
        tmux.send_text("y")
        deadline = time.time() + TIMEOUT
        while tmux.display("#{pane_dead}") != "1" and time.time() < deadline:
            time.sleep(0.05)
        ended = datetime.datetime.now()
        log = wait_file(os.path.join(work, "session.log")).split("\n")
        assert log[0].startswith("--- log started " + began.strftime("%Y-%m-%d")), log
        assert log[6].startswith("--- log ended ") and log[7].startswith("--- log started "), log
        assert log[-2].startswith("--- log ended "), log
        stamped = [STAMPED.match(line) for line in log[1:6] + log[8:-2]]
        assert all(stamped), log
        texts = [m.group(5) for m in stamped]
        assert texts == ["first line", "^[[1msecond^[[0m", "third", "partial", "END", "AGAIN"], texts
        checks.append("the log holds the received lines, each after a time stamp, and not the typed keys")
        checks.append("F12 then 2 closes the log and opens it again, appending, with the last name offered")
        times = [int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3)) + int(m.group(4)) / 1000
                 for m in stamped]
        low, high = seconds_of_day(began) - 0.05, seconds_of_day(ended) + 0.05
        assert all(low <= t <= high for t in times), (low, times, high)
        assert times == sorted(times) and times[1] - times[0] >= 0.25, times
        checks.append("every stamp lies within the run, in order, and follows the host's pauses")
    finally:
        tmux.close()
        if conn is not None:
            conn.close()
        listener.close()


if __name__ == "__main__":
    run_checks(run, editions=2)
