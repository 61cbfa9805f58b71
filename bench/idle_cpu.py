#!/usr/bin/env python3
"""Idle cost of the real program: CPU time and voluntary context switches
over 10 s while nothing happens, side by side with picocom in the same set-up.

Usage: bench/idle_cpu.py path/to/quendix [seconds]
The program runs in tmux at 80x25 with COM1 on one end of a socat pty pair.
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from tmuxlib import PtyPair, Tmux  # noqa: E402


def proc_stats(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    cpu_ms = (int(fields[11]) + int(fields[12])) * 1000 / ticks
    vol = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches"):
                vol = int(line.split()[1])
    return cpu_ms, vol


def find_child(tmux, name):
    pane = tmux.pane_pid()
    for _ in range(100):
        out = subprocess.run(["pgrep", "-P", str(pane), "-x", name], capture_output=True, text=True).stdout.split()
        if out:
            return int(out[0])
        if name in open(f"/proc/{pane}/comm").read():
            return pane
        time.sleep(0.05)
    raise RuntimeError(f"{name} did not start")


def measure(command, name, env, seconds, ready_text):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    try:
        env = dict({"QUENDIX_COM1": pty.a}, **env)
        tmux.start(command.replace("PTY", pty.a), env=env)
        if ready_text:
            tmux.wait_text(ready_text, timeout=15)
        time.sleep(1.0)
        pid = find_child(tmux, name)
        c0, v0 = proc_stats(pid)
        time.sleep(seconds)
        c1, v1 = proc_stats(pid)
        return c1 - c0, v1 - v0
    finally:
        tmux.close()
        pty.close()


def main():
    program = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    cpu, vol = measure(program, os.path.basename(program), {"QUENDIX_SOUND": "off"}, seconds, "Proceed")
    print(f"{os.path.basename(program)} (pty line): {cpu:.0f} ms CPU, {vol} voluntary context switches in {seconds:.0f} s idle")
    cpu, vol = measure(program, os.path.basename(program), {"QUENDIX_SOUND": "off", "QUENDIX_COM1": "modem"},
                       seconds, "Proceed")
    print(f"{os.path.basename(program)} (built-in modem): {cpu:.0f} ms CPU, {vol} voluntary context switches "
          f"in {seconds:.0f} s idle")
    if shutil.which("picocom"):
        cpu, vol = measure("picocom -q PTY", "picocom", {}, seconds, None)
        print(f"picocom: {cpu:.0f} ms CPU, {vol} voluntary context switches in {seconds:.0f} s idle")
    else:
        print("picocom not installed (apt-get install picocom) - no reference figure")


if __name__ == "__main__":
    main()
