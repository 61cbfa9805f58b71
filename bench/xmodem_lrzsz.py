#!/usr/bin/env python3
"""XMODEM throughput over a socat pty pair: the program against lrzsz in each
direction, side by side with lrzsz against itself in the same run.

Usage: bench/xmodem_lrzsz.py PATH/TO/xmodem_pty [RUNS] [MEGABYTES]

A transfer's time runs from the start until the receiving side has finished
(the file complete and the receiver ended): lrzsz's sender loses rx's last ACK
and then waits minutes, and the program's waits 3 s for it; that tail is not
throughput and is cut off (the sender is stopped once the receiver has ended).  The program's receiver judges a full block
at once and answers a lone end marker after two ticks of quiet; both are counted.
Stalls are the retries that lrzsz logs (time-outs, NAKs, re-sendings).
Prints KB/s per run, the medians, and the ratio to lrzsz's own.
"""
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time

SETTLE = 0.5  # seconds for a sender to open its port and start listening
RETRY = re.compile(rb"Retry \d+:|TIMEOUT|NAK on sector|Got [0-9a-f]+ for sector")


def pty_pair(directory):
    a, b = os.path.join(directory, "a"), os.path.join(directory, "b")
    for p in (a, b):
        if os.path.lexists(p):
            os.unlink(p)
    proc = subprocess.Popen(["socat", f"pty,raw,echo=0,link={a}", f"pty,raw,echo=0,link={b}"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not (os.path.exists(a) and os.path.exists(b)):
        time.sleep(0.005)
    return proc, a, b


def lrzsz(command, tty_path, directory, log):
    with open(tty_path, "r+b", buffering=0) as tty:
        return subprocess.Popen(command, stdin=tty, stdout=tty, stderr=log, cwd=directory)


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def one(kind, tool, directory, data):
    """One transfer; returns (seconds, stalls, ok)."""
    out = os.path.join(directory, "OUT.BIN")
    if os.path.exists(out):
        os.unlink(out)
    socat, a, b = pty_pair(directory)
    logs = [open(os.path.join(directory, f"log{i}"), "w+b") for i in range(2)]
    procs = []
    try:
        # The sender first, then (once it is listening) the receiver, whose
        # first NAK starts the transfer; the time runs from the receiver's start.
        if kind == "lrzsz sx -> rx":
            sender = lrzsz(["sx", "-X", "SEND.BIN"], a, directory, logs[1])
        elif kind == "sx -> program":
            sender = lrzsz(["sx", "-X", "SEND.BIN"], b, directory, logs[0])
        else:  # program -> rx
            sender = subprocess.Popen([tool, "send", a, directory, "SEND.BIN"], stdout=subprocess.DEVNULL)
        procs = [sender]
        time.sleep(SETTLE)
        start = time.monotonic()
        if kind == "sx -> program":
            receiver = subprocess.Popen([tool, "receive", a, directory, "OUT.BIN"], stdout=subprocess.DEVNULL)
        else:
            receiver = lrzsz(["rx", "-X", "OUT.BIN"], b, directory, logs[0])
        procs.append(receiver)
        receiver.wait(timeout=600)
        seconds = time.monotonic() - start
    finally:
        for p in procs:
            stop(p)
        stop(socat)
    stalls = 0
    for log in logs:
        log.seek(0)
        stalls += len(RETRY.findall(log.read()))
        log.close()
    with open(out, "rb") as f:
        ok = f.read() == data
    return seconds, stalls, ok


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    megabytes = float(sys.argv[3]) if len(sys.argv) > 3 else 1
    size = int(megabytes * (1 << 20)) // 128 * 128
    kinds = ["lrzsz sx -> rx", "sx -> program", "program -> rx"]
    results = {k: [] for k in kinds}
    with tempfile.TemporaryDirectory(prefix="quendix-xbench-") as directory:
        data = random.Random(7).randbytes(size)
        with open(os.path.join(directory, "SEND.BIN"), "wb") as f:
            f.write(data)
        for run in range(runs):
            for kind in kinds:
                seconds, stalls, ok = one(kind, tool, directory, data)
                results[kind].append((seconds, stalls, ok))
                print(f"run {run + 1}  {kind:15s}  {size / 1024 / seconds:8.1f} KB/s  {seconds:7.2f} s  "
                      f"stalls {stalls}  {'ok' if ok else 'FILE DIFFERS'}", flush=True)
    print()
    medians = {k: statistics.median(size / 1024 / s for s, _, _ in v) for k, v in results.items()}
    for kind in kinds:
        stalls = sum(st for _, st, _ in results[kind])
        bad = sum(1 for _, _, ok in results[kind] if not ok)
        ratio = medians[kind] / medians["lrzsz sx -> rx"]
        print(f"{kind:15s}  median {medians[kind]:8.1f} KB/s  {ratio:5.2f}x lrzsz  stalls {stalls}  "
              f"bad files {bad}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
