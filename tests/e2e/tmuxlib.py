"""Helpers for end-to-end tests: the real program in a tmux pane at 80x25.

Each test gets its own tmux server (a private socket) and a temporary
working directory, so tests can run in parallel and never touch the user's
tmux or files.
"""
import os
import shutil
import subprocess
import tempfile
import time


class Tmux:
    """A private tmux server with one window of a given size."""

    def __init__(self, width=80, height=25):
        self.dir = tempfile.mkdtemp(prefix="quendix-e2e-")
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.width = width
        self.height = height
        self.session = "e2e"

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=check,
                              capture_output=True, text=True)

    def start(self, command, env=None, cwd=None):
        """Starts `command` (a shell string) in a new session."""
        full_env = dict(os.environ)
        full_env.update(env or {})
        full_env["TERM"] = "xterm-256color"
        exports = " ".join(f"{k}={shell_quote(v)}" for k, v in (env or {}).items())
        cmd = f"cd {shell_quote(cwd or self.dir)} && {exports} {command}"
        subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", "new-session", "-d",
                        "-s", self.session, "-x", str(self.width), "-y", str(self.height),
                        "sh", "-c", cmd], check=True, env=full_env)
        self.tmux("set-option", "-t", self.session, "remain-on-exit", "on", check=False)

    def send(self, *keys):
        """Sends keys by tmux name (e.g. 'Home', 'M-e', 'Enter') or literal text with -l."""
        self.tmux("send-keys", "-t", self.session, *keys)

    def send_text(self, text):
        self.tmux("send-keys", "-t", self.session, "-l", text)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", self.session).stdout

    def display(self, fmt):
        return self.tmux("display-message", "-p", "-t", self.session, fmt).stdout.strip()

    def pane_pid(self):
        return int(self.display("#{pane_pid}"))

    def wait_for(self, predicate, timeout=10.0, what="condition"):
        deadline = time.time() + timeout
        last = ""
        while time.time() < deadline:
            last = self.screen()
            if predicate(last):
                return last
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {what}; screen was:\n{last}")

    def wait_text(self, text, timeout=10.0):
        return self.wait_for(lambda s: text in s, timeout, repr(text))

    def close(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)


def shell_quote(s):
    return "'" + str(s).replace("'", "'\\''") + "'"


class PtyPair:
    """A socat pty pair: the program opens one end, the test talks on the other."""

    def __init__(self, directory):
        self.a = os.path.join(directory, "ttyA")
        self.b = os.path.join(directory, "ttyB")
        self.proc = subprocess.Popen(
            ["socat", f"pty,raw,echo=0,link={self.a}", f"pty,raw,echo=0,link={self.b}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 5
        while not (os.path.exists(self.a) and os.path.exists(self.b)):
            if time.time() > deadline:
                raise RuntimeError("socat did not create the pty pair")
            time.sleep(0.02)
        self.fd = os.open(self.b, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def write(self, data: bytes):
        os.write(self.fd, data)

    def read_until(self, needle: bytes, timeout=5.0):
        buf = b""
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                chunk = os.read(self.fd, 4096)
                buf += chunk
                if needle in buf:
                    return buf
            except BlockingIOError:
                time.sleep(0.02)
        raise AssertionError(f"did not receive {needle!r}; got {buf!r}")

    def drain(self):
        buf = b""
        while True:
            try:
                chunk = os.read(self.fd, 4096)
                if not chunk:
                    return buf
                buf += chunk
            except BlockingIOError:
                return buf

    def close(self):
        os.close(self.fd)
        self.proc.terminate()
        self.proc.wait()


def run_checks(run, argument=1, editions=1):
    """Runs run(program, checks) on the program named by the command line's
    argument number `argument` (1: quendix, 2: quenmin) and, with `editions`
    2, then on quenmin when the command line names it; prints each check
    that passed and each program's failure, and exits 1 on a failure."""
    import sys

    if len(sys.argv) <= argument:
        print(f"usage: {os.path.basename(sys.argv[0])} path/to/quendix path/to/quenmin")
        sys.exit(2)
    passed = failed = 0
    for given in sys.argv[argument:argument + editions]:
        program = os.path.abspath(given)
        name = os.path.basename(program)
        checks = []
        try:
            run(program, checks)
        except AssertionError as e:
            failed += 1
            print(f"FAIL: {name}: {e}")
        for c in checks:
            print(f"ok: {name}: {c}")
        passed += len(checks)
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


def is_variant(program):
    """True for the variant edition (quenmin), which sends its modem
    initialisation without a carriage return at start-up."""
    return os.path.basename(program) == "quenmin"


def pass_start_up(tmux, program):
    """The variant edition (quenmin) waits on "Hit any key to continue ..."
    before its title: presses a key there (the program drops it).  The full
    edition goes on by itself."""
    if is_variant(program):
        tmux.wait_text("Hit any key to continue ...", timeout=15)
        tmux.send("Space")


def wait_file(path, timeout=10.0):
    """The text of a file once it has been written (not empty)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            time.sleep(0.1)  # let the writer finish
            return open(path).read()
        time.sleep(0.05)
    raise AssertionError(f"{path} was not written")


def assert_terminal_restored(tmux, stty_file):
    """After the program ends, the shell behind it writes `stty -a` to
    stty_file: the terminal is back in canonical mode with echo, and once
    the pane is done the alternate screen is off."""
    stty = wait_file(stty_file).split()
    assert "icanon" in stty and "-icanon" not in stty, stty
    assert "echo" in stty and "-echo" not in stty, stty
    deadline = time.time() + 5
    while tmux.display("#{pane_dead}") != "1" and time.time() < deadline:
        time.sleep(0.05)
    assert tmux.display("#{alternate_on}") == "0", "the alternate screen is still on"


def nothing_more(pty, seconds=0.5):
    """What the program sends within `seconds` (nothing, the caller expects)."""
    time.sleep(seconds)
    return pty.drain()
