#!/usr/bin/env python3
"""The variant edition's buffered capture over a socat pty pair.

quenmin gathers captured text in four buffers of 255 characters, stops the
remote with XOFF once a third buffer is begun, writes the buffers when the
line has been quiet for 5 ticks and lets the remote go on with XON.  The
peer here honours XON/XOFF: it sends 10 KB in small pieces, looking for
XOFF and XON from the program before each piece and waiting while stopped.

1. The capture file holds the 10 KB exactly, with one Ctrl-Z after it.
2. The program held the peer (XOFF) and let it go on (XON) many times, and
   the peer is not left stopped at the end.
3. A screendump during the capture writes the buffered text first: the file
   holds everything received before and after it.
4. SIGTERM while text is still in the buffers: the file holds it, with one
   Ctrl-Z after it.
Usage: test_quenmin_capture.py path/to/quendix path/to/quenmin
"""
import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, pass_start_up, run_checks  # noqa: E402

XON, XOFF = 0x11, 0x13
# Ten kilobytes fill the buffers a dozen times; the hold rule itself is
# tested in virtual time by the editions' suite.
SIZE = 10 * 1024
PIECE = 128
# The peer sends a piece every 10 ms (about 12.8 KB/s, like a fast modem
# line), so that what it has sent but the program not yet read stays small
# and an XOFF stops it within a piece or two.
PIECE_GAP = 0.01


def text(size, seed=0):
    """Numbered CR LF lines of printable text, cut to `size` bytes."""
    out = bytearray()
    n = seed
    while len(out) < size:
        out += b"%06d the quick brown fox jumps over the lazy dog\r\n" % n
        n += 1
    return bytes(out[:size])


class Peer:
    """Sends data in pieces, stopping on XOFF and going on after XON."""

    def __init__(self, pty):
        self.pty = pty
        self.stopped = False
        self.xoffs = 0
        self.xons = 0
        self.other = bytearray()  # anything else the program sent

    def poll(self):
        try:
            got = os.read(self.pty.fd, 4096)
        except BlockingIOError:
            return
        for b in got:
            if b == XOFF:
                self.stopped = True
                self.xoffs += 1
            elif b == XON:
                self.stopped = False
                self.xons += 1
            else:
                self.other.append(b)

    def send(self, data, timeout):
        deadline = time.time() + timeout
        view = memoryview(data)
        while view:
            if time.time() > deadline:
                raise AssertionError(f"peer still had {len(view)} bytes to send (stopped={self.stopped})")
            self.poll()
            if self.stopped:
                time.sleep(0.002)
                continue
            try:
                n = os.write(self.pty.fd, view[:PIECE])
                view = view[n:]
                time.sleep(PIECE_GAP)
            except BlockingIOError:
                time.sleep(0.002)

    def settle(self, seconds):
        """Keeps reading the program's flow control for a while."""
        end = time.time() + seconds
        while time.time() < end:
            self.poll()
            time.sleep(0.01)


def start(program):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    tmux.start(program, env={"QUENDIX_COM1": pty.a, "QUENDIX_SOUND": "off"}, cwd=work)
    pass_start_up(tmux, program)
    tmux.wait_text("Proceed", timeout=15)
    time.sleep(0.3)
    pty.drain()  # the modem initialisation
    return tmux, pty, work


def begin_capture(tmux, name):
    tmux.send("M-r")
    tmux.wait_text("specification:")
    tmux.send_text(name)
    tmux.send("Enter")
    tmux.wait_text("Receiving " + name.upper())


def end_capture(tmux, peer, name):
    tmux.send("M-r")
    deadline = time.time() + 15
    while "===RECEIPT OF FILE " + name.upper() + " TERMINATED===" not in tmux.screen():
        if time.time() > deadline:
            raise AssertionError("the capture did not end; screen was:\n" + tmux.screen())
        peer.poll()
        time.sleep(0.05)
    peer.settle(1.0)  # the XON after the last write-out


def read(work, name):
    with open(os.path.join(work, name), "rb") as f:
        return f.read()


def first_diff(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def run(program, checks):
    tmux, pty, work = start(program)
    try:
        peer = Peer(pty)
        begin_capture(tmux, "b:cap.txt")
        data = text(SIZE)
        started = time.time()
        worker = threading.Thread(target=peer.send, args=(data, 240))
        worker.start()
        worker.join(timeout=250)
        assert not worker.is_alive(), "the peer could not send everything"
        peer.settle(1.0)
        end_capture(tmux, peer, "b:cap.txt")
        saved = read(work, "CAP.TXT")
        assert saved == data + b"\x1a", f"capture has {len(saved)} bytes, first difference at {first_diff(saved, data)}"
        checks.append(f"10 KB captured byte for byte ({time.time() - started:.1f} s)")
        # Each hold takes more than 510 characters, so 10 KB takes several.
        assert peer.xoffs >= 5, f"only {peer.xoffs} XOFF"
        assert peer.xons == peer.xoffs and not peer.stopped, f"{peer.xoffs} XOFF, {peer.xons} XON, stopped={peer.stopped}"
        checks.append(f"the peer was held {peer.xoffs} times and let go on as often")

        # A screendump borrows the capture slot: the buffered text is written first.
        begin_capture(tmux, "b:dump.txt")
        before, after = text(300, 1000), text(200, 2000)
        peer.send(before, 10)
        tmux.wait_text(before[-40:-2].decode())
        tmux.send("M-s")
        path = os.path.join(work, "DUMP.TXT")
        deadline = time.time() + 10
        while os.path.getsize(path) < len(before):  # written out before the slot is lent
            assert time.time() < deadline, "the buffered text was not written for the screendump"
            peer.poll()
            time.sleep(0.02)
        peer.settle(0.5)
        peer.send(after, 10)
        tmux.wait_text(after[-40:-2].decode())
        end_capture(tmux, peer, "b:dump.txt")
        saved = read(work, "DUMP.TXT")
        assert saved == before + after + b"\x1a", f"{len(saved)} bytes, first difference at {first_diff(saved, before + after)}"
        assert not peer.stopped, "the peer was left stopped"
        checks.append("a screendump during a capture loses nothing")

        # Ended by a signal with text still in the buffers: it reaches the file.
        begin_capture(tmux, "b:term.txt")
        last = b"arrived before the signal\r\n"
        peer.send(last, 10)
        tmux.wait_text("arrived before the signal")
        path = os.path.join(work, "TERM.TXT")
        assert os.path.getsize(path) == 0, "the text was written before it had to be"
        shell = tmux.pane_pid()
        pid = int(subprocess.run(["pgrep", "-P", str(shell)], capture_output=True, text=True).stdout.split()[0])
        os.kill(pid, signal.SIGTERM)
        deadline = time.time() + 10
        while time.time() < deadline and read(work, "TERM.TXT") != last + b"\x1a":
            time.sleep(0.05)
        saved = read(work, "TERM.TXT")
        assert saved == last + b"\x1a", saved
        checks.append("SIGTERM keeps the buffered text")
    finally:
        tmux.close()
        pty.close()


if __name__ == "__main__":
    run_checks(run, argument=2)
