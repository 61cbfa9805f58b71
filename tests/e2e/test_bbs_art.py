#!/usr/bin/env python3
"""ANSI art nobody here wrote, through the real program in the ANSI-BBS mode.

The test makes a few images (PPM), has libcaca's img2txt export each as
ANSI (`-f ansi`, the form BBS art takes: SGR with bold and blink for the
bright colours, and at 80 columns full rows ended by ESC[s LF ESC[u), sends
that to the program (QUENDIX_ANSI=bbs) over a TCP connection on COM1, as
a telnet BBS would (without the telnet negotiation), and reads the tmux pane back with its colours.  The reference is libcaca's own
rendering of the same image as UTF-8 with colours (`-f utf8`, one line per
row): every cell of the art's rows must show the same character, the same
foreground (bright included) and the same background (bright backgrounds are
blink in ANSI art and on the PC screen).

img2txt comes from Debian caca-utils (scripts/install-deps.sh installs it);
without it the test fails.
An unknown QUENDIX_ANSI value is refused with a plain message.  The variant
edition shows received text without escape sequences, so only the refusal
is checked with it.
Usage: test_bbs_art.py path/to/quendix [path/to/quenmin]
"""
import os
import re
import shutil
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import Tmux, is_variant, run_checks  # noqa: E402

TIMEOUT = 20.0
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def make_images(directory):
    """A few images of colour gradients and shapes; returns (path, width, height) of each."""
    images = []

    def write(name, w, h, pixel):
        data = bytearray(b"P6 %d %d 255\n" % (w, h))
        for y in range(h):
            for x in range(w):
                data += bytes(pixel(x, y))
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    images.append((write("gradient.ppm", 64, 48, lambda x, y: (x * 4 % 256, y * 5 % 256, (x * y) % 256)), 80, 20))
    images.append((write("rings.ppm", 60, 60,
                         lambda x, y: (255, 255, 0) if ((x - 30) ** 2 + (y - 30) ** 2) // 90 % 2 else (20, 40, 200)),
                   80, 22))
    images.append((write("bars.ppm", 40, 30,
                         lambda x, y: [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255),
                                       (0, 0, 0), (255, 0, 255), (0, 255, 255), (128, 128, 128)][x // 5]),
                   60, 12))
    return images


def cells_of(text, rows):
    """Parses lines of text with SGR colours into rows of (char, fg 0-15, bg 0-7, bright bg)."""
    grid = []
    fg, bg, bold, blink, fg_bright, bg_bright = 7, 0, False, False, False, False
    for line in text.split("\n")[:rows]:
        row = []
        pos = 0
        for m in SGR.finditer(line):
            for ch in line[pos:m.start()]:
                row.append((ch, fg + (8 if bold or fg_bright else 0), bg, blink or bg_bright))
            pos = m.end()
            params = [int(p) if p else 0 for p in m.group(1).split(";")] if m.group(1) else [0]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg, bg, bold, blink, fg_bright, bg_bright = 7, 0, False, False, False, False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif p == 5:
                    blink = True
                elif p == 25:
                    blink = False
                elif 30 <= p <= 37:
                    fg, fg_bright = p - 30, False
                elif p == 39:
                    fg, fg_bright = 7, False
                elif 40 <= p <= 47:
                    bg, bg_bright = p - 40, False
                elif p == 49:
                    bg, bg_bright = 0, False
                elif 90 <= p <= 97:
                    fg, fg_bright = p - 90, True
                elif 100 <= p <= 107:
                    bg, bg_bright = p - 100, True
                elif p in (38, 48):
                    # tmux may write a colour as 38;5;n: n < 16 is one of the sixteen.
                    if i + 2 < len(params) and params[i + 1] == 5 and params[i + 2] < 16:
                        n = params[i + 2]
                        if p == 38:
                            fg, fg_bright = n & 7, n >= 8
                        else:
                            bg, bg_bright = n & 7, n >= 8
                    i += 2
                i += 1
        for ch in line[pos:]:
            row.append((ch, fg + (8 if bold or fg_bright else 0), bg, blink or bg_bright))
        grid.append(row)
    return grid


def caca(args):
    return subprocess.run(["img2txt", *args], check=True, capture_output=True).stdout


def shows_the_art(program):
    if shutil.which("img2txt") is None:
        raise AssertionError("img2txt is missing: install caca-utils (scripts/install-deps.sh)")
    tmux = Tmux()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(TIMEOUT)
    port = listener.getsockname()[1]
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    conn = None
    try:
        tmux.start(program, env={"QUENDIX_COM1": f"tcp:127.0.0.1:{port}", "QUENDIX_SOUND": "off",
                                 "QUENDIX_ANSI": "bbs"}, cwd=work)
        conn, _ = listener.accept()
        tmux.wait_text("Proceed", timeout=TIMEOUT)
        for path, width, height in make_images(tmux.dir):
            size = ["-W", str(width), "-H", str(height)]
            art = caca([*size, "-f", "ansi", path])
            reference = cells_of(caca([*size, "-f", "utf8", path]).decode("utf-8"), height)
            marker = f"END OF {os.path.basename(path)}"
            conn.sendall(b"\x1b[0m\x1b[2J" + art + b"\x1b[0m\r\n" + marker.encode() + b"\r\n")
            tmux.wait_text(marker, timeout=TIMEOUT)
            shown = cells_of(tmux.tmux("capture-pane", "-p", "-e", "-N", "-t", tmux.session).stdout, height)
            name = os.path.basename(path)
            for r in range(height):
                want = reference[r]
                got = shown[r] + [(" ", 7, 0, False)] * (width - len(shown[r]))
                for c in range(width):
                    w, g = want[c], got[c]
                    # A blank's foreground cannot be seen: compare its background only.
                    same = w[2:] == g[2:] if w[0] == " " else w == g
                    if w[0] != g[0] or not same:
                        raise AssertionError(f"{name}: row {r + 1} column {c + 1}: libcaca {w}, program {g}")
    finally:
        tmux.close()
        if conn is not None:
            conn.close()
        listener.close()


def refuses_an_unknown_mode(program):
    """A QUENDIX_ANSI value that names no mode ends the program at once with a plain message."""
    env = dict(os.environ, QUENDIX_ANSI="vt100")
    r = subprocess.run([program], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=TIMEOUT)
    if r.returncode == 0 or "QUENDIX_ANSI" not in r.stderr:
        raise AssertionError(f"QUENDIX_ANSI=vt100 gave status {r.returncode} and {r.stderr!r}")


def run(program, checks):
    if not is_variant(program):  # the variant shows escape sequences as they are
        shows_the_art(program)
        checks.append("shows libcaca's ANSI art as libcaca renders it")
    refuses_an_unknown_mode(program)
    checks.append("refuses an unknown QUENDIX_ANSI")


if __name__ == "__main__":
    run_checks(run, editions=2)
