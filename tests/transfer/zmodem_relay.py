#!/usr/bin/env python3
"""ZMODEM over a damaged line: the program against lrzsz with line_relay
between them flipping bits, dropping bytes and holding the stream, one run
per seed and direction (sz -> program, program -> rz), two runs at a time.

Usage: zmodem_relay.py [--seeds N] [--rate R] [--size BYTES] [--limit S]
                       [--jobs J] [--lrzsz] [--peer-pty] PATH/TO/quendix PATH/TO/line_relay

The first 64 bytes each way pass undamaged (the opening handshake: sz says
ZRQINIT once, then waits a minute).  Each run either ends with the file byte for byte the original and the
program saying "complete", or with the program saying "FAILED" and what it
kept a true beginning of the original.  A run with no end within --limit
seconds is cancelled with Esc and must then say FAILED.  Faults:
  WRONG    said complete, but the file differs or is missing
  PARTIAL  said FAILED, but the kept part is not the original's beginning
  HUNG     no end even after the cancel
The table: seed, direction, outcome, seconds, and what the relay did to
each direction (f flipped, d dropped, w delays).

lrzsz sits on a socket pair (line_relay --socket; --peer-pty puts it on a
pty, where its closing bytes are often lost as it exits).  --lrzsz puts
lrzsz on both ends (rz receives from sz through the relay): the rig's own
check, which needs no program.  The default rate is 0.2% of the bytes, not the relay's 1%:
at 1% lrzsz against itself hardly ever finishes a 12 KB file (a 1 KB
subpacket nearly always takes a hit), so a table at 1% would show nothing
but cancels.  Exits 77 (skipped) when tmux or lrzsz is missing, or (without
--lrzsz) when the program has no ZMODEM.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import relaylib  # noqa: E402

NAME = "RELAY.BIN"
# The opening handshake passes undamaged: sz says ZRQINIT once and then waits
# a minute, so a damaged one would only time the run out.
SPARE = 64
DIRECTIONS = ("sz>program", "program>rz")


def payload(seed, direction, size):
    return random.Random(seed * 16 + DIRECTIONS.index(direction)).randbytes(size)


def find_file(directory, name):
    for entry in os.listdir(directory):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def read_or_none(path):
    if path and os.path.exists(path):
        with open(path, "rb") as f:
            return f.read()
    return None


def judge(said, got, data):
    """(outcome, fault?) from what the receiving side said and kept."""
    if said == "complete":
        return ("complete", False) if got == data else ("WRONG", True)
    if said is not None and said.upper().startswith("FAILED"):
        if got is not None and not data.startswith(got):
            return ("PARTIAL", True)
        return ("failed", False)
    return ("HUNG", True)


def program_run(args, seed, direction):
    data = payload(seed, direction, args.size)
    with tempfile.TemporaryDirectory(prefix="quendix-zrelay-") as d:
        work, other = os.path.join(d, "work"), os.path.join(d, "other")
        os.mkdir(work)
        os.mkdir(other)
        sender_dir = other if direction == "sz>program" else work
        with open(os.path.join(sender_dir, NAME), "wb") as f:
            f.write(data)
        relay = relaylib.Relay(args.relay, d, seed=seed, rate=args.rate, socket=not args.peer_pty,
                               extra=("--spare", str(SPARE)))
        try:
            result = program_case(args, relay, work, other, data, direction)
        finally:
            relay.close()
        return (seed, direction) + result[:2] + (relaylib.counts_text(relay.counts("total")),) + result[2:]


def program_case(args, relay, work, other, data, direction):
    """One transfer; (outcome, seconds, note, fault)."""
    prog = None
    start = time.monotonic()
    note = ""
    try:
        prog = relaylib.Program(args.program, relay.pty, work)
        start = time.monotonic()
        if direction == "sz>program":
            kind = "ZMODEM receive"
            relay.run(f"cd '{other}' && exec sz {NAME}")
        else:
            kind = "ZMODEM send"
            relay.run(f"cd '{other}' && exec rz")
            # rz says ZRINIT again after 10 s when the first one was damaged.
            if prog.wait_any(["specification:"], args.limit):
                prog.answer(NAME)
        left = max(1.0, args.limit - (time.monotonic() - start))
        said, screen = relaylib.wait_outcome(prog, kind, NAME, left)
        if said is None:
            prog.tmux.send("Escape")
            said, screen = relaylib.wait_outcome(prog, kind, NAME, 20)
            note = "Esc at the limit"
        seconds = time.monotonic() - start
        relay.wait_ended(10)
        if relaylib.shows_protocol(screen):
            return "SHOWN", seconds, "protocol bytes on the screen", True
        kept = find_file(work if direction == "sz>program" else other, NAME)
        outcome, fault = judge(said, read_or_none(kept), data)
        if fault:
            note = f"{note} said {said!r}; {len(read_or_none(kept) or b'')} bytes kept".strip()
        return outcome, seconds, note, fault
    finally:
        if prog:
            prog.close()


def lrzsz_run(args, seed, direction):
    """The same with lrzsz on both ends: rz on the receiving side of the
    direction, sz on the other; rz's exit code says complete or failed."""
    data = payload(seed, direction, args.size)
    with tempfile.TemporaryDirectory(prefix="quendix-zrelay-") as d:
        src, dst = os.path.join(d, "src"), os.path.join(d, "dst")
        os.mkdir(src)
        os.mkdir(dst)
        with open(os.path.join(src, NAME), "wb") as f:
            f.write(data)
        sz, rz = f"cd '{src}' && exec sz {NAME}", f"cd '{dst}' && exec rz"
        # The program's place is the relay's line side.
        line, peer = (rz, sz) if direction == "sz>program" else (sz, rz)
        err = os.path.join(d, "relay.err")
        start = time.monotonic()
        with open(err, "wb") as e:
            r = subprocess.run([args.relay, "--socket", "--seed", str(seed), "--rate", str(args.rate),
                                "--spare", str(SPARE), "--timeout", str(args.limit),
                                "--peer-log", os.path.join(d, "peer.log"), "--line", line, "--", "sh", "-c", peer],
                               stdout=subprocess.PIPE, stderr=e,
                               text=True, timeout=args.limit + 30)
        seconds = time.monotonic() - start
        codes = {}
        for text in r.stdout.splitlines():
            if text.startswith("line ended "):
                codes["line"] = int(text.split()[2])
            elif text.startswith("ended "):
                codes["peer"] = int(text.split()[1])
        rz_code = codes.get("line" if direction == "sz>program" else "peer")
        said = "complete" if rz_code == 0 else f"FAILED: rz exit {rz_code}"
        note = "cancelled" if r.returncode == 124 else ""
        got = read_or_none(find_file(dst, NAME))
        outcome, fault = judge(said, got, data)
        with open(err) as f:
            counts = relaylib.counts_text(relaylib.parse_counts(f.read(), "total"))
        return seed, direction, outcome, seconds, counts, note, fault


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seeds", type=int, default=20, help="seeds 1..N per direction (default 20)")
    parser.add_argument("--rate", type=float, default=0.002, help="damaged fraction of the bytes (default 0.002)")
    parser.add_argument("--size", type=int, default=12 * 1024, help="file size in bytes (default 12 KB)")
    parser.add_argument("--limit", type=float, default=45, help="seconds before a run is cancelled (default 45)")
    parser.add_argument("--jobs", type=int, default=2, help="runs at a time (default 2)")
    parser.add_argument("--lrzsz", action="store_true", help="lrzsz on both ends: the rig's own check")
    parser.add_argument("--peer-pty", action="store_true",
                        help="lrzsz on a pty (its last bytes may be lost as it exits) instead of a socket pair")
    parser.add_argument("program")
    parser.add_argument("relay")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.relay = os.path.abspath(args.relay)
    for command in ("sz", "rz", "tmux"):
        if not shutil.which(command):
            print(f"SKIP: {command} is not installed")
            return relaylib.SKIP
    if not args.lrzsz and not relaylib.has_zmodem(args.program):
        print("SKIP: the program has no ZMODEM (it refuses --no-autostart); --lrzsz checks the rig alone")
        return relaylib.SKIP
    run = lrzsz_run if args.lrzsz else program_run
    jobs = [(seed, direction) for seed in range(1, args.seeds + 1) for direction in DIRECTIONS]
    print(f"{'seed':>4}  {'direction':11s}  {'outcome':9s}  {'seconds':>7}  relay (f flipped, d dropped, w delays)")
    faults = 0
    rows = []
    began = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run, args, seed, direction) for seed, direction in jobs]
        for future in futures:
            try:
                seed, direction, outcome, seconds, counts, note, fault = future.result()
            except Exception as e:  # a run that could not be set up is a fault too
                seed, direction = jobs[futures.index(future)]
                outcome, seconds, counts, note, fault = "ERROR", 0.0, "", str(e)[:200], True
            faults += fault
            rows.append(outcome)
            print(f"{seed:4d}  {direction:11s}  {outcome:9s}  {seconds:7.1f}  {counts}  {note}", flush=True)
    summary = {o: rows.count(o) for o in sorted(set(rows))}
    print(f"{len(rows)} runs in {time.monotonic() - began:.0f} s: {summary}; load {os.getloadavg()[0]:.2f}")
    print(f"{len(rows) - faults} passed, {faults} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
