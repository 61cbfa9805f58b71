#!/usr/bin/env python3
"""How fast a text transmit answers XOFF: a 64 KB file sent with Alt-T by
the real program in tmux over a socat pty pair declared a 1200-baud line
(the device named "PTY@1200").  The peer reads what arrives; once `after`
bytes have come it sends XOFF and counts the bytes that still arrive within
the next 3 s, and the time until "<<XOFF>>" shows; then XON, a second of
sending, and Alt-T: the file bytes that still arrive after it are counted,
and what arrived must be the file's beginning, in order.

A pty has no wire: it takes what is written at once, up to its buffers, so
the bytes counted are those the program wrote after the XOFF reached it plus
what sat in the pair's buffers.  On a real 1200-baud device the program also
keeps what the device holds to 0.2 s of line time.

Usage: bench/transmit_xoff.py path/to/quendix [runs] [after-bytes]
"""
import os
import select
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from tmuxlib import PtyPair, Tmux  # noqa: E402

XON, XOFF = b"\x11", b"\x13"


def payload(size=65536):
    out = bytearray()
    n = 0
    while len(out) < size:
        out += b"%06d the quick brown fox jumps over the lazy dog\r\n" % n
        n += 1
    return bytes(out[:size])


def read_for(pty, seconds):
    got = bytearray()
    end = time.time() + seconds
    while time.time() < end:
        r, _, _ = select.select([pty.fd], [], [], 0.02)
        if r:
            got += pty.drain()
    return bytes(got)


def measure(program, data, after):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    try:
        with open(os.path.join(work, "F.TXT"), "wb") as f:
            f.write(data)
        tmux.start(program, env={"QUENDIX_COM1": pty.a + "@1200", "QUENDIX_SOUND": "off"}, cwd=work)
        tmux.wait_text("Proceed", timeout=20)
        time.sleep(0.5)
        pty.drain()
        tmux.send("M-t")
        tmux.wait_text("specification:")
        tmux.send_text("f.txt")
        tmux.send("Enter")
        got = bytearray()
        deadline = time.time() + 60
        while len(got) < after and time.time() < deadline:
            r, _, _ = select.select([pty.fd], [], [], 0.01)
            if r:
                got += pty.drain()
        before = len(got)
        pty.write(XOFF)
        sent_at = time.time()
        shown = None
        tail = bytearray()
        while time.time() < sent_at + 3:
            tail += read_for(pty, 0.02)
            if shown is None and "<<XOFF>>" in tmux.screen():
                shown = time.time() - sent_at
        pty.write(XON)
        rest = read_for(pty, 1.0)
        tmux.send("M-t")
        ended = time.time()
        after_alt_t = bytearray()
        while time.time() < ended + 3:
            after_alt_t += read_for(pty, 0.05)
        sent = bytes(got + tail + rest + after_alt_t)
        end = sent.find(b"\r===TRANSMISSION")
        in_order = data.startswith(sent[:end] if end >= 0 else sent)
        before_alt_t = len(got) + len(tail) + len(rest)
        file_after_alt_t = (end if end >= 0 else len(sent)) - before_alt_t
        return before, len(tail), shown, len(rest), in_order, file_after_alt_t

    finally:
        tmux.close()
        pty.close()


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    after = int(sys.argv[3]) if len(sys.argv) > 3 else 1024
    data = payload()
    for _ in range(runs):
        before, tail, shown, resumed, in_order, after_alt_t = measure(program, data, after)
        shown_text = f"{shown:.2f} s" if shown is not None else "not within 3 s"
        print(f"XOFF after {before} bytes: {tail} bytes arrived after it "
              f"({tail / 120:.2f} s of a 1200-baud line), <<XOFF>> shown after {shown_text}; "
              f"{resumed} bytes in the second after XON; {after_alt_t} file bytes after Alt-T; "
              f"{'in order' if in_order else 'NOT in order'}")


if __name__ == "__main__":
    main()
