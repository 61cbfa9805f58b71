#!/usr/bin/env python3
"""line_relay on its own: a peer on one pty writes 96 KB (every byte value)
through the relay to `cat` on the other pty, which keeps what it gets.

- no damage (rate 0), and damage on the other direction only: the bytes
  arrive exactly; with --spare the first bytes do;
- damage: the same seed damages the same way twice (a failing seed can be
  replayed); another seed damages otherwise; what arrived is as long as what
  was sent less the bytes the relay says it dropped.

Usage: line_relay_check.py PATH/TO/line_relay
"""
import os
import random
import re
import subprocess
import sys
import tempfile

SIZE = 96 * 1024
COUNTS = re.compile(r"relay total peer->line: (\d+) bytes, (\d+) flipped, (\d+) dropped, (\d+) delayed")


def relay(tool, directory, *options):
    """Runs one transfer; (bytes that arrived, (sent, flipped, dropped, delayed))."""
    out = os.path.join(directory, "out")
    if os.path.exists(out):
        os.unlink(out)
    r = subprocess.run([tool, "--delay-ms", "3", "--linger", "0.5", "--timeout", "60", *options,
                        "--line", f"exec cat > '{out}'", "--", "cat", os.path.join(directory, "src")],
                       capture_output=True, text=True, timeout=90)
    m = COUNTS.search(r.stderr)
    if r.returncode != 0 or not m:
        raise AssertionError(f"line_relay {options}: exit {r.returncode}\n{r.stdout}{r.stderr}")
    with open(out, "rb") as f:
        return f.read(), tuple(int(x) for x in m.groups())


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = os.path.abspath(sys.argv[1])
    failures = []
    passed = []
    with tempfile.TemporaryDirectory(prefix="quendix-relay-") as d:
        data = bytes(range(256)) * 16 + random.Random(3).randbytes(SIZE - 4096)
        with open(os.path.join(d, "src"), "wb") as f:
            f.write(data)

        def check(what, condition, detail=""):
            print(f"{'ok' if condition else 'FAIL'}: {what}" + (f" ({detail})" if detail and not condition else ""))
            (passed if condition else failures).append(what)

        for what, options in (("rate 0 passes every byte", ("--rate", "0")),
                              ("damage on the line's direction only leaves the peer's alone",
                               ("--rate", "0.05", "--only", "ab"))):
            got, counts = relay(tool, d, *options)
            check(what, got == data and counts == (SIZE, 0, 0, 0), f"{len(got)} bytes, counts {counts}")

        spared, _ = relay(tool, d, "--rate", "0.5", "--spare", "4096")
        check("the spared opening passes undamaged", spared[:4096] == data[:4096] and spared[4096:] != data[4096:])

        first, counts = relay(tool, d, "--rate", "0.01", "--seed", "7")
        again, counts_again = relay(tool, d, "--rate", "0.01", "--seed", "7")
        other, _ = relay(tool, d, "--rate", "0.01", "--seed", "8")
        _, flipped, dropped, delayed = counts
        check("the same seed damages the same way", first == again and counts == counts_again)
        check("another seed damages otherwise", first != other)
        check("each kind of damage happens at 1%", min(flipped, dropped, delayed) > 0, f"counts {counts}")
        check("what arrives is what was sent less the dropped bytes", len(first) == SIZE - dropped,
              f"{len(first)} bytes, {dropped} dropped")
    print(f"{len(passed)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
