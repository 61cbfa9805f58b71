#!/usr/bin/env python3
"""XMODEM-1K send against the checksum XMODEM send of the Alt-T path, over a
socat pty pair, with a quick receiver on the other end (this script: it
answers every block at once, so the time measured is the program's).

Usage: bench/xmodem1k_speed.py PATH/TO/xmodem_pty [RUNS] [KILOBYTES]

The checksum receiver asks with NAK and judges 132-byte blocks; the CRC one
asks with "C" and takes 1029-byte (and 133-byte) blocks.  Both ACK the end
marker.  Prints KB/s per run, the medians and their ratio.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

SOH, STX, EOT, ACK, NAK = 1, 2, 4, 6, 21


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def read_exactly(fd, n, deadline):
    buf = b""
    while len(buf) < n:
        if time.monotonic() > deadline:
            raise TimeoutError(f"{len(buf)} of {n} bytes")
        try:
            chunk = os.read(fd, n - len(buf))
            buf += chunk
        except BlockingIOError:
            time.sleep(0.0002)
    return buf


def receive(fd, crc, deadline):
    """Asks, then takes blocks until EOT; returns the data."""
    os.write(fd, b"C" if crc else bytes([NAK]))
    data = b""
    while True:
        start = read_exactly(fd, 1, deadline)[0]
        if start == EOT:
            os.write(fd, bytes([ACK]))
            return data
        if start not in (SOH, STX):
            continue
        size = 1024 if start == STX else 128
        rest = read_exactly(fd, 2 + size + (2 if crc else 1), deadline)
        payload = rest[2:2 + size]
        if crc:
            good = crc16(payload) == (rest[-2] << 8 | rest[-1])
        else:
            good = sum(payload) & 0xFF == rest[-1]
        if good:
            data += payload
        os.write(fd, bytes([ACK if good else NAK]))


def one(tool, mode, directory, data):
    a, b = os.path.join(directory, "a"), os.path.join(directory, "b")
    for p in (a, b):
        if os.path.lexists(p):
            os.unlink(p)
    socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={a}", f"pty,raw,echo=0,link={b}"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not (os.path.exists(a) and os.path.exists(b)):
            time.sleep(0.005)
        fd = os.open(b, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        sender = subprocess.Popen([tool, mode, a, directory, "SEND.BIN"], stdout=subprocess.PIPE)
        sender.stdout.readline()  # "ready"
        start = time.monotonic()
        got = receive(fd, mode == "send1k", start + 600)
        seconds = time.monotonic() - start
        sender.wait(timeout=30)
        os.close(fd)
    finally:
        socat.terminate()
        socat.wait()
    return seconds, got[:len(data)] == data


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    size = int(float(sys.argv[3]) * 1024) if len(sys.argv) > 3 else 256 * 1024
    results = {"send": [], "send1k": []}
    with tempfile.TemporaryDirectory(prefix="quendix-x1kbench-") as directory:
        data = random.Random(7).randbytes(size)
        with open(os.path.join(directory, "SEND.BIN"), "wb") as f:
            f.write(data)
        for run in range(runs):
            for mode in results:
                seconds, ok = one(tool, mode, directory, data)
                results[mode].append(size / 1024 / seconds)
                print(f"run {run + 1}  {mode:7s} {size / 1024 / seconds:9.1f} KB/s  {seconds:6.2f} s  "
                      f"{'ok' if ok else 'DATA DIFFERS'}", flush=True)
    checksum = statistics.median(results["send"])
    onek = statistics.median(results["send1k"])
    print(f"\nchecksum XMODEM median {checksum:9.1f} KB/s\nXMODEM-1K       median {onek:9.1f} KB/s"
          f"\nratio {onek / checksum:.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
