"""Shared by the ZMODEM / YMODEM / XMODEM-1K runs against lrzsz: the relay
(tests/tools/line_relay) between the program's pty and an lrzsz command, the
program in tmux with its line on the relay's pty, and the progress lines the
program shows for a transfer.
"""
import os
import queue
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmuxlib import Tmux  # noqa: E402

SKIP = 77

# A relay report line: "relay peer line->peer: 12 bytes, 1 flipped, 0 dropped, 2 delayed, 0 idle".
COUNTS = re.compile(r"relay (peer|total) (\S+): (\d+) bytes, (\d+) flipped, (\d+) dropped, (\d+) delayed")


class Relay:
    """line_relay in its command-per-line mode: its pty stays for the whole
    program session, each run() starts one peer command on the far side."""

    def __init__(self, tool, directory, seed=1, rate=0.0, socket=False, extra=()):
        self.directory = directory
        self.peer_log = os.path.join(directory, f"peer-{seed}.log")
        self.err_path = os.path.join(directory, f"relay-{seed}.err")
        self.err = open(self.err_path, "wb")
        args = [tool, "--seed", str(seed), "--rate", str(rate), "--peer-log", self.peer_log, *extra]
        if socket:
            args.append("--socket")
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err,
                                     text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        first = self._next(10)
        if not first or not first.startswith("pty "):
            raise RuntimeError(f"line_relay did not start: {first!r}")
        self.pty = first.split()[1]

    def _read(self):
        for text in self.proc.stdout:
            self.lines.put(text.strip())
        self.lines.put(None)

    def _next(self, timeout):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def run(self, command):
        """Starts a shell command as the peer; returns its process group."""
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        started = self._next(10)
        if not started or not started.startswith("started "):
            raise RuntimeError(f"line_relay did not start {command!r}: {started!r}")
        return int(started.split()[1])

    def wait_ended(self, timeout):
        """The peer's exit code once it has ended, None if it is still running."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            text = self._next(max(0.05, deadline - time.monotonic()))
            if text is None and self.proc.poll() is not None:
                return None
            if text and text.startswith("ended "):
                return int(text.split()[1])
        return None

    def counts(self, which="peer"):
        """{direction: (bytes, flipped, dropped, delayed)} from the last report."""
        if not self.err.closed:
            self.err.flush()
        with open(self.err_path) as f:
            return parse_counts(f.read(), which)

    def peer_log_tail(self, n=400):
        try:
            with open(self.peer_log, "rb") as f:
                return f.read()[-n:].decode(errors="replace").replace("\r", "\n")
        except OSError:
            return ""

    def close(self):
        if self.proc.stdin and not self.proc.stdin.closed:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.err.close()


def parse_counts(text, which):
    """{direction: (bytes, flipped, dropped, delayed)} from the relay's last
    report of that kind ("peer": the last peer's, "total": the whole run)."""
    out = {}
    for m in COUNTS.finditer(text):
        if m.group(1) == which:
            out[m.group(2)] = tuple(int(m.group(i)) for i in range(3, 7))
    return out


def counts_text(counts):
    """'ab 1f/2d/0w ba 3f/1d/2w' from Relay.counts()."""
    parts = []
    for key, short in (("line->peer", "to peer"), ("peer->line", "to prog")):
        if key in counts:
            _, f, d, w = counts[key]
            parts.append(f"{short} {f}f/{d}d/{w}w")
    return " ".join(parts)


def has_zmodem(program):
    """True when the program takes the ZMODEM auto-start's option (a program
    without the new transfers refuses it)."""
    r = subprocess.run([program, "--no-autostart", "--version"], capture_output=True, text=True, timeout=20)
    return r.returncode == 0


class Program:
    """The program in tmux in its own work directory, COM1 on the relay's pty."""

    def __init__(self, program, pty, work, options=(), env=None):
        self.tmux = Tmux()
        self.work = work
        environment = {"QUENDIX_SOUND": "off"}
        environment.update(env or {})
        quoted = " ".join("'" + str(a).replace("'", "'\\''") + "'" for a in (program, "--com1", pty, *options))
        self.tmux.start(quoted, env=environment, cwd=work)
        self.tmux.wait_text("Proceed", timeout=30)

    def screen(self):
        return self.tmux.screen()

    def wait_any(self, texts, timeout):
        """The screen once one of the texts is on it; None after the timeout."""
        try:
            return self.tmux.wait_for(lambda s: any(t in s for t in texts), timeout=timeout, what=repr(texts))
        except AssertionError:
            return None

    def wait_prompt(self, timeout=20):
        return self.tmux.wait_text("specification:", timeout=timeout)

    def answer(self, text):
        self.tmux.send_text(text)
        self.tmux.send("Enter")

    def extras(self, entry):
        """Opens the extras menu (F12) and presses an entry's number."""
        self.tmux.send("F12")
        self.tmux.wait_text("===EXTRAS===", timeout=10)
        self.tmux.send_text(entry)

    def close(self):
        self.tmux.close()


def outcome(screen, kind, name):
    """'complete', 'FAILED: reason' or None (still running / not shown) for
    the progress line "KIND NAME  ... complete|FAILED: ..." of one file."""
    pattern = re.compile(rf"{re.escape(kind)} {re.escape(name)}\s.*?(complete|FAILED: ?.*?)\s*$", re.I)
    for row in screen.splitlines():
        m = pattern.search(row.rstrip())
        if m:
            return m.group(1).strip()
    return None


def wait_outcome(prog, kind, name, timeout):
    """Waits for one file's progress line to end; (outcome or None, screen)."""
    deadline = time.monotonic() + timeout
    screen = ""
    while time.monotonic() < deadline:
        screen = prog.screen()
        got = outcome(screen, kind, name)
        if got:
            return got, screen
        time.sleep(0.1)
    return None, screen


# What ZMODEM's hex headers look like as text: they must never be shown.
PROTOCOL_TEXT = re.compile(r"\*\*.?B0[0-9a-f]{13}")


def shows_protocol(screen):
    return PROTOCOL_TEXT.search(screen) is not None
