#!/usr/bin/env python3
"""ZMODEM and XMODEM-1K throughput: the program (in tmux, COM1 on
line_relay's pty, no damage) against lrzsz in each direction, side by side
with lrzsz against itself through the same relay in the same run; and the
program's checksum XMODEM of today (Alt-R / Alt-T with "=X") beside its
XMODEM-1K.

Usage: bench/zmodem_lrzsz.py PATH/TO/quendix PATH/TO/line_relay [RUNS] [MEGABYTES]

A transfer's time runs from the start of the peer (the program already
waiting where it must) until the receiving side's file is complete: the
protocols' closing handshakes are not throughput.  A stall is a gap of more
than 1 s in which the received file did not grow, once it had begun.  The peers sit on a socket
pair (see line_relay --socket); lrzsz against itself has its peer so and its
other end on the relay's pty, where the program sits (--line-pty): the pty's
small buffer costs a receiver there the same for both.
Prints KB/s per run, then the medians, the stalls and the ratio to lrzsz's
own.  Kinds the program does not have yet (no ZMODEM) are left out.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "transfer"))
import relaylib  # noqa: E402

STALL = 1.0
LIMIT = 600


def watch(path, size, proc_done=lambda: False, limit=LIMIT):
    """Polls a growing file until it has `size` bytes; (seconds, stalls)."""
    start = last_change = time.monotonic()
    last = -1
    stalls = 0
    while time.monotonic() - start < limit:
        now = time.monotonic()
        n = os.path.getsize(path) if os.path.exists(path) else 0
        if n != last:
            if now - last_change > STALL and last > 0:  # the wait for the start is not a stall
                stalls += 1
            last, last_change = n, now
        if n >= size:
            return now - start, stalls
        if proc_done():
            break
        time.sleep(0.02)
    return None, stalls


def lrzsz_pair(relay, directory, sender, receiver, out, size):
    """lrzsz against itself through the relay (both ends commands)."""
    src = os.path.join(directory, "src")
    dst = os.path.join(directory, "dst")
    proc = subprocess.Popen([relay, "--socket", "--line-pty", "--rate", "0", "--timeout", str(LIMIT),
                             "--line", f"cd '{dst}' && exec {receiver}", "--", "sh", "-c",
                             f"cd '{src}' && exec {sender}"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return watch(os.path.join(dst, out), size, lambda: proc.poll() is not None)
    finally:
        proc.terminate()
        proc.wait()


def program_run(args, directory, kind, size):
    """One transfer with the program on one end; (seconds, stalls)."""
    work = os.path.join(directory, "work")
    other = os.path.join(directory, "src")
    relay = relaylib.Relay(args.relay, directory, socket=True)
    prog = relaylib.Program(args.program, relay.pty, work)
    dst = os.path.join(directory, "dst")
    try:
        if kind == "sz -> program":
            relay.run(f"cd '{other}' && exec sz -b DOWN.BIN")
            return watch(os.path.join(work, "DOWN.BIN"), size)
        if kind == "program -> rz":
            relay.run(f"cd '{dst}' && exec rz")
            prog.wait_prompt(30)
            prog.answer("SEND.BIN")
            return watch(os.path.join(dst, "SEND.BIN"), size)
        if kind == "sx -k -> program 7":
            relay.run(f"cd '{other}' && exec sx -k SEND.BIN")
            prog.extras("7")
            prog.wait_prompt()
            prog.answer("OUT.BIN")
            return watch(os.path.join(work, "OUT.BIN"), size)
        if kind == "program 8 -> rx -c":
            relay.run(f"cd '{dst}' && exec rx -c OUT.BIN")
            prog.extras("8")
            prog.wait_prompt()
            prog.answer("SEND.BIN")
            return watch(os.path.join(dst, "OUT.BIN"), size)
        if kind == "sx -> program Alt-R":
            relay.run(f"cd '{other}' && exec sx SEND.BIN")
            prog.tmux.send("M-r")
            prog.wait_prompt()
            prog.answer("OUT.BIN=x")
            return watch(os.path.join(work, "OUT.BIN"), size)
        if kind == "program Alt-T -> rx":
            relay.run(f"cd '{dst}' && exec rx OUT.BIN")
            prog.tmux.send("M-t")
            prog.wait_prompt()
            prog.answer("SEND.BIN=x")
            return watch(os.path.join(dst, "OUT.BIN"), size)
        raise ValueError(kind)
    finally:
        prog.close()
        relay.close()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    class Args:
        program = os.path.abspath(sys.argv[1])
        relay = os.path.abspath(sys.argv[2])
    args = Args()
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    megabytes = float(sys.argv[4]) if len(sys.argv) > 4 else 4
    size = int(megabytes * (1 << 20)) // 1024 * 1024  # whole 1K blocks: XMODEM adds no padding
    zmodem = relaylib.has_zmodem(args.program)
    lrzsz_kinds = {"lrzsz sz -> rz": ("sz -b DOWN.BIN", "rz", "DOWN.BIN"),
                   "lrzsz sx -k -> rx -c": ("sx -k SEND.BIN", "rx -c OUT.BIN", "OUT.BIN"),
                   "lrzsz sx -> rx": ("sx SEND.BIN", "rx OUT.BIN", "OUT.BIN")}
    program_kinds = ["sz -> program", "program -> rz", "sx -k -> program 7", "program 8 -> rx -c"] if zmodem else []
    program_kinds += ["sx -> program Alt-R", "program Alt-T -> rx"]
    if not zmodem:
        print("the program has no ZMODEM yet: its ZMODEM and XMODEM-1K runs are left out")
    kinds = list(lrzsz_kinds) + program_kinds
    results = {k: [] for k in kinds}
    with tempfile.TemporaryDirectory(prefix="quendix-zbench-") as directory:
        content = random.Random(7).randbytes(size)
        for sub in ("src", "dst", "work"):
            os.mkdir(os.path.join(directory, sub))
        for sub, name in (("src", "SEND.BIN"), ("src", "DOWN.BIN"), ("work", "SEND.BIN")):
            with open(os.path.join(directory, sub, name), "wb") as f:
                f.write(content)
        for run in range(runs):
            for kind in kinds:
                for leftover in os.listdir(os.path.join(directory, "dst")):
                    os.unlink(os.path.join(directory, "dst", leftover))
                for leftover in os.listdir(os.path.join(directory, "work")):
                    if leftover.upper().startswith(("DOWN.BIN", "OUT.BIN")):
                        os.unlink(os.path.join(directory, "work", leftover))
                if kind in lrzsz_kinds:
                    sender, receiver, out = lrzsz_kinds[kind]
                    seconds, stalls = lrzsz_pair(args.relay, directory, sender, receiver, out, size)
                else:
                    seconds, stalls = program_run(args, directory, kind, size)
                results[kind].append((seconds, stalls))
                rate = f"{size / 1024 / seconds:8.1f} KB/s  {seconds:7.2f} s" if seconds else "   (no end)"
                print(f"run {run + 1}  {kind:22s}  {rate}  stalls {stalls}", flush=True)
    print(f"\n{megabytes:g} MB, {runs} runs; load {os.getloadavg()[0]:.2f}")
    medians = {}
    for kind in kinds:
        done = [size / 1024 / s for s, _ in results[kind] if s]
        medians[kind] = statistics.median(done) if done else None
    base = {"sz": "lrzsz sz -> rz", "rz": "lrzsz sz -> rz", "-k": "lrzsz sx -k -> rx -c", "-c": "lrzsz sx -k -> rx -c"}
    for kind in kinds:
        stalls = sum(st for _, st in results[kind])
        unfinished = sum(1 for s, _ in results[kind] if not s)
        ref = next((v for k, v in base.items() if k in kind.split()), "lrzsz sx -> rx")
        ratio = (f"{medians[kind] / medians[ref]:5.2f}x {ref}" if medians[kind] and medians.get(ref) else "")
        median = f"{medians[kind]:8.1f} KB/s" if medians[kind] else "     n/a"
        print(f"{kind:22s}  median {median}  stalls {stalls}  unfinished {unfinished}  {ratio}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
