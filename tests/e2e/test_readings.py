#!/usr/bin/env python3
"""The two readings of received text in the real program: the ANSI-BBS
screen by default, the classic reading by choice, and the extras menu.

- A host that sends bash's bracketed-paste switch `ESC[?2004h` before its
  prompt, then a command and its output, has all of them shown by default,
  on a tcp: line and on a pty (socat pair); with `--ansi classic` (and with
  QUENDIX_ANSI=classic) the classic collection hides them.
- The built-in modem in command state echoes a typed Esc; by default the
  "OK" of the next command still shows, in the classic reading it is hidden.
- F12 opens the extras menu, 1 switches to the classic reading and row 25
  says so; Ctrl-] x opens the menu too; the arrow keys reach the host as
  ESC[A.. in the ANSI-BBS reading and Left/Right as 29/28 in the classic one.
- quenmin (second argument) has no extras menu: F12 does nothing there, and
  escape sequences are shown as they are.
Usage: test_readings.py path/to/quendix path/to/quenmin
"""
import contextlib
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, is_variant, pass_start_up  # noqa: E402

TIMEOUT = 20.0
SHELL = (b"\x1b[?2004huser@host:~$ echo hello\r\n\x1b[?2004l\rhello\r\n"
         b"\x1b[?2004huser@host:~$ ")
# Ends a classic collection (m is one of its terminators), then text that shows in both readings.
MARKER = b"m MARKER\r\n"


class TcpHost:
    """A listening socket that the program's tcp: line connects to."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(TIMEOUT)
        self.line = f"tcp:127.0.0.1:{self.listener.getsockname()[1]}"
        self.conn = None

    def opened(self):
        self.conn, _ = self.listener.accept()

    def write(self, data):
        self.conn.sendall(data)

    def read_until(self, needle, timeout=TIMEOUT):
        """What the program sent, up to and including `needle`."""
        self.conn.settimeout(timeout)
        buf = b""
        while needle not in buf:
            try:
                chunk = self.conn.recv(4096)
            except socket.timeout:
                chunk = b""
            if not chunk:
                raise AssertionError(f"did not receive {needle!r}; got {buf!r}")
            buf += chunk
        return buf

    def close(self):
        if self.conn is not None:
            self.conn.close()
        self.listener.close()


class PtyHost:
    """The far end of a socat pty pair."""

    def __init__(self, directory):
        self.pty = PtyPair(directory)
        self.line = self.pty.a

    def opened(self):
        self.pty.read_until(b"\r", timeout=TIMEOUT)  # the start-up's carriage return

    def write(self, data):
        self.pty.write(data)

    def close(self):
        self.pty.close()


def start(program, host, env, work, tmux, options=""):
    tmux.start(f"{program} {options}", env=dict(env, QUENDIX_COM1=host.line, QUENDIX_SOUND="off"), cwd=work)
    pass_start_up(tmux, program)
    host.opened()
    tmux.wait_text("Proceed", timeout=TIMEOUT)


@contextlib.contextmanager
def connected(program):
    """The program started in tmux in a work directory of its own, its line
    connected to a TcpHost; yields (tmux, host, work) and closes both after."""
    tmux = Tmux()
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    host = TcpHost()
    try:
        start(program, host, {}, work, tmux)
        yield tmux, host, work
    finally:
        tmux.close()
        host.close()


def shell_prompt(program, make_host, options, env, shown, checks, what):
    """Sends the shell's output; checks that the prompt and "hello" are shown (or hidden)."""
    tmux = Tmux()
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    host = make_host(tmux.dir)
    try:
        start(program, host, env, work, tmux, options)
        host.write(SHELL)
        host.write(MARKER)
        screen = tmux.wait_text("MARKER", timeout=TIMEOUT)
        for text in ("user@host:~$ echo hello", "hello"):
            if shown and text not in screen:
                raise AssertionError(f"{what}: {text!r} is not shown:\n{screen}")
        if not shown and "user@host" in screen:
            raise AssertionError(f"{what}: the classic reading showed the prompt:\n{screen}")
        checks.append(what)
    finally:
        tmux.close()
        host.close()


def modem_esc_then_ok(program, options, shown, checks, what):
    """The built-in modem echoes a typed Esc; the next command's OK shows or not."""
    tmux = Tmux()
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    try:
        tmux.start(f"{program} {options}", env={"QUENDIX_COM1": "modem", "QUENDIX_SOUND": "off"}, cwd=work)
        tmux.wait_text("Proceed", timeout=TIMEOUT)
        time.sleep(0.5)  # the modem's answer to the start-up command
        tmux.send("M-c")  # a clear screen: no earlier OK left in sight
        tmux.wait_for(lambda s: "Proceed" not in s, timeout=TIMEOUT, what="the screen cleared")
        tmux.send("Escape")
        time.sleep(0.3)
        tmux.send_text("ATE1")
        tmux.send("Enter")
        if shown:
            tmux.wait_text("OK", timeout=TIMEOUT)
        else:
            time.sleep(1.5)
            screen = tmux.screen()
            if "OK" in "\n".join(screen.split("\n")[:24]):
                raise AssertionError(f"{what}: OK was shown:\n{screen}")
        checks.append(what)
    finally:
        tmux.close()


def extras_menu(program, checks):
    """F12, 1: the classic reading; Ctrl-] x: the menu again; the arrow keys in both readings."""
    with connected(program) as (tmux, host, _):
        for key in ("Up", "Down", "Right", "Left"):
            tmux.send(key)
        got = host.read_until(b"\x1b[D")
        assert got in (b"\x1b[A\x1b[B\x1b[C\x1b[D", b"\r\x1b[A\x1b[B\x1b[C\x1b[D"), got
        checks.append("the arrow keys send ESC[A, ESC[B, ESC[C, ESC[D in the ANSI-BBS reading")

        tmux.send("F12")
        tmux.wait_text("===EXTRAS===", timeout=TIMEOUT)
        assert "ANSI-BBS" in tmux.screen(), tmux.screen()
        tmux.send_text("1")
        tmux.wait_text("Screen reading now classic", timeout=TIMEOUT)
        assert "===EXTRAS===" not in tmux.screen(), tmux.screen()
        checks.append("F12 opens the extras menu; 1 switches to the classic reading and row 25 says so")

        host.write(b"\x1b[?2004hhidden-text\r\n")
        host.write(MARKER)
        screen = tmux.wait_text("MARKER", timeout=TIMEOUT)
        assert "hidden-text" not in screen, screen
        checks.append("after the switch received text is read the classic way")

        tmux.send("Right")
        tmux.send("Left")
        got = host.read_until(b"\x1d")
        assert got == b"\x1c\x1d", got
        checks.append("Right and Left send 28 and 29 in the classic reading")

        tmux.send("C-]")
        tmux.send_text("x")
        tmux.wait_text("===EXTRAS===", timeout=TIMEOUT)
        assert "classic" in tmux.screen(), tmux.screen()
        tmux.send_text("1")
        tmux.wait_text("Screen reading now ANSI-BBS", timeout=TIMEOUT)
        host.write(b"\x1b[?2004hshown-again\r\n")
        tmux.wait_text("shown-again", timeout=TIMEOUT)
        checks.append("Ctrl-] x opens the menu too; 1 switches back to the ANSI-BBS screen")


def quenmin_has_no_menu(program, checks):
    with connected(program) as (tmux, host, _):
        before = tmux.screen()
        tmux.send("F12")
        time.sleep(1.0)
        assert tmux.screen() == before, tmux.screen()
        host.write(b"\x1b[?2004hplain\r\n")
        screen = tmux.wait_text("plain", timeout=TIMEOUT)
        assert "[?2004h" in screen, screen
        checks.append("quenmin: F12 does nothing and escape sequences are shown as they are")


def run_one(program):
    checks = []
    name = os.path.basename(program)
    if is_variant(program):
        quenmin_has_no_menu(program, checks)
        return name, checks
    shell_prompt(program, lambda d: TcpHost(), "", {}, True, checks,
                 "by default a tcp: line shows the prompt and text after ESC[?2004h")
    shell_prompt(program, PtyHost, "", {}, True, checks,
                 "by default a pty line shows the prompt and text after ESC[?2004h")
    shell_prompt(program, lambda d: TcpHost(), "--ansi classic", {}, False, checks,
                 "--ansi classic hides them on a tcp: line")
    shell_prompt(program, PtyHost, "", {"QUENDIX_ANSI": "classic"}, False, checks,
                 "QUENDIX_ANSI=classic hides them on a pty line")
    modem_esc_then_ok(program, "", True, checks,
                      "by default OK shows after an Esc echoed by the built-in modem")
    modem_esc_then_ok(program, "--ansi classic", False, checks,
                      "the classic reading hides OK after an echoed Esc")
    extras_menu(program, checks)
    return name, checks


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    failed = 0
    for program in sys.argv[1:3]:
        program = os.path.abspath(program)
        checks = []
        try:
            name, checks = run_one(program)
        except AssertionError as e:
            failed += 1
            print(f"FAIL: {os.path.basename(program)}: {e}")
            continue
        for c in checks:
            print(f"ok: {name}: {c}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
