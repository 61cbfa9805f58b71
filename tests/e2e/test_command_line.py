#!/usr/bin/env python3
"""The command line of the real programs: --help, --version, a refused
option (one line on stderr, exit status 2, nothing written to the terminal),
`PROGRAM DEV` on a socat pty pair, and a locked line speed read back from the
device with `stty -F`.
Usage: test_command_line.py path/to/quendix [path/to/quenmin]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, is_variant, pass_start_up, run_checks  # noqa: E402


def run_direct(program, *args):
    return subprocess.run([program, *args], capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL)


def check_help_version_and_refusals(program):
    name = os.path.basename(program)
    r = run_direct(program, "--help")
    assert r.returncode == 0, r
    assert r.stdout.startswith(f"Usage: {name} "), r.stdout
    for word in ("--com1", "--list-ports", "QUENDIX_COM1", "quendix.def"):
        assert word in r.stdout, word
    r = run_direct(program, "--version")
    assert r.returncode == 0 and r.stdout.startswith(f"{name} ") and r.stdout.count("\n") == 1, r
    for args, needle in ((["--frobnicate"], "unknown option '--frobnicate'"),
                         (["--sound", "loud"], "--sound: 'loud'"),
                         (["--com1", "/dev/ttyUSB0@fast"], "the speed after '@'"),
                         (["/dev/a", "/dev/b"], "more than one device")):
        r = run_direct(program, *args)
        assert r.returncode == 2, (args, r)
        assert r.stdout == "", f"{args}: wrote to the terminal: {r.stdout!r}"
        lines = r.stderr.splitlines()
        assert len(lines) == 1 and lines[0].startswith(f"{name}: ") and needle in lines[0], (args, r.stderr)


def stty_speed(path):
    out = subprocess.run(["stty", "-F", path], capture_output=True, text=True, check=True).stdout
    return out.split(";")[0]


def check_device_argument(program, locked):
    """PROGRAM DEV (or DEV@115200): the session runs on the pty without QUENDIX_COM1."""
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    try:
        device = pty.a + ("@115200" if locked else "")
        tmux.start(f"{program} --sound off '{device}'", cwd=work)
        pass_start_up(tmux, program)
        tmux.wait_text("Proceed", timeout=15)
        if not is_variant(program):  # the variant sends no carriage return at start-up
            assert pty.read_until(b"\r") == b"\r", "start-up did not send a lone CR"
        tmux.send_text("hello")
        tmux.send("Enter")
        pty.read_until(b"hello\r")
        pty.write(b"from the remote\r\n")
        tmux.wait_text("from the remote")
        if locked:
            # The program opened the line at its own classic speed; the device runs locked.
            assert stty_speed(pty.a) == "speed 115200 baud", stty_speed(pty.a)
        else:
            assert stty_speed(pty.a) != "speed 115200 baud"
    finally:
        tmux.close()
        pty.close()


def run(program, checks):
    check_help_version_and_refusals(program)
    checks.append("help, version and refused options")
    check_device_argument(program, False)
    checks.append("DEV on the command line")
    check_device_argument(program, True)
    checks.append("DEV@115200 locks the device's speed")


if __name__ == "__main__":
    run_checks(run, editions=2)
