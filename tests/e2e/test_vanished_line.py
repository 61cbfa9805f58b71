#!/usr/bin/env python3
"""A serial device that vanishes while the program runs (a USB adapter
unplugged): the socat of a pty pair is stopped and later started again on
the same link names.  Row 25 says the line is lost and which device, the
terminal stays usable and sends nothing, the program idles while it waits,
and once the device is back row 25 says so and text goes both ways again.
Usage: test_vanished_line.py path/to/quendix [path/to/quenmin]
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import Tmux, is_variant, pass_start_up, run_checks  # noqa: E402


class Socat:
    """A socat pty pair on fixed link names; the test talks on link b."""

    def __init__(self, a, b):
        self.a, self.b = a, b
        self.proc = subprocess.Popen(
            ["socat", f"pty,raw,echo=0,link={a}", f"pty,raw,echo=0,link={b}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 5
        while not (os.path.exists(a) and os.path.exists(b)):
            if time.time() > deadline:
                raise RuntimeError("socat did not create the pty pair")
            time.sleep(0.02)
        self.fd = os.open(b, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def read_until(self, needle, timeout=10.0):
        buf = b""
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                buf += os.read(self.fd, 4096)
                if needle in buf:
                    return buf
            except BlockingIOError:
                time.sleep(0.02)
        raise AssertionError(f"did not receive {needle!r}; got {buf!r}")

    def stop(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
        self.proc.terminate()
        self.proc.wait()


def program_pid(pane_pid, name):
    """The pid of the process called `name` under the tmux pane."""
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid=,comm="], capture_output=True, text=True).stdout
    children = {}
    for line in out.splitlines():
        pid, ppid, comm = line.split(None, 2)
        children.setdefault(int(ppid), []).append((int(pid), comm.strip()))
    todo = [pane_pid]
    while todo:
        pid = todo.pop()
        for child, comm in children.get(pid, []):
            if comm == name:
                return child
            todo.append(child)
    raise AssertionError(f"no {name} process under the pane")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(program, checks):
    tmux = Tmux()
    a = os.path.join(tmux.dir, "ttyA")
    b = os.path.join(tmux.dir, "ttyB")
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    socat = Socat(a, b)
    try:
        tmux.start(f"{program} --sound off {a}", cwd=work)
        pass_start_up(tmux, program)
        tmux.wait_text("Proceed", timeout=15)
        if not is_variant(program):  # the variant sends no carriage return at start-up
            socat.read_until(b"\r")

        socat.stop()  # unplugged
        screen = tmux.wait_text("LINE LOST", timeout=10)
        row25 = screen.splitlines()[24] if len(screen.splitlines()) >= 25 else screen
        assert "LINE LOST" in row25 and "ttyA" in row25, f"row 25: {row25!r}"

        # Still usable: typed text is not sent (and row 25 says so), a command runs.
        tmux.send_text("while lost")
        tmux.send("Enter")
        tmux.send("Home")
        tmux.wait_text("COMMAND SUMMARY", timeout=10)

        # Waiting costs next to nothing: a busy loop would use the whole 3 s.
        pid = program_pid(tmux.pane_pid(), os.path.basename(program)[:15])
        before = cpu_seconds(pid)
        time.sleep(3)
        used = cpu_seconds(pid) - before
        print(f"  {os.path.basename(program)}: {used:.2f} s of CPU in 3 s while the line was lost")
        assert used < 0.5, f"{used:.2f} s of CPU in 3 s while waiting for the device"

        socat = Socat(a, b)  # plugged back in, same name
        tmux.wait_text("LINE BACK", timeout=10)
        tmux.send_text("again")
        tmux.send("Enter")
        got = socat.read_until(b"again\r")
        assert b"while lost" not in got, f"text typed while the line was lost went out: {got!r}"
        os.write(socat.fd, b"welcome back\r\n")
        tmux.wait_text("welcome back", timeout=10)
        checks.append("survives its device vanishing and coming back")
    finally:
        tmux.close()
        socat.stop()


if __name__ == "__main__":
    run_checks(run, editions=2)
