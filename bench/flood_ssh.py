#!/usr/bin/env python3
"""The built-in modem's SSH path under a flood: a private sshd on loopback
(the e2e test's set-up: its own host key, a test agent holding the login
key), and a remote `cat` of 5 MB of text lines.  quendix dials
ssh://root@127.0.0.1:PORT with ATDT; `ssh -tt` to the same server in the
same tmux set-up is the reference.  Both are logged in first; the time runs
from the Enter of the `cat` command until the last line is on the screen.

Usage: bench/flood_ssh.py path/to/quendix [megabytes] [runs]
Prints the medians of time, of the client's own CPU (user + system: the
program, or ssh) and of the tmux server's CPU, with the load average before
and after.  Needs root (the sshd logs root in with the agent's key).
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from flood import MARKER, ScreenWatch, cpu_ms, flood_text  # noqa: E402
from idle_cpu import find_child  # noqa: E402
from test_ssh import World, tools_missing  # noqa: E402
from tmuxlib import Tmux  # noqa: E402


def login(tmux, marker):
    tmux.send_text(f"echo {marker}-$((6*7))")
    tmux.send("Enter")
    tmux.wait_text(f"{marker}-42", timeout=30)


def measure(world, server, flood_path, client, program):
    tmux = Tmux()
    try:
        env = world.env()
        if client == "quendix":
            tmux.start(program, env=dict(env, QUENDIX_COM1="modem"))
            tmux.wait_text("Proceed", timeout=15)
            name = os.path.basename(program)
            tmux.send_text(f"ATDT ssh://root@127.0.0.1:{server.port}")
            tmux.send("Enter")
            tmux.wait_text("CONNECT", timeout=30)  # a key typed while dialing abandons the call
        else:
            tmux.start(f"ssh -tt -F /dev/null -o UserKnownHostsFile={world.known_hosts} "
                       f"-o StrictHostKeyChecking=yes -p {server.port} root@127.0.0.1", env=env)
            name = "ssh"
        login(tmux, "ready")
        pid = find_child(tmux, name)
        srv = int(tmux.display("#{pid}"))
        watch = ScreenWatch(tmux)
        watch.screen()
        tmux.send_text(f"clear; cat {flood_path}")
        cpu0, srv0 = cpu_ms(pid), cpu_ms(srv)
        start = time.time()
        tmux.send("Enter")
        while MARKER not in watch.screen():
            if time.time() - start > 600:
                raise RuntimeError(f"{client}: the flood did not reach the screen in 600 s")
            time.sleep(0.005)
        elapsed = time.time() - start
        cpu1, srv1 = cpu_ms(pid), cpu_ms(srv)
        watch.close()
        return elapsed, cpu1 - cpu0, srv1 - srv0
    finally:
        tmux.close()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    missing = tools_missing()
    if missing:
        print("missing: " + ", ".join(missing))
        return 77
    program = os.path.abspath(sys.argv[1])
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    world = World()
    try:
        server = world.sshd("bench")
        with open(world.known_hosts, "w") as f:
            f.write(f"[127.0.0.1]:{server.port} {' '.join(server.public_key_line())}\n")
        flood_path = os.path.join(world.base, "flood.txt")
        with open(flood_path, "wb") as f:
            f.write(flood_text(megabytes))
        size = os.path.getsize(flood_path) / 1e6
        results = {"quendix": [], "ssh -tt": []}
        print("load average before: " + " ".join(f"{x:.2f}" for x in os.getloadavg()), flush=True)
        for run in range(runs):
            for client in results:
                results[client].append(measure(world, server, flood_path, client, program))
            print(f"run {run + 1}: " + "; ".join(f"{k} {v[-1][0]:.2f} s {v[-1][1]:.1f} ms CPU "
                                                f"(tmux {v[-1][2]:.1f} ms)" for k, v in results.items()),
                  flush=True)
        print("load average after: " + " ".join(f"{x:.2f}" for x in os.getloadavg()))
        med = {k: [statistics.median(r[i] for r in v) for i in range(3)] for k, v in results.items()}
        for k, (t, cpu, srv) in med.items():
            print(f"{k}: median of {runs}: {size:.1f} MB on screen in {t:.2f} s ({size / t:.2f} MB/s), "
                  f"{cpu:.1f} ms CPU; tmux server {srv:.1f} ms CPU")
        q, s = med["quendix"], med["ssh -tt"]
        print(f"quendix/ssh: {s[0] / q[0]:.2f}x as fast; CPU ratio {q[1] / max(s[1], 1):.2f}; "
              f"tmux server CPU ratio {q[2] / max(s[2], 1):.2f}")
    finally:
        world.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
