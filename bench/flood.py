#!/usr/bin/env python3
"""Whole-program flood: 5 MB of text lines written into a socat pty pair
while the real program runs in tmux at 80x25, timed until the last line is on
the screen; the same for picocom in the same set-up, side by side.

Usage: bench/flood.py path/to/quendix [megabytes]
Prints the time and CPU of each and the ratios.
"""
import os
import shutil
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from tmuxlib import PtyPair, Tmux  # noqa: E402
from idle_cpu import find_child, proc_stats  # noqa: E402

MARKER = "END-OF-FLOOD-7F3A"


def flood_text(megabytes):
    lines = []
    size = 0
    n = 0
    while size < megabytes * 1_000_000:
        line = f"{n:08d} The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.\r\n"
        lines.append(line)
        size += len(line)
        n += 1
    lines.append(MARKER + "\r\n")
    return "".join(lines).encode()


def measure(command, name, env, ready, data):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    try:
        tmux.start(command.replace("PTY", pty.a), env=dict(env, QUENDIX_COM1=pty.a))
        if ready:
            tmux.wait_text(ready, timeout=15)
        time.sleep(1.0)
        pid = find_child(tmux, name)
        pty.drain()
        fd = os.open(pty.b, os.O_WRONLY | os.O_NOCTTY)

        def writer():
            view = memoryview(data)
            while view:
                n = os.write(fd, view[:65536])
                view = view[n:]

        stop = threading.Event()

        def reader():
            # The remote reads what the terminal sends (its XOFF/XON), as a host would.
            while not stop.is_set():
                pty.drain()
                time.sleep(0.005)

        cpu0, _ = proc_stats(pid)
        start = time.time()
        t = threading.Thread(target=writer)
        r = threading.Thread(target=reader)
        t.start()
        r.start()
        while MARKER not in tmux.screen():
            if time.time() - start > 600:
                raise RuntimeError(f"{name}: the flood did not reach the screen in 600 s")
            time.sleep(0.01)
        elapsed = time.time() - start
        cpu1, _ = proc_stats(pid)
        t.join()
        stop.set()
        r.join()
        os.close(fd)
        return elapsed, cpu1 - cpu0
    finally:
        tmux.close()
        pty.close()


def main():
    program = os.path.abspath(sys.argv[1])
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    data = flood_text(megabytes)
    name = os.path.basename(program)
    q_time, q_cpu = measure(program, name, {"QUENDIX_SOUND": "off"}, "Proceed", data)
    print(f"{name}: {len(data) / 1e6:.1f} MB on screen in {q_time:.2f} s "
          f"({len(data) / 1e6 / q_time:.2f} MB/s), {q_cpu:.0f} ms CPU")
    if not shutil.which("picocom"):
        print("picocom not installed (apt-get install picocom): no reference")
        return
    p_time, p_cpu = measure("picocom -q -b 9600 PTY", "picocom", {}, None, data)
    print(f"picocom: {len(data) / 1e6:.1f} MB on screen in {p_time:.2f} s "
          f"({len(data) / 1e6 / p_time:.2f} MB/s), {p_cpu:.0f} ms CPU")
    print(f"speed ratio {name}/picocom: {p_time / q_time:.2f}x faster; CPU ratio: {q_cpu / max(p_cpu, 1):.2f}")


if __name__ == "__main__":
    main()
