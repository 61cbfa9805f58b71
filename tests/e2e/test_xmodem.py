#!/usr/bin/env python3
"""XMODEM through the real program's prompts, on a socat pty pair.

1. Download: `sx -X` sends 64 KB of random bytes (512 blocks: the block
   number wraps twice); the user presses Alt-R and answers "recv.bin=x"; the
   program shows the receipt-terminated line and the file is byte for byte
   what was sent.
2. Upload after a banner: the user presses Alt-T and answers "send.bin=x";
   while the program holds for the start the remote prints "Ready to receive
   XMODEM. Ctrl-X to Cancel." and runs `rx -X`.  The capital Cs of the banner do not switch the upload to
   CRC; rx's file is byte for byte the original.  rx loses its last ACK as it
   exits: the program ends within seconds of rx, saying the end marker was
   not acknowledged, and sends nothing more on the line.
3. A signal during a transfer (a scripted peer that stops after two blocks):
   SIGTERM ends the program, the peer receives CAN CAN, and a partial
   received file is left as RECV.BIN.partial (stderr says so).

Skipped (exit 77) when socat, tmux or lrzsz is missing.  A missing file
prompt is a failure.
Usage: test_xmodem.py path/to/quendix [path/to/quenmin]
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux  # noqa: E402

SIZE = 64 * 1024
SKIP = 77
BANNER = "Ready to receive XMODEM. Ctrl-X to Cancel.\r\n"
SOH, EOT, ACK, NAK, CAN = 1, 4, 6, 21, 24
# Generous on a loaded machine; the program itself waits 3 s for the end
# marker's answer, and used to re-send it every 10 s.
END_AFTER_RX = 8.0


def find_file(directory, name):
    for entry in os.listdir(directory):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def peer(command, pty, cwd):
    """Starts a command on the far end of the pty pair, its stderr in a file."""
    log = open(os.path.join(cwd, "peer.log"), "wb")
    with open(pty.b, "r+b", buffering=0) as tty:
        return subprocess.Popen(command, stdin=tty, stdout=tty, stderr=log, cwd=cwd), log


def program_pid(tmux, program):
    """The program's process: the pane's shell or its child of that name."""
    name = os.path.basename(program)[:15]
    pane = tmux.pane_pid()
    for pid in [pane] + [int(p) for p in subprocess.run(
            ["ps", "-o", "pid=", "--ppid", str(pane)], capture_output=True, text=True).stdout.split()]:
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == name:
                    return pid
        except OSError:
            pass
    raise AssertionError(f"no {name} process under the pane")


class Session:
    """The program in tmux on one end of a pty pair, in a work directory."""

    def __init__(self, program, data):
        self.tmux = Tmux()
        self.work = os.path.join(self.tmux.dir, "work")
        os.makedirs(self.work)
        self.pty = PtyPair(self.tmux.dir)
        with open(os.path.join(self.work, "SEND.BIN"), "wb") as f:
            f.write(data)
        self.program = program
        self.tmux.start(program, env={"QUENDIX_COM1": self.pty.a, "QUENDIX_SOUND": "off"}, cwd=self.work)
        self.tmux.wait_text("Proceed", timeout=20)
        self.pty.drain()  # what the program sent at its start

    def command(self, key, answer):
        """Presses the command key and answers the file prompt."""
        self.tmux.send(key)
        self.tmux.wait_text("specification:", timeout=15)  # a missing prompt fails the test
        self.tmux.send_text(answer)
        self.tmux.send("Enter")

    def close(self):
        self.pty.close()
        self.tmux.close()


def download(program, data):
    s = Session(program, data)
    other = None
    try:
        other, log = peer(["sx", "-X", "SEND.BIN"], s.pty, s.work)
        s.command("M-r", "recv.bin=x")
        s.tmux.wait_text("TERMINATED===", timeout=120)
        other.wait(timeout=30)
        log.close()
        path = find_file(s.work, "RECV.BIN")
        got = open(path, "rb").read() if path else b""
        assert got == data, f"RECV.BIN: {len(got)} bytes, not the {len(data)} sent"
        print("download from sx -X: ok")
    finally:
        if other and other.poll() is None:
            other.terminate()
            other.wait()
        s.close()


def upload_after_banner(program, data):
    s = Session(program, data)
    other = None
    try:
        # The banner comes while the program already holds for the start.
        script = f"sleep 3; printf '{BANNER.encode('unicode_escape').decode()}'; exec rx -X OUT.BIN"
        other, log = peer(["sh", "-c", script], s.pty, s.work)
        s.command("M-t", "send.bin=x")
        other.wait(timeout=240)
        rx_end = time.monotonic()
        log.close()
        after = s.pty.drain()  # rx has ended: whatever waits now is more than it took
        screen = s.tmux.wait_text("===END OF FILE", timeout=60)
        ended = time.monotonic() - rx_end
        after += s.pty.drain()
        time.sleep(1.0)
        after += s.pty.drain()
        path = find_file(s.work, "OUT.BIN")
        got = open(path, "rb").read() if path else b""
        assert other.returncode == 0, f"rx exit {other.returncode}"
        assert got == data, f"OUT.BIN: {len(got)} bytes, not the {len(data)} sent"
        assert after == b"", f"sent after rx ended: {after!r}"
        assert ended < END_AFTER_RX, f"the upload ended {ended:.1f} s after rx"
        if "***End Marker not acknowledged" not in screen and "***Sending End Marker - verified" not in screen:
            raise AssertionError(f"no honest end of the upload on the screen:\n{screen}")
        print(f"upload to rx -X after a banner: ok, ended {ended:.1f} s after rx, nothing sent after")
    finally:
        if other and other.poll() is None:
            other.terminate()
            other.wait()
        s.close()


def read_exactly(pty, count, timeout=15.0):
    """Reads `count` bytes from the test's end of the pty."""
    buf = b""
    deadline = time.monotonic() + timeout
    while len(buf) < count:
        if time.monotonic() > deadline:
            raise AssertionError(f"got {buf!r}, waited for {count} bytes")
        try:
            buf += os.read(pty.fd, count - len(buf))
        except BlockingIOError:
            time.sleep(0.01)
    return buf


def frame(number, payload):
    payload = payload.ljust(128, b"\0")
    return bytes([SOH, number & 0xFF, 255 - (number & 0xFF)]) + payload + bytes([sum(payload) & 0xFF])


def killed_mid_transfer(program, data, direction):
    """The test plays the peer for two blocks, then the program gets SIGTERM."""
    s = Session(program, data)
    try:
        if direction == "receive":
            s.command("M-r", "recv.bin=x")
            read_exactly(s.pty, 1)  # the program's NAK
            for n in (1, 2):
                s.pty.write(frame(n, data[(n - 1) * 128:n * 128]))
                assert read_exactly(s.pty, 1) == bytes([ACK])
            s.tmux.wait_text("Received Block # 2 - verified", timeout=15)
        else:
            s.command("M-t", "send.bin=x")
            s.tmux.wait_text("Holding for Start", timeout=15)
            for n in (1, 2):
                s.pty.write(bytes([NAK if n == 1 else ACK]))
                block = read_exactly(s.pty, 132)
                assert block[:2] == bytes([SOH, n]), block[:3]
            s.tmux.wait_text("Sending Block # 2", timeout=15)
        os.kill(program_pid(s.tmux, program), signal.SIGTERM)
        got = read_exactly(s.pty, 2)
        assert got == bytes([CAN, CAN]), f"the peer got {got!r}"
        if direction == "receive":
            partial = os.path.join(s.work, "RECV.BIN.partial")
            deadline = time.monotonic() + 10
            while not os.path.exists(partial) and time.monotonic() < deadline:
                time.sleep(0.05)
            assert os.path.exists(partial), f"no RECV.BIN.partial in {os.listdir(s.work)}"
            assert find_file(s.work, "RECV.BIN") is None, "the partial file kept its name"
            assert open(partial, "rb").read() == data[:256], "RECV.BIN.partial is not the two blocks"
            # stderr, on the restored screen (the path may wrap at the screen's edge)
            s.tmux.wait_for(lambda screen: "RECV.BIN.partial" in screen.replace("\n", ""), timeout=10,
                            what="the note on stderr")
        print(f"SIGTERM during an XMODEM {direction}: ok, CAN CAN sent"
              + (", RECV.BIN.partial left and named on stderr" if direction == "receive" else ""))
    finally:
        s.close()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    for command in ("socat", "sx", "rx", "tmux"):
        if not shutil.which(command):
            print(f"SKIP: {command} is not installed")
            return SKIP
    program = os.path.abspath(sys.argv[1])
    data = random.Random(1414).randbytes(SIZE)
    download(program, data)
    upload_after_banner(program, data)
    killed_mid_transfer(program, data, "receive")
    killed_mid_transfer(program, data, "transmit")
    return 0


if __name__ == "__main__":
    sys.exit(main())
