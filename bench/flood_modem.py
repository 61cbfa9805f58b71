#!/usr/bin/env python3
"""The built-in modem's TCP path under a flood: a local server sends 5 MB of
text lines to whoever connects; quendix (COM1 = the built-in modem) dials it
with ATDT, and `socat - TCP:...` in the same tmux set-up is the reference.
Timed from the connection (or, for socat, connected beforehand, from the
server's first byte) until the last line is on the screen.

Usage: bench/flood_modem.py path/to/quendix [megabytes] [runs] [path/to/other/quendix]
Prints the medians of time, of the program's own CPU (user + system) and of
the tmux server's CPU, with the load average before and after; a second
quendix (an older build, say) is measured in the same runs.
"""
import os
import socket
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from flood import MARKER, ScreenWatch, cpu_ms, flood_text  # noqa: E402
from idle_cpu import find_child  # noqa: E402
from tmuxlib import Tmux  # noqa: E402


class Server:
    """Accepts one connection and sends `data` as fast as it is taken."""

    def __init__(self, data):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.connected = threading.Event()
        self.go = threading.Event()  # set when the measurement starts
        self.data = data
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        self.sock.settimeout(30)
        conn, _ = self.sock.accept()
        self.connected.set()
        self.go.wait(60)
        try:
            conn.sendall(self.data)
            time.sleep(2)
        except OSError:
            pass
        finally:
            conn.close()

    def close(self):
        self.sock.close()


def measure(command, name, env, dial, data):
    tmux = Tmux()
    server = Server(data)
    try:
        tmux.start(command.replace("PORT", str(server.port)), env=env)
        if dial:
            tmux.wait_text("Proceed", timeout=15)
        time.sleep(0.5)
        pid = find_child(tmux, name)
        srv = int(tmux.display("#{pid}"))
        watch = ScreenWatch(tmux)
        if dial:
            tmux.send_text(f"ATDT127.0.0.1:{server.port}")
            tmux.send("Enter")
        if not server.connected.wait(30):
            raise RuntimeError(f"{name} did not connect")
        watch.screen()
        cpu0, srv0 = cpu_ms(pid), cpu_ms(srv)
        start = time.time()
        server.go.set()
        while MARKER not in watch.screen():
            if time.time() - start > 600:
                raise RuntimeError(f"{name}: the flood did not reach the screen in 600 s")
            time.sleep(0.005)
        elapsed = time.time() - start
        cpu1, srv1 = cpu_ms(pid), cpu_ms(srv)
        watch.close()
        return elapsed, cpu1 - cpu0, srv1 - srv0
    finally:
        tmux.close()
        server.close()


def main():
    program = os.path.abspath(sys.argv[1])
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    other = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
    data = flood_text(megabytes)
    subjects = [("quendix", program)] + ([("other", other)] if other else [])
    results = {label: [] for label, _ in subjects}
    results["socat"] = []
    print("load average before: " + " ".join(f"{x:.2f}" for x in os.getloadavg()), flush=True)
    for run in range(runs):
        for label, path in subjects:
            results[label].append(measure(path, os.path.basename(path),
                                          {"QUENDIX_SOUND": "off", "QUENDIX_COM1": "modem"}, True, data))
        results["socat"].append(measure("socat - TCP:127.0.0.1:PORT", "socat", {}, False, data))
        print(f"run {run + 1}: " + "; ".join(f"{k} {v[-1][0]:.2f} s {v[-1][1]:.1f} ms CPU (tmux {v[-1][2]:.1f} ms)"
                                            for k, v in results.items()), flush=True)
    print("load average after: " + " ".join(f"{x:.2f}" for x in os.getloadavg()))
    size = len(data) / 1e6
    med = {k: [statistics.median(r[i] for r in v) for i in range(3)] for k, v in results.items()}
    for k, (t, cpu, srv) in med.items():
        print(f"{k}: median of {runs}: {size:.1f} MB on screen in {t:.2f} s ({size / t:.2f} MB/s), "
              f"{cpu:.1f} ms CPU; tmux server {srv:.1f} ms CPU")
    for label, _ in subjects:
        print(f"{label}/socat: {med['socat'][0] / med[label][0]:.2f}x as fast; "
              f"CPU ratio {med[label][1] / max(med['socat'][1], 1):.2f}; "
              f"tmux server CPU ratio {med[label][2] / max(med['socat'][2], 1):.2f}")


if __name__ == "__main__":
    main()
