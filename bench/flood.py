#!/usr/bin/env python3
"""Whole-program flood: 5 MB of text lines written into a socat pty pair
while the real program runs in tmux at 80x25, timed until the last line is on
the screen; the same for picocom in the same set-up, side by side.

Usage: bench/flood.py path/to/quendix [megabytes] [runs] [path/to/other/quendix]
Runs each program `runs` times (default 7), interleaved, and prints the
medians: time, the program's own CPU (user + system) and the tmux server's
CPU while showing it, and the ratios to picocom; the load average before and
after says how busy the machine was.  A second quendix (an older
build, say) is measured in the same runs for a before/after comparison.
"""
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from tmuxlib import PtyPair, Tmux  # noqa: E402
from idle_cpu import find_child  # noqa: E402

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


class ScreenWatch:
    """Reads the pane's screen through one tmux control-mode client, so that
    looking for the last line every few milliseconds costs no process start
    (a tmux client per look would take more CPU than the programs measured)."""

    def __init__(self, tmux):
        self.session = tmux.session
        self.proc = subprocess.Popen(
            ["tmux", "-S", tmux.socket, "-C", "attach-session", "-t", tmux.session, "-f", "no-output,ignore-size"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def screen(self):
        self.proc.stdin.write(f"capture-pane -p -t {self.session}\n".encode())
        self.proc.stdin.flush()
        lines, inside = [], False
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the tmux control client ended")
            if line.startswith(b"%begin"):
                lines, inside = [], True
            elif line.startswith((b"%end", b"%error")):
                if inside:
                    return b"".join(lines).decode(errors="replace")
            elif inside:
                lines.append(line)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=5)


def cpu_ms(pid):
    """CPU time (user + system) of a process in ms, to the nanosecond where
    the kernel keeps run times (the sum over its threads), else in clock ticks."""
    try:
        total = 0
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        if total > 0:
            return total / 1e6
    except (OSError, ValueError, IndexError):
        pass
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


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

        server = int(subprocess.run(["tmux", "-S", tmux.socket, "display-message", "-p", "#{pid}"],
                                    capture_output=True, text=True).stdout.strip())
        watch = ScreenWatch(tmux)
        watch.screen()
        cpu0 = cpu_ms(pid)
        srv0 = cpu_ms(server)
        start = time.time()
        t = threading.Thread(target=writer)
        r = threading.Thread(target=reader)
        t.start()
        r.start()
        while MARKER not in watch.screen():
            if time.time() - start > 600:
                raise RuntimeError(f"{name}: the flood did not reach the screen in 600 s")
            time.sleep(0.005)
        elapsed = time.time() - start
        cpu1 = cpu_ms(pid)
        srv1 = cpu_ms(server)
        t.join()
        stop.set()
        r.join()
        watch.close()
        os.close(fd)
        return elapsed, cpu1 - cpu0, srv1 - srv0
    finally:
        tmux.close()
        pty.close()


def main():
    program = os.path.abspath(sys.argv[1])
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    other = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
    data = flood_text(megabytes)
    subjects = [("quendix", program)]
    if other:
        subjects.append(("other", other))
    have_picocom = shutil.which("picocom") is not None
    results = {label: [] for label, _ in subjects}
    results["picocom"] = []
    print("load average before: " + " ".join(f"{x:.2f}" for x in os.getloadavg()), flush=True)
    for run in range(runs):
        for label, path in subjects:
            results[label].append(measure(path, os.path.basename(path), {"QUENDIX_SOUND": "off"},
                                          "Proceed", data))
        if have_picocom:
            results["picocom"].append(measure("picocom -q -b 9600 PTY", "picocom", {}, None, data))
        print(f"run {run + 1}: " + "; ".join(
            f"{k} {v[-1][0]:.2f} s {v[-1][1]:.1f} ms CPU (tmux {v[-1][2]:.1f} ms)" for k, v in results.items() if v),
            flush=True)

    def med(label, i):
        return statistics.median(r[i] for r in results[label])

    print("load average after: " + " ".join(f"{x:.2f}" for x in os.getloadavg()))
    size = len(data) / 1e6
    for label, path in subjects + ([("picocom", "picocom")] if have_picocom else []):
        t, cpu, srv = med(label, 0), med(label, 1), med(label, 2)
        print(f"{label} ({path}): median of {runs}: {size:.1f} MB on screen in {t:.2f} s ({size / t:.2f} MB/s), "
              f"{cpu:.1f} ms CPU; tmux server {srv:.1f} ms CPU")
    if not have_picocom:
        print("picocom not installed (apt-get install picocom): no reference")
        return
    for label, path in subjects:
        print(f"{label}/picocom: {med('picocom', 0) / med(label, 0):.2f}x as fast; "
              f"CPU ratio {med(label, 1) / max(med('picocom', 1), 1):.2f}; "
              f"tmux server CPU ratio {med(label, 2) / max(med('picocom', 2), 1):.2f}")


if __name__ == "__main__":
    main()
