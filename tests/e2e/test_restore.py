#!/usr/bin/env python3
"""The host terminal is restored on every way out of the real program.

Runs quendix in tmux at 80x25 as `sh -c 'quendix; stty -a > stty.txt'`, ends
it in several ways, and checks that the pane is back on the normal screen and
that the terminal is in cooked mode (icanon, echo) when the shell goes on.
Usage: test_restore.py path/to/quendix [path/to/quenmin]
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux  # noqa: E402


def program_pid(tmux, name):
    deadline = time.time() + 10
    while time.time() < deadline:
        out = subprocess.run(["pgrep", "-x", name, "-P", str(tmux.pane_pid())],
                             capture_output=True, text=True).stdout.split()
        if out:
            return int(out[0])
        time.sleep(0.05)
    raise AssertionError(f"{name} did not start")


def check_restored(tmux, how):
    stty_file = os.path.join(tmux.dir, "stty.txt")
    deadline = time.time() + 10
    while time.time() < deadline and not (os.path.exists(stty_file) and os.path.getsize(stty_file) > 0):
        time.sleep(0.05)
    assert os.path.exists(stty_file), f"{how}: the shell did not go on after the program"
    stty = open(stty_file).read().split()
    assert "icanon" in stty and "echo" in stty and "-icanon" not in stty, f"{how}: not cooked: {stty}"
    assert "isig" in stty and "ixon" in stty, f"{how}: signals or flow control left off: {stty}"
    alt = tmux.display("#{alternate_on}")
    assert alt == "0", f"{how}: still on the alternate screen"
    cursor = tmux.display("#{cursor_flag}")
    assert cursor == "1", f"{how}: host cursor left hidden"


def run_case(program, how, end):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    try:
        env = {"QUENDIX_COM1": pty.a, "QUENDIX_SOUND": "off"}
        tmux.start(f"{program}; stty -a > stty.txt; sleep 30", env=env)
        name = os.path.basename(program)
        if how != "no serial port":
            tmux.wait_text("Proceed", timeout=15)
            assert tmux.display("#{alternate_on}") == "1", "the program did not use the alternate screen"
        end(tmux, name)
        check_restored(tmux, how)
        print(f"ok: {how}")
    finally:
        tmux.close()
        pty.close()


def by_signal(sig):
    def end(tmux, name):
        os.kill(program_pid(tmux, name), sig)
    return end


def main():
    program = os.path.abspath(sys.argv[1])
    cases = [
        ("SIGTERM", by_signal(signal.SIGTERM)),
        ("SIGHUP", by_signal(signal.SIGHUP)),
        ("SIGINT", by_signal(signal.SIGINT)),
        ("crash (SIGABRT)", by_signal(signal.SIGABRT)),
    ]
    failures = 0
    for how, end in cases:
        try:
            run_case(program, how, end)
        except AssertionError as e:
            failures += 1
            print(f"FAIL: {how}: {e}")
    # A fatal error: the serial device does not exist, the program says so and ends.
    tmux = Tmux()
    try:
        tmux.start(f"{program}; stty -a > stty.txt; sleep 30",
                   env={"QUENDIX_COM1": "/dev/does-not-exist", "QUENDIX_SOUND": "off"})
        tmux.wait_for(lambda s: os.path.exists(os.path.join(tmux.dir, "stty.txt")), 15, "the program to end")
        check_restored(tmux, "no serial port")
        print("ok: no serial port")
    except AssertionError as e:
        failures += 1
        print(f"FAIL: no serial port: {e}")
    finally:
        tmux.close()
    total = len(cases) + 1
    print(f"{total - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
