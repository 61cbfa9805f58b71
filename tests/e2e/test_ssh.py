#!/usr/bin/env python3
"""SSH through the built-in modem, against an OpenSSH server the test starts
on loopback with its own host keys, configuration and authorized keys in a
temporary directory.  The program runs with HOME in that directory, so its
~/.ssh/known_hosts is the test's own.

1. First contact (key login through a test ssh-agent): the modem shows the
   host key's SHA256 fingerprint and asks; "yes" stores it (known_hosts gains
   a line) and the call connects; a shell command's output shows on the
   screen; the remote's "exit" gives NO CARRIER.
2. The entries are hashed (ssh-keygen -H) and a stale key for a second
   server is added: the second call to the first server connects without a
   question; an XMODEM download of 24 KB over it is byte for byte what the
   remote's `sx -X` sent; Alt-H ends the call (the remote shell goes).
3. The second server (another host key) is refused: no CONNECT, both
   fingerprints shown and the known_hosts line to remove; NO CARRIER.  Esc
   at a password question abandons the call; a host that never speaks SSH
   is given up after S7 seconds (NO CARRIER).
4. Password login of a throwaway user (root only; skipped with a message
   otherwise) with local echo, the printer (to a file), capture and the
   session log on: the password shows nowhere on the screen and reaches no
   file the program writes; the shell's output does.
5. An encrypted ~/.ssh/id_ed25519 (no agent): its passphrase is asked on
   the screen, again after a wrong one, and shows nowhere.
6. Directory entries with ssh:// numbers: entry 1 (the agent's key) dials
   and Alt-Q redials it; for entry 2 (a user the server does not know) the
   redial stops at the password question and shows it; Esc abandons.
7. `--com1 ssh://...`: a direct line that logs in with the agent's key.

Skipped (exit 77) when sshd, ssh-keygen, ssh-agent, sx or tmux is missing.
Usage: test_ssh.py path/to/quendix [path/to/quenmin]
"""
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_dialing import record  # noqa: E402
from tmuxlib import Tmux  # noqa: E402

SKIP = 77
TIMEOUT = 20.0
SSHD = shutil.which("sshd") or "/usr/sbin/sshd"
PASSWORD = "Pw-7q2Zx-SECRET"
PASSPHRASE = "Pp-9k4Wy-SECRET"


def tools_missing():
    missing = [t for t in ("ssh-keygen", "ssh-agent", "ssh-add", "sx", "tmux") if not shutil.which(t)]
    if not os.path.exists(SSHD):
        missing.append("sshd")
    return missing


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def keygen(path):
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path], check=True)


class Sshd:
    """An sshd on 127.0.0.1 with its own host key; root may log in with the
    key in `authorized`, other users with their passwords."""

    def __init__(self, base, name, authorized):
        self.dir = os.path.join(base, name)
        os.makedirs(self.dir)
        self.hostkey = os.path.join(self.dir, "hostkey")
        keygen(self.hostkey)
        self.port = free_port()
        config = os.path.join(self.dir, "sshd_config")
        with open(config, "w") as f:
            f.write(f"""Port {self.port}
ListenAddress 127.0.0.1
HostKey {self.hostkey}
PidFile {self.dir}/sshd.pid
AuthorizedKeysFile {authorized}
PermitRootLogin yes
PubkeyAuthentication yes
PasswordAuthentication yes
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PrintMotd no
PrintLastLog no
LogLevel ERROR
""")
        os.makedirs("/run/sshd", exist_ok=True)
        self.log = open(os.path.join(self.dir, "sshd.log"), "wb")
        self.proc = subprocess.Popen([SSHD, "-D", "-e", "-f", config], stdout=self.log, stderr=self.log)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.proc.poll() is not None:
                    break
                time.sleep(0.05)
        raise AssertionError("sshd did not start:\n" + open(os.path.join(self.dir, "sshd.log")).read())

    def public_key_line(self):
        return open(self.hostkey + ".pub").read().split()[:2]

    def fingerprint(self):
        out = subprocess.run(["ssh-keygen", "-l", "-E", "sha256", "-f", self.hostkey + ".pub"],
                             capture_output=True, text=True, check=True).stdout
        return re.search(r"SHA256:\S+", out).group(0)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.log.close()


class Agent:
    def __init__(self, base, key):
        self.socket = os.path.join(base, "agent.sock")
        out = subprocess.run(["ssh-agent", "-s", "-a", self.socket], capture_output=True, text=True,
                             check=True).stdout
        self.pid = int(re.search(r"SSH_AGENT_PID=(\d+)", out).group(1))
        subprocess.run(["ssh-add", "-q", key], env=dict(os.environ, SSH_AUTH_SOCK=self.socket), check=True,
                       capture_output=True)

    def close(self):
        try:
            os.kill(self.pid, 15)
        except OSError:
            pass


class World:
    """The servers, the agent, the program's HOME and one work directory."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="quendix-ssh-")
        os.chmod(self.base, 0o755)  # sshd's user processes read the authorized keys
        self.home = os.path.join(self.base, "home")
        os.makedirs(os.path.join(self.home, ".ssh"), mode=0o700)
        self.known_hosts = os.path.join(self.home, ".ssh", "known_hosts")
        self.clientkey = os.path.join(self.base, "clientkey")
        keygen(self.clientkey)
        self.authorized = os.path.join(self.base, "authorized_keys")
        shutil.copy(self.clientkey + ".pub", self.authorized)
        os.chmod(self.authorized, 0o644)
        self.servers = []
        self.agent = Agent(self.base, self.clientkey)
        self.user = None

    def sshd(self, name):
        server = Sshd(self.base, name, self.authorized)
        self.servers.append(server)
        return server

    def env(self, agent=True):
        env = {"HOME": self.home, "QUENDIX_SOUND": "off", "SSH_AUTH_SOCK": self.agent.socket if agent else ""}
        return env

    def close(self):
        for s in self.servers:
            s.close()
        self.agent.close()
        if self.user:
            subprocess.run(["userdel", "-f", self.user], capture_output=True)
        shutil.rmtree(self.base, ignore_errors=True)


def start(program, world, args="", agent=True, com1=None, files=None):
    tmux = Tmux()
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    for name, data in (files or {}).items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    env = world.env(agent)
    for name in ("QUENDIX_COM1", "QUENDIX_COM2", "QUENDIX_MODEM_LISTEN", "QUENDIX_MODEM_PACE", "QUENDIX_LOG"):
        os.environ.pop(name, None)
    if com1:
        env["QUENDIX_COM1"] = com1
    tmux.start(f"{program} {args}", env=env, cwd=work)
    # quenmin's title waits for a key first.
    screen = tmux.wait_for(lambda s: "Proceed" in s or "Hit any key to continue" in s, TIMEOUT, "the start")
    if "Proceed" not in screen:
        tmux.send_text(" ")
        tmux.wait_text("Proceed", timeout=TIMEOUT)
    return tmux, work


def type_line(tmux, text):
    tmux.send_text(text)
    tmux.send("Enter")


def count(screen, word):
    return len(re.findall(rf"^{word}\b", screen, re.M))


def wait_more(tmux, word, before, timeout=TIMEOUT):
    return tmux.wait_for(lambda s: count(s, word) > before, timeout, f"another {word!r}")


def shell_ready(tmux, marker):
    """Runs a command whose output only the remote shell can make and waits for it."""
    type_line(tmux, f"echo {marker}-$((6*7))")
    tmux.wait_text(f"{marker}-42")


def clear(tmux):
    tmux.send("M-c")
    time.sleep(0.2)


def first_contact(program, world, server, checks):
    tmux, _ = start(program, world)
    try:
        clear(tmux)
        type_line(tmux, f"ATDT ssh://root@127.0.0.1:{server.port}")
        screen = tmux.wait_text("(yes/no/[fingerprint])?")
        assert server.fingerprint() in screen.replace("\n", ""), "the fingerprint is not shown:\n" + screen
        assert "CONNECT" not in screen
        type_line(tmux, "yes")
        tmux.wait_text("CONNECT")
        lines = open(world.known_hosts).read().splitlines()
        assert len(lines) == 1 and lines[0].split()[-1] == server.public_key_line()[1], lines
        checks.append("first contact shows the SHA256 fingerprint, 'yes' stores the key in known_hosts")
        shell_ready(tmux, "first")
        checks.append("key login through the agent; a shell command's output shows on the screen")
        before = count(tmux.screen(), "NO CARRIER")
        type_line(tmux, "exit")
        wait_more(tmux, "NO CARRIER", before)
        checks.append("the remote's exit gives NO CARRIER")
    finally:
        tmux.close()


def known_call_and_xmodem(program, world, server, checks):
    tmux, work = start(program, world)
    data = random.Random(7).randbytes(24 * 1024)
    try:
        type_line(tmux, f"ATDT ssh://root@127.0.0.1:{server.port}")
        tmux.wait_text("CONNECT")
        assert "yes/no" not in tmux.screen(), tmux.screen()
        shell_ready(tmux, "second")
        checks.append("a hashed known_hosts entry connects without a question")
        remote = os.path.join(world.base, "xmodem.bin")
        with open(remote, "wb") as f:
            f.write(data)
        type_line(tmux, f"sx -X {remote}")
        time.sleep(0.5)
        tmux.send("M-r")
        tmux.wait_text("specification:")
        type_line(tmux, "recv.bin=x")
        tmux.wait_text("TERMINATED===", timeout=60)
        got = b""
        for entry in os.listdir(work):
            if entry.lower() == "recv.bin":
                got = open(os.path.join(work, entry), "rb").read()
        assert got == data, f"RECV.BIN has {len(got)} bytes, not the {len(data)} sent"
        checks.append("XMODEM download of 24 KB over SSH is byte for byte what sx sent")
        shell_ready(tmux, "third")
        type_line(tmux, "echo $$ > " + os.path.join(world.base, "shell.pid"))
        time.sleep(0.5)
        pid = int(open(os.path.join(world.base, "shell.pid")).read())
        tmux.send("M-h")
        tmux.wait_for(lambda s: not os.path.exists(f"/proc/{pid}"), 10, "the remote shell to end")
        deadline = time.time() + 10
        while os.path.exists(f"/proc/{pid}") and time.time() < deadline:
            time.sleep(0.1)
        assert not os.path.exists(f"/proc/{pid}"), "Alt-H left the remote shell running"
        type_line(tmux, "AT")
        tmux.wait_for(lambda s: count(s, "OK") > 0, 10, "OK after the hang-up")
        checks.append("Alt-H ends the SSH call (the remote shell goes) and the modem answers again")
    finally:
        tmux.close()


def changed_key(program, world, server, checks):
    tmux, _ = start(program, world)
    try:
        clear(tmux)
        type_line(tmux, f"ATDT ssh://root@127.0.0.1:{server.port}")
        screen = wait_more(tmux, "NO CARRIER", 0)
        assert "CONNECT" not in screen and "yes/no" not in screen, screen
        flat = screen.replace("\n", "")
        assert server.fingerprint() in flat, "the offered fingerprint is missing:\n" + screen
        assert world.first_fingerprint in flat, "the known fingerprint is missing:\n" + screen
        assert "line 2 of" in screen, "the line to edit is missing:\n" + screen
        checks.append("a changed host key is refused with both fingerprints and the line to remove")
        # Esc at a question abandons the call; the modem takes commands again.
        clear(tmux)
        type_line(tmux, f"ATDT ssh://nosuchuser@127.0.0.1:{world.servers[0].port}")
        tmux.wait_text("password:")
        tmux.send_text("abc")
        tmux.send("Escape")
        screen = wait_more(tmux, "NO CARRIER", 0)
        assert "CONNECT" not in screen and "abc" not in screen, screen
        type_line(tmux, "AT")
        tmux.wait_for(lambda s: count(s, "OK") > 0, 10, "OK after the abandoned call")
        checks.append("Esc at the password question abandons the call with NO CARRIER")
        # A host that takes the connection and never speaks: the wait for
        # carrier (S7) ends the call.
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(1)
        try:
            clear(tmux)
            type_line(tmux, "ATS7=2")
            tmux.wait_for(lambda s: count(s, "OK") > 0, 10, "OK for ATS7=2")
            type_line(tmux, f"ATDT ssh://root@127.0.0.1:{silent.getsockname()[1]}")
            screen = wait_more(tmux, "NO CARRIER", 0)
            assert "CONNECT" not in screen, screen
        finally:
            silent.close()
        checks.append("a host that never answers the SSH handshake ends the call after S7 with NO CARRIER")
    finally:
        tmux.close()


def password_login(program, world, server, checks):
    if os.geteuid() != 0:
        print("skipped: password login needs root to create a throwaway user")
        return
    user = f"qxssh{os.getpid() % 100000}"
    subprocess.run(["useradd", "-M", "-d", "/tmp", "-s", "/bin/sh", user], check=True, capture_output=True)
    world.user = user
    subprocess.run(["chpasswd"], input=f"{user}:{PASSWORD}\n", text=True, check=True)
    tmux, work = start(program, world, args="--log session.log --printer printer.txt", agent=False)
    try:
        tmux.send("M-e")  # local echo (half duplex)
        tmux.wait_text("ECHO ON")
        tmux.send("C-]")
        tmux.send("p")  # printer copy
        time.sleep(0.3)
        tmux.send("M-r")
        tmux.wait_text("specification:")
        type_line(tmux, "cap.txt")
        time.sleep(0.3)
        type_line(tmux, f"ATDT ssh://{user}@127.0.0.1:{server.port}")
        tmux.wait_text("password:")
        tmux.send_text(PASSWORD[:-1] + "#")
        tmux.send("BSpace")  # erases the wrong last character
        type_line(tmux, PASSWORD[-1])
        tmux.wait_text("CONNECT")
        shell_ready(tmux, "pw")
        assert PASSWORD not in tmux.screen(), "the password shows on the screen"
        before = count(tmux.screen(), "NO CARRIER")
        type_line(tmux, "exit")
        wait_more(tmux, "NO CARRIER", before)
        tmux.send("M-r")  # capture off
        time.sleep(0.5)
        tmux.send("M-x")
        tmux.send("y")
        time.sleep(1.0)
        written = {}
        for root, _, files in os.walk(work):
            for name in files:
                written[name] = open(os.path.join(root, name), "rb").read()
        names = {n.lower() for n in written}
        assert {"session.log", "printer.txt", "cap.txt"} <= names, sorted(names)
        assert any(b"pw-42" in body for n, body in written.items() if n.lower() == "cap.txt"), \
            "the capture did not record the session"
        for name, body in written.items():
            assert PASSWORD.encode() not in body, f"the password is in {name}"
        checks.append("password login; the password reaches neither the screen (local echo on) nor "
                      "the capture, the printer file or the session log")
    finally:
        tmux.close()


def passphrase_login(program, world, server, checks):
    key = os.path.join(world.home, ".ssh", "id_ed25519")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", PASSPHRASE, "-f", key], check=True)
    with open(world.authorized, "a") as f:
        f.write(open(key + ".pub").read())
    tmux, _ = start(program, world, agent=False)
    try:
        tmux.send("M-e")  # local echo (half duplex)
        tmux.wait_text("ECHO ON")
        clear(tmux)
        type_line(tmux, f"ATDT ssh://root@127.0.0.1:{server.port}")
        tmux.wait_text("Enter passphrase for key")
        type_line(tmux, "not-it")
        tmux.wait_text("Bad passphrase, try again.")
        type_line(tmux, PASSPHRASE)
        tmux.wait_text("CONNECT")
        shell_ready(tmux, "key")
        assert PASSPHRASE not in tmux.screen() and "not-it" not in tmux.screen(), tmux.screen()
        checks.append("an encrypted key file asks its passphrase on the screen (again after a wrong one), "
                      "echoed nowhere")
    finally:
        tmux.close()
        os.remove(key)
        os.remove(key + ".pub")


def directory_and_redial(program, world, server, checks):
    marker = record(b"INITIALIII", b"")
    entries = [record(b"SSH ROOT", f"ssh://root@127.0.0.1:{server.port}".encode()),
               record(b"SSH STRANGER", f"ssh://nosuchuser@127.0.0.1:{server.port}".encode())]
    directory = [marker, record(b"INITIALIII", b"ATDT"), marker, marker] + entries
    directory += [record(b"-" * 24, b"- --- --- ----")] * 58
    tmux, _ = start(program, world, files={"quendix.dir": b"".join(directory)})

    def dial_entry(n):
        tmux.send("M-d")
        tmux.wait_text("===DIALING DIRECTORY")
        type_line(tmux, str(n))

    def redial():
        tmux.send("M-q")
        tmux.wait_text("CONNECTED WITH")
        tmux.send_text("k")  # stops the alarm
        tmux.wait_for(lambda s: "CONNECTED WITH" not in s, TIMEOUT, "the alarm to end")

    try:
        dial_entry(1)
        tmux.wait_text("CONNECT")
        shell_ready(tmux, "entry")
        tmux.send("M-h")
        time.sleep(1.0)
        redial()
        shell_ready(tmux, "redialed")
        checks.append("a directory entry's ssh:// number dials, and Alt-Q redials it")
        tmux.send("M-h")
        time.sleep(1.0)
        dial_entry(2)
        tmux.wait_text("password:")
        tmux.send("Escape")
        tmux.wait_text("NO CARRIER")
        redial()
        screen = tmux.wait_text("password:")
        assert "CONNECT" not in screen, screen
        tmux.send("Escape")
        tmux.wait_text("NO CARRIER")
        checks.append("a redial that meets the password question calls the user, who sees the question")
    finally:
        tmux.close()


def variant_redial_question(program, world, server, checks):
    """quenmin's own redial meets the password question: it calls the user
    instead of dialing again (which the modem would take as the answer)."""
    marker = record(b"INITIALIII", b"")
    entries = [record(b"SSH STRANGER", f"ssh://nosuchuser@127.0.0.1:{server.port}".encode())]
    directory = [marker, record(b"INITIALIII", b"ATDT"), marker, marker] + entries
    directory += [record(b"-" * 24, b"- --- --- ----")] * 59
    tmux, _ = start(program, world, files={"quendix.dir": b"".join(directory)})
    try:
        tmux.send("M-d")
        tmux.wait_text("===DIALING DIRECTORY")
        type_line(tmux, "1")
        tmux.wait_text("password:")
        tmux.send("Escape")
        tmux.wait_text("NO CARRIER")
        tmux.send("M-q")
        tmux.wait_text("REMOTE COMPUTER ON LINE")
        tmux.send_text("k")  # stops the alarm
        screen = tmux.wait_text("CONNECTED WITH")
        assert "password:" in screen, screen
        assert screen.count("===REDIALING") == 1, screen
        tmux.send("Escape")
        tmux.wait_text("NO CARRIER")
        checks.append("quenmin: a redial that meets the password question calls the user and dials no more")
    finally:
        tmux.close()


def direct_line(program, world, server, checks):
    tmux, _ = start(program, world, com1=f"ssh://root@127.0.0.1:{server.port}")
    try:
        shell_ready(tmux, "direct")
        checks.append("--com1 ssh:// logs in as a direct line")
    finally:
        tmux.close()


def main():
    if len(sys.argv) < 2:
        print("usage: test_ssh.py path/to/quendix [path/to/quenmin]")
        return 2
    missing = tools_missing()
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIP
    program = os.path.abspath(sys.argv[1])
    world = World()
    checks = []
    try:
        first = world.sshd("first")
        second = world.sshd("second")
        first_contact(program, world, first, checks)
        world.first_fingerprint = first.fingerprint()
        # The second server's known key is the first one's: its own is "changed".
        with open(world.known_hosts, "a") as f:
            f.write(f"[127.0.0.1]:{second.port} {' '.join(first.public_key_line())}\n")
        subprocess.run(["ssh-keygen", "-q", "-H", "-f", world.known_hosts], check=True, capture_output=True)
        assert all(line.startswith("|1|") for line in open(world.known_hosts).read().splitlines())
        known_call_and_xmodem(program, world, first, checks)
        changed_key(program, world, second, checks)
        password_login(program, world, first, checks)
        passphrase_login(program, world, first, checks)
        directory_and_redial(program, world, first, checks)
        direct_line(program, world, first, checks)
        if len(sys.argv) > 2:
            variant_redial_question(os.path.abspath(sys.argv[2]), world, first, checks)
    except AssertionError as e:
        for c in checks:
            print("ok: " + c)
        print(f"FAIL: {e}")
        return 1
    finally:
        world.close()
    for c in checks:
        print("ok: " + c)
    return 0


if __name__ == "__main__":
    sys.exit(main())
