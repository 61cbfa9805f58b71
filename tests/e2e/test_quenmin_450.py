#!/usr/bin/env python3
"""450 baud on a real tty, on the variant edition in tmux.

quenmin runs on one end of a socat pty pair (QUENDIX_COM1).  Alt-P, choice 5
shows "450,E,7,1" as the present parameters, and the device quenmin holds
really runs at 450 baud (set through termios2/BOTHER by the emulated
adapter's divisor latch); choice 1 then puts it back to 300 baud, which
`stty -F` reads.  The speed is read with the kernel's TCGETS2, because
stty (through the C library) shows a speed without a termios constant as 0
on older systems; stty's own word is printed and checked where it has one.
Usage: test_quenmin_450.py path/to/quendix path/to/quenmin
"""
import fcntl
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, pass_start_up, run_checks  # noqa: E402

ENV = {"QUENDIX_SOUND": "off"}

# struct termios2 (Linux): four flag words, the line discipline, 19 control
# characters, then the input and output speeds.
TCGETS2 = 0x802C542A
TERMIOS2_SIZE = 44
SPEEDS_AT = 36
CBAUD = 0o010017
BOTHER = 0o010000


def tty_speed(path):
    """The output speed the driver holds for the device, and whether it is a BOTHER speed."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        raw = fcntl.ioctl(fd, TCGETS2, bytes(TERMIOS2_SIZE))
    finally:
        os.close(fd)
    cflag = struct.unpack_from("I", raw, 8)[0]
    _, ospeed = struct.unpack_from("II", raw, SPEEDS_AT)
    return ospeed, (cflag & CBAUD) == BOTHER


def stty_speed(path):
    out = subprocess.run(["stty", "-F", path, "speed"], capture_output=True, text=True)
    return out.stdout.strip()


def start(tmux, program, device):
    work = os.path.join(tmux.dir, "work")
    os.makedirs(work, exist_ok=True)
    tmux.start(program, env=dict(ENV, QUENDIX_COM1=device), cwd=work)
    pass_start_up(tmux, program)
    tmux.wait_text("Proceed", timeout=15)


def run(program, checks):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    device = os.path.realpath(pty.a)
    try:
        start(tmux, program, pty.a)
        assert stty_speed(device) == "300", f"the line starts at {stty_speed(device)} baud"

        tmux.send("M-p")
        tmux.wait_text("Choose:")
        tmux.send_text("5")
        tmux.wait_text("New parameters are: 450,E,7,1")
        speed, custom = tty_speed(device)
        assert (speed, custom) == (450, True), f"the device runs at {speed} (custom {custom})"
        word = stty_speed(device)
        assert word in ("450", "0"), f"stty reads {word!r}"
        checks.append(f"choice 5: the device runs at 450 baud (TCGETS2; stty says {word})")

        tmux.wait_text("Proceed")
        tmux.send("M-p")
        tmux.wait_text("Present parameters: 450,E,7,1")
        checks.append("the next menu shows the present parameters 450,E,7,1")

        tmux.send_text("1")
        tmux.wait_text("New parameters are: 300,E,7,1,")
        assert stty_speed(device) == "300", f"after choice 1 stty reads {stty_speed(device)}"
        assert tty_speed(device) == (300, False), f"after choice 1: {tty_speed(device)}"
        checks.append("choice 1 puts the device back to 300 baud")

        tmux.send("M-x")
        tmux.wait_text("(y/n)")
        tmux.send_text("y")
        tmux.wait_for(lambda s: tmux.display("#{pane_dead}") == "1", timeout=15, what="exit")
    finally:
        tmux.close()
        pty.close()


if __name__ == "__main__":
    run_checks(run, argument=2)
