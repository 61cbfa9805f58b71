#!/usr/bin/env python3
"""Faults of the line found in use, on the real program in tmux.

- A flood into a socat pty pair is taken without a stall (reception used to
  stop for good within seconds until a key was pressed).
- Alt-X is answered at once under a flood of BELs (queued beeps held the
  keyboard for about a minute).
- Exit takes about a second when the peer reads nothing (20 s before).
- A direct tcp: line whose remote closes says so on row 25, sends no typed
  text, and Alt-H connects again.
- TERM=dumb gets a one-line explanation on stderr and no garbage.
Usage: test_line_faults.py path/to/quendix [path/to/quenmin]
"""
import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux  # noqa: E402

ENV = {"QUENDIX_SOUND": "off"}


def start(tmux, program, com1, pty=None):
    work = os.path.join(tmux.dir, "work")
    os.makedirs(work, exist_ok=True)
    tmux.start(program, env=dict(ENV, QUENDIX_COM1=com1), cwd=work)
    tmux.wait_text("Proceed", timeout=15)
    if pty:
        pty.read_until(b"\r")


def pane_dead(tmux):
    return tmux.display("#{pane_dead}") == "1"


def flood_never_stalls(program, seconds=6.0):
    """Text lines as fast as the pty takes them: no pause of a second or more."""
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    try:
        start(tmux, program, pty.a, pty)
        line = b"".join(b"flood line %05d of text for the terminal\r\n" % i for i in range(200))
        taken = 0
        longest = 0.0
        last = time.time()
        end = last + seconds
        while time.time() < end:
            try:
                n = os.write(pty.fd, line)
                taken += n
                now = time.time()
                longest = max(longest, now - last)
                last = now
            except BlockingIOError:
                time.sleep(0.001)
                longest = max(longest, time.time() - last)
            pty.drain()  # XOFF/XON the program sends
        assert longest < 1.0, f"intake stalled for {longest:.2f} s after {taken} bytes"
        rate = taken / seconds
        assert rate > 20000, f"only {rate:.0f} bytes/s taken"
        return f"{rate / 1e6:.2f} MB/s taken, longest pause {longest * 1000:.0f} ms"
    finally:
        tmux.close()
        pty.close()


def alt_x_under_bel_flood(program):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    stop = threading.Event()
    try:
        start(tmux, program, pty.a, pty)

        def bells():
            while not stop.is_set():
                try:
                    os.write(pty.fd, b"\a" * 255)
                except BlockingIOError:
                    time.sleep(0.005)
                pty.drain()

        flood = threading.Thread(target=bells, daemon=True)
        flood.start()
        time.sleep(1.0)
        t0 = time.time()
        tmux.send("M-x")
        tmux.wait_text("Do you want to do this", timeout=10)
        answered = time.time() - t0
        stop.set()
        flood.join()
        assert answered < 0.5, f"Alt-X answered after {answered:.2f} s"
        tmux.send("y")
        tmux.wait_for(lambda s: pane_dead(tmux), timeout=10, what="exit")
        return f"Alt-X answered in {answered * 1000:.0f} ms"
    finally:
        stop.set()
        tmux.close()
        pty.close()


def exit_with_a_peer_that_reads_nothing(program):
    tmux = Tmux()
    master, slave = os.openpty()
    path = os.ttyname(slave)
    try:
        start(tmux, program, path)
        # Keep the line full: what the program writes finds no room.
        os.set_blocking(slave, False)
        stop = threading.Event()

        def fill():
            while not stop.is_set():
                try:
                    os.write(slave, b"x" * 256)
                except BlockingIOError:
                    time.sleep(0.001)

        filler = threading.Thread(target=fill, daemon=True)
        filler.start()
        time.sleep(0.5)
        tmux.send("M-x")
        tmux.wait_text("Do you want to do this", timeout=10)
        t0 = time.time()
        tmux.send("y")
        try:
            tmux.wait_for(lambda s: pane_dead(tmux), timeout=30, what="exit")
        finally:
            stop.set()
            filler.join()
        took = time.time() - t0
        assert took < 2.0, f"exit took {took:.2f} s"
        return f"exit in {took * 1000:.0f} ms"
    finally:
        tmux.close()
        os.close(master)
        os.close(slave)


def direct_line_closed_and_connected_again(program):
    tmux = Tmux()
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(2)
    server.settimeout(15)
    port = server.getsockname()[1]
    try:
        tmux.start(program, env=dict(ENV, QUENDIX_COM1=f"tcp:127.0.0.1:{port}"),
                   cwd=tmux.dir)
        first, _ = server.accept()
        tmux.wait_text("Proceed", timeout=15)
        first.sendall(b"hello from the host\r\n")
        tmux.wait_text("hello from the host")
        first.close()
        screen = tmux.wait_text("CONNECTION CLOSED -- Alt-H connects again")
        tmux.send_text("abc")
        time.sleep(0.3)
        tmux.send("M-h")
        second, _ = server.accept()
        second.settimeout(5)
        tmux.wait_text("===CONNECTED===")
        tmux.send_text("x")
        got = second.recv(100)
        assert got == b"x", f"the new connection got {got!r} (typed text was sent while closed?)"
        second.close()
        return "closed connection shown, Alt-H connected again"
    finally:
        server.close()
        tmux.close()


def dumb_terminal_is_explained(program):
    r = subprocess.run([program], env=dict(os.environ, TERM="dumb"), stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=10)
    assert r.returncode != 0, "started on a dumb terminal"
    assert r.stdout == b"", f"wrote {r.stdout[:40]!r} to the dumb terminal"
    lines = r.stderr.decode().strip().splitlines()
    assert len(lines) == 1 and "TERM=dumb" in lines[0], r.stderr
    return lines[0]


def main():
    checks = [flood_never_stalls, alt_x_under_bel_flood, exit_with_a_peer_that_reads_nothing,
              direct_line_closed_and_connected_again, dumb_terminal_is_explained]
    program = os.path.abspath(sys.argv[1])
    failures = 0
    for check in checks:
        try:
            print(f"ok: {check.__name__}: {check(program)}", flush=True)
        except AssertionError as e:
            failures += 1
            print(f"FAIL: {check.__name__}: {e}", flush=True)
    print(f"{len(checks) - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
