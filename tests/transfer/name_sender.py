#!/usr/bin/env python3
"""A small ZMODEM / YMODEM batch sender that offers files under any name:
"../../etc/x", "/tmp/x", an empty name, a name that exists on the other
side.  lrzsz's sz sends only the last path component, so it cannot.

Usage: name_sender.py ymodem|zmodem [--recover] NAME=FILE...

It talks on its stdin and stdout (a tty or a socket; a tty is put in raw
mode).  Each FILE's bytes go out under NAME.  YMODEM cannot offer an empty
name (an empty block 0 ends the batch).  --recover asks a ZMODEM receiver to
resume a file it has part of (ZCRECOV).  Prints to stderr what the receiver
answered to each offer: "NAME: sent", "NAME: skipped", "NAME: cancelled";
exits 0 when the batch ended normally, 1 otherwise.
"""
import binascii
import os
import select
import sys
import termios
import tty
import zlib

SOH, STX, EOT, ACK, NAK, CAN = 1, 2, 4, 6, 21, 24
ZPAD, ZDLE, ZBIN, ZHEX, ZBIN32 = 0x2A, 0x18, 0x41, 0x42, 0x43
ZRQINIT, ZRINIT, ZSINIT, ZACK, ZFILE, ZSKIP, ZNAK, ZABORT, ZFIN, ZRPOS, ZDATA, ZEOF, ZFERR = range(13)
ZCAN = 16
ZCRCE, ZCRCG, ZCRCQ, ZCRCW = 0x68, 0x69, 0x6A, 0x6B
ZCBIN, ZCRECOV = 1, 3
TIMEOUT = 10.0


class Line:
    def __init__(self):
        self.rfd, self.wfd = 0, 1
        self.buf = b""
        if os.isatty(0):
            self.saved = termios.tcgetattr(0)
            tty.setraw(0, termios.TCSANOW)  # keeps what already waits
        else:
            self.saved = None

    def restore(self):
        if self.saved:
            termios.tcsetattr(0, termios.TCSADRAIN, self.saved)

    def write(self, data):
        while data:
            n = os.write(self.wfd, data)
            data = data[n:]

    def byte(self, timeout=TIMEOUT):
        """One byte, or None after the timeout."""
        if not self.buf:
            ready, _, _ = select.select([self.rfd], [], [], timeout)
            if not ready:
                return None
            chunk = os.read(self.rfd, 4096)
            if not chunk:
                raise EOFError
            self.buf = chunk
        b, self.buf = self.buf[0], self.buf[1:]
        return b


def crc16(data):
    return binascii.crc_hqx(bytes(data), 0)


# --- YMODEM -----------------------------------------------------------------

def y_block(number, payload, size):
    payload = payload.ljust(size, b"\x1a" if number else b"\0")
    head = bytes([STX if size == 1024 else SOH, number & 0xFF, 0xFF - (number & 0xFF)])
    return head + payload + crc16(payload).to_bytes(2, "big")


def y_send_block(line, block):
    """Sends a block until the receiver ACKs it; False on a cancel or 10 failures."""
    for _ in range(10):
        line.write(block)
        while True:
            b = line.byte()
            if b in (ACK, NAK, None, CAN):
                break
        if b == ACK:
            return True
        if b == CAN:
            return False
    return False


def y_wait_c(line):
    for _ in range(6):
        b = line.byte()
        if b == ord("C"):
            return True
        if b == CAN:
            return False
    return False


def ymodem(line, files):
    for name, data in files:
        if not y_wait_c(line):
            print(f"{name}: cancelled", file=sys.stderr)
            return False
        header = name.encode("latin-1") + b"\0" + f"{len(data)} 0 100644".encode() + b"\0"
        if not y_send_block(line, y_block(0, header, 128 if len(header) <= 128 else 1024)):
            print(f"{name}: cancelled", file=sys.stderr)
            return False
        if not y_wait_c(line):
            print(f"{name}: cancelled", file=sys.stderr)
            return False
        for i in range(0, len(data), 1024):
            if not y_send_block(line, y_block(i // 1024 + 1, data[i:i + 1024], 1024)):
                print(f"{name}: cancelled", file=sys.stderr)
                return False
        if not y_send_block(line, bytes([EOT])):  # NAKed once by most receivers
            print(f"{name}: cancelled", file=sys.stderr)
            return False
        print(f"{name}: sent", file=sys.stderr)
    if not y_wait_c(line):
        return False
    # The end of the batch: a receiver on a pty often loses its last ACK as
    # it exits, so a short wait and no answer is the end too.
    line.write(y_block(0, b"", 128))
    return line.byte(3.0) in (ACK, None)


# --- ZMODEM -----------------------------------------------------------------

ESCAPED = {ZDLE, 0x10, 0x11, 0x13, 0x90, 0x91, 0x93, 0x0D, 0x8D}


def zdle(data):
    out = bytearray()
    for b in data:
        if b in ESCAPED:
            out += bytes([ZDLE, b ^ 0x40])
        else:
            out.append(b)
    return bytes(out)


def hex_header(kind, p):
    body = bytes([kind]) + bytes(p)
    text = body.hex() + f"{crc16(body):04x}"
    tail = b"\r\x8a" + (b"" if kind in (ZACK, ZFIN) else b"\x11")
    return b"**" + bytes([ZDLE, ZHEX]) + text.encode() + tail


def bin_header(kind, p):
    body = bytes([kind]) + bytes(p)
    return bytes([ZPAD, ZDLE, ZBIN]) + zdle(body + crc16(body).to_bytes(2, "big"))


def subpacket(data, end):
    return zdle(data) + bytes([ZDLE, end]) + zdle(crc16(data + bytes([end])).to_bytes(2, "big"))


def position(p):
    return p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24


def pos_bytes(n):
    return [n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, (n >> 24) & 0xFF]


def unescaped(line):
    """One ZDLE-decoded byte; raises on a cancel (five CANs)."""
    b = line.byte()
    if b is None:
        raise TimeoutError
    if b != ZDLE:
        return b
    cans = 1
    while True:
        c = line.byte()
        if c is None:
            raise TimeoutError
        if c == ZDLE:
            cans += 1
            if cans >= 5:
                raise ConnectionAbortedError
            continue
        return c ^ 0x40


def read_header(line, timeout=TIMEOUT):
    """(type, [p0..p3]) of the next header; None after the timeout; raises
    ConnectionAbortedError on the receiver's cancel.  Damaged headers are
    skipped (the caller asks again)."""
    import time
    deadline = time.monotonic() + timeout
    cans = 0
    while time.monotonic() < deadline:
        b = line.byte(max(0.01, deadline - time.monotonic()))
        if b is None:
            return None
        if b == CAN:
            cans += 1
            if cans >= 5:
                raise ConnectionAbortedError
            continue
        cans = 0
        if b != ZPAD:
            continue
        b = line.byte()
        while b == ZPAD:
            b = line.byte()
        if b != ZDLE:
            continue
        style = line.byte()
        try:
            if style == ZHEX:
                text = bytes(line.byte() for _ in range(14))
                raw = bytes.fromhex(text.decode("ascii"))
                if crc16(raw[:5]) != int.from_bytes(raw[5:], "big"):
                    continue
                return raw[0], list(raw[1:5])
            if style == ZBIN:
                raw = bytes(unescaped(line) for _ in range(7))
                if crc16(raw[:5]) != int.from_bytes(raw[5:], "big"):
                    continue
                return raw[0], list(raw[1:5])
            if style == ZBIN32:
                raw = bytes(unescaped(line) for _ in range(9))
                if zlib.crc32(raw[:5]) != int.from_bytes(raw[5:], "little"):
                    continue
                return raw[0], list(raw[1:5])
        except (ValueError, TypeError, UnicodeDecodeError):
            continue
    return None


def expect(line, request, wanted, tries=5):
    """Sends the request until a header of a wanted type comes back; others
    (a receiver's repeated ZRINIT) are passed over.  None after the tries."""
    for _ in range(tries):
        line.buf = b""
        while select.select([line.rfd], [], [], 0)[0]:  # what came before the request
            if not os.read(line.rfd, 4096):
                raise EOFError
        line.write(request)
        while True:
            header = read_header(line)
            if header is None:
                break
            if header[0] in wanted:
                return header
    return None


def zmodem(line, files, recover):
    if not expect(line, b"rz\r" + hex_header(ZRQINIT, [0, 0, 0, 0]), (ZRINIT,)):
        return False
    left_files, left_bytes = len(files), sum(len(d) for _, d in files)
    for name, data in files:
        info = name.encode("latin-1") + b"\0" + f"{len(data)} 0 100644 0 {left_files} {left_bytes}".encode() + b"\0"
        left_files -= 1
        left_bytes -= len(data)
        flags = [0, 0, 0, ZCRECOV if recover else ZCBIN]  # ZF0 is the last byte
        answer = expect(line, bin_header(ZFILE, flags) + subpacket(info, ZCRCW), (ZRPOS, ZSKIP, ZFERR, ZABORT, ZFIN))
        if not answer or answer[0] != ZRPOS:
            print(f"{name}: skipped" if answer and answer[0] == ZSKIP else f"{name}: cancelled", file=sys.stderr)
            if answer and answer[0] == ZSKIP:
                continue
            return False
        offset = position(answer[1])
        sent = False
        for _ in range(20):
            line.write(bin_header(ZDATA, pos_bytes(offset)))
            for i in range(offset, len(data), 1024):
                chunk = data[i:i + 1024]
                line.write(subpacket(chunk, ZCRCE if i + 1024 >= len(data) else ZCRCG))
            if offset >= len(data):
                line.write(subpacket(b"", ZCRCE))
            line.write(hex_header(ZEOF, pos_bytes(len(data))))
            answer = read_header(line)
            if answer and answer[0] == ZRPOS:
                offset = position(answer[1])
                continue
            if answer and answer[0] in (ZRINIT, ZSKIP):
                sent = True
                break
            if answer is None:
                continue
            break
        print(f"{name}: {'sent' if sent else 'cancelled'}", file=sys.stderr)
        if not sent:
            return False
    if expect(line, hex_header(ZFIN, [0, 0, 0, 0]), (ZFIN,)):
        line.write(b"OO")
        return True
    return False


def main():
    args = sys.argv[1:]
    if not args or args[0] not in ("ymodem", "zmodem"):
        print(__doc__, file=sys.stderr)
        return 2
    protocol, args = args[0], args[1:]
    recover = "--recover" in args
    files = []
    for a in args:
        if a == "--recover":
            continue
        name, _, path = a.rpartition("=")
        with open(path, "rb") as f:
            files.append((name, f.read()))
    line = Line()
    try:
        ok = ymodem(line, files) if protocol == "ymodem" else zmodem(line, files, recover)
    except (ConnectionAbortedError, TimeoutError, EOFError):
        print("cancelled", file=sys.stderr)
        ok = False
    finally:
        line.restore()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
