#!/usr/bin/env python3
"""The built-in modem in the real program: COM1 is left to its default, so
the terminal talks to the Hayes emulator, which dials TCP hosts.

1. A plain TCP server on loopback: "ATDT127.0.0.1:PORT" shows CONNECT with
   the line speed, typed text reaches the server and the server's text shows
   on the screen; "+++" after the guard time gives OK with the call kept up,
   data sent meanwhile is held until ATO; "+++" again and ATH0 give OK and
   the server sees the call end; a port where nothing listens gives BUSY.
2. A server that negotiates telnet: its text shows without the negotiation,
   it gets sensible answers (ECHO and SGA from it, terminal type "ANSI",
   window size 80x24, an unknown option refused, never an offer to echo), the
   user's text arrives once and is shown once, a doubled IAC arrives as one
   byte, and its hanging up shows NO CARRIER.
3. Two copies of the program, each in its own tmux and directory: B listens
   (QUENDIX_MODEM_LISTEN), A dials it, B shows RING, ATA on B connects both,
   and text typed on either side appears on the other.

Every case runs with its own tmux server, directory and sockets, and cleans
them up whatever happens.  Case 1 runs with both editions, the others with
the full edition.
Usage: test_modem.py path/to/quendix [path/to/quenmin]
"""
import os
import re
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import Tmux, pass_start_up  # noqa: E402

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS, NEW_ENVIRON = 0, 1, 3, 24, 31, 39
GUARD = 1.0  # S12 = 50/50 s
START_TIMEOUT = 20.0
TIMEOUT = 15.0


class Server:
    """A one-call TCP server on 127.0.0.1 run by a thread: records what it
    receives, sends what the test asks, and notes when the peer hangs up."""

    def __init__(self, greeting=b""):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.greeting = greeting
        self.conn = None
        self.received = b""
        self.accepted = threading.Event()
        self.closed = threading.Event()
        self.stop = threading.Event()
        self.lock = threading.Condition()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stop.is_set():
            try:
                self.conn, _ = self.listener.accept()
                break
            except socket.timeout:
                continue
            except OSError:
                return
        if self.conn is None:
            return
        self.conn.settimeout(0.2)
        if self.greeting:
            self.conn.sendall(self.greeting)
        self.accepted.set()
        while not self.stop.is_set():
            try:
                data = self.conn.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                data = b""
            if not data:
                self.closed.set()
                return
            with self.lock:
                self.received += data
                self.lock.notify_all()
            self.on_data(data)

    def on_data(self, data):
        """Called in the server thread for every chunk received."""

    def send(self, data):
        self.conn.sendall(data)

    def wait_received(self, predicate, timeout=TIMEOUT, what="data"):
        deadline = time.time() + timeout
        with self.lock:
            while not predicate(self.received):
                left = deadline - time.time()
                if left <= 0:
                    raise AssertionError(f"server did not receive {what}; got {self.received!r}")
                self.lock.wait(left)
            return self.received

    def hang_up(self):
        self.conn.shutdown(socket.SHUT_RDWR)

    def close(self):
        self.stop.set()
        self.thread.join(timeout=5)
        for s in (self.conn, self.listener):
            if s is not None:
                s.close()


def lines_starting(screen, word):
    """How many screen lines begin with `word` as a whole word (result codes
    are written at the left margin, next to the title box)."""
    return sum(1 for line in screen.splitlines() if re.match(re.escape(word) + r"(\s|$)", line))


def wait_result(tmux, word, before, timeout=TIMEOUT):
    """Waits until one more line than `before` begins with the result code `word`."""
    return tmux.wait_for(lambda s: lines_starting(s, word) > before, timeout, f"another {word!r}")


def start_program(program, env=None):
    """Starts the program in its own tmux and directory with COM1 left to the
    built-in modem; returns the Tmux once the terminal loop is up."""
    tmux = Tmux()
    try:
        work = os.path.join(tmux.dir, "work")
        os.mkdir(work)
        full_env = {"QUENDIX_SOUND": "off"}
        full_env.update(env or {})
        tmux.start(program, env=full_env, cwd=work)
        pass_start_up(tmux, program)
        tmux.wait_text("Proceed", timeout=START_TIMEOUT)
        return tmux
    except BaseException:
        tmux.close()
        raise


def environment_without_com_ports():
    """The program must find COM1 unset to use the built-in modem."""
    for name in ("QUENDIX_COM1", "QUENDIX_COM2", "QUENDIX_MODEM_LISTEN", "QUENDIX_MODEM_PACE"):
        os.environ.pop(name, None)


def type_line(tmux, text):
    tmux.send_text(text)
    tmux.send("Enter")


def escape_to_command_state(tmux):
    """"+++" framed by a guard time of silence; returns the screen with its OK."""
    before = lines_starting(tmux.screen(), "OK")
    time.sleep(GUARD + 0.5)
    tmux.send_text("+++")
    return wait_result(tmux, "OK", before)


def case_plain_server(program):
    server = Server(greeting=b"Hello from the server\r\n")
    refusing = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tmux = None
    try:
        # Bound but not listening: a connection to it is refused.
        refusing.bind(("127.0.0.1", 0))
        refused_port = refusing.getsockname()[1]
        tmux = start_program(program)

        type_line(tmux, f"ATDT127.0.0.1:{server.port}")
        screen = tmux.wait_text("Hello from the server", timeout=TIMEOUT)
        assert f"ATDT127.0.0.1:{server.port}" in screen, "the dial command was not echoed:\n" + screen
        assert re.search(r"^CONNECT 300\b", screen, re.M), "no 'CONNECT 300':\n" + screen

        type_line(tmux, "hello there")
        assert server.wait_received(lambda r: r.endswith(b"\r"), what="the typed line") == b"hello there\r"
        assert "hello there" not in tmux.screen(), "on-line data was echoed by the modem"

        server.send(b"Second line from the server\r\n")
        tmux.wait_text("Second line from the server")

        # "+++" goes to the remote as data; the call stays up in command state.
        escape_to_command_state(tmux)
        server.wait_received(lambda r: r.endswith(b"+++"), what="'+++'")
        assert not server.closed.is_set(), "the escape dropped the call"

        # What the server sends now is held until ATO.
        server.send(b"Held while in command state\r\n")
        time.sleep(0.5)
        assert "Held while in command state" not in tmux.screen(), "data shown in command state"
        connects = lines_starting(tmux.screen(), "CONNECT")
        type_line(tmux, "ATO")
        wait_result(tmux, "CONNECT", connects)
        tmux.wait_text("Held while in command state")

        escape_to_command_state(tmux)
        oks = lines_starting(tmux.screen(), "OK")
        type_line(tmux, "ATH0")
        screen = wait_result(tmux, "OK", oks)
        assert "ATH0" in screen, "ATH0 was not echoed:\n" + screen
        assert server.closed.wait(TIMEOUT), "the server did not see the call end after ATH0"

        type_line(tmux, f"ATDT127.0.0.1:{refused_port}")
        tmux.wait_for(lambda s: re.search(r"^BUSY\b", s, re.M), TIMEOUT, "'BUSY'")
    finally:
        if tmux:
            tmux.close()
        server.close()
        refusing.close()


class TelnetServer(Server):
    """Opens with negotiation like a telnet BBS, echoes what the user types,
    and splits what it receives into data and IAC sequences."""

    GREETING = bytes([IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, TTYPE, IAC, DO, NAWS,
                      IAC, DO, NEW_ENVIRON]) + b"Welcome to the telnet BBS\r\n"

    def __init__(self):
        self.pending = b""
        self.data = b""
        self.commands = []  # bytes of each IAC sequence received, IAC included
        super().__init__(greeting=self.GREETING)

    def on_data(self, chunk):
        self.pending += chunk
        while self.pending:
            b = self.pending
            if b[0] != IAC:
                i = b.find(bytes([IAC]))
                i = len(b) if i < 0 else i
                self._data(b[:i])
                self.pending = b[i:]
            elif len(b) < 2:
                return
            elif b[1] == IAC:
                self._data(b[:1])
                self.pending = b[2:]
            elif b[1] in (WILL, WONT, DO, DONT):
                if len(b) < 3:
                    return
                self._command(b[:3])
                self.pending = b[3:]
            elif b[1] == SB:
                end = b.find(bytes([IAC, SE]))
                if end < 0:
                    return
                self._command(b[:end + 2])
                self.pending = b[end + 2:]
            else:
                self._command(b[:2])
                self.pending = b[2:]

    def _data(self, data):
        with self.lock:
            self.data += data
            self.lock.notify_all()
        # The server said WILL ECHO: it echoes, the end of a line as CR LF.
        self.send(data.replace(b"\x00", b"").replace(b"\r", b"\r\n"))

    def _command(self, command):
        with self.lock:
            self.commands.append(command)
            self.lock.notify_all()
        if command == bytes([IAC, WILL, TTYPE]):
            self.send(bytes([IAC, SB, TTYPE, 1, IAC, SE]))
        elif command in (bytes([IAC, WILL, BINARY]), bytes([IAC, DO, BINARY])):
            # A server of the old school: no binary, so CR goes as CR NUL.
            self.send(bytes([IAC, DONT if command[1] == WILL else WONT, BINARY]))

    def wait_commands(self, wanted, timeout=TIMEOUT):
        deadline = time.time() + timeout
        with self.lock:
            while not all(w in self.commands for w in wanted):
                left = deadline - time.time()
                if left <= 0:
                    raise AssertionError(f"server did not receive {wanted!r}; got {self.commands!r}")
                self.lock.wait(left)
            return list(self.commands)

    def wait_data(self, predicate, timeout=TIMEOUT, what="data"):
        deadline = time.time() + timeout
        with self.lock:
            while not predicate(self.data):
                left = deadline - time.time()
                if left <= 0:
                    raise AssertionError(f"server did not receive {what}; got data {self.data!r}")
                self.lock.wait(left)
            return self.data


def case_telnet_server(program):
    server = TelnetServer()
    tmux = None
    try:
        tmux = start_program(program)
        type_line(tmux, f"ATDT127.0.0.1:{server.port}")
        screen = tmux.wait_text("Welcome to the telnet BBS", timeout=TIMEOUT)
        assert re.search(r"^CONNECT 300\b", screen, re.M), "no 'CONNECT 300':\n" + screen
        assert re.search(r"^Welcome to the telnet BBS", screen, re.M), "negotiation bytes shown:\n" + screen

        commands = server.wait_commands([
            bytes([IAC, DO, ECHO]),
            bytes([IAC, WILL, TTYPE]),
            bytes([IAC, SB, TTYPE, 0]) + b"ANSI" + bytes([IAC, SE]),
            bytes([IAC, WILL, NAWS]),
            bytes([IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE]),
            bytes([IAC, WONT, NEW_ENVIRON]),
        ])
        assert bytes([IAC, WILL, ECHO]) not in commands, f"offered to echo: {commands!r}"
        assert bytes([IAC, DONT, SGA]) not in commands, f"refused SGA: {commands!r}"
        assert server.data == b"", f"negotiation leaked into data: {server.data!r}"

        # The server echoes; the modem and the program do not, so it shows once.
        type_line(tmux, "hello world")
        data = server.wait_data(lambda d: b"\r" in d, what="the typed line")
        assert data == b"hello world\r\x00", f"the typed line arrived as {data!r}"
        screen = tmux.wait_text("hello world")
        assert screen.count("hello world") == 1 and "hheelllloo" not in screen, screen

        # A doubled IAC is one data byte; CR NUL from a non-binary server is CR.
        server.send(b"A" + bytes([IAC, IAC]) + b"B\r\x00\nLast line\r\n")
        screen = tmux.wait_text("Last line")
        # Byte 0xFF is a no-break space in the PC character set.
        assert re.search("^A\u00a0B ", screen, re.M), "doubled IAC not shown as one 0xFF:\n" + screen
        assert re.search(r"^Last line", screen, re.M), "CR NUL not taken as CR:\n" + screen

        carriers = lines_starting(screen, "NO CARRIER")
        server.hang_up()
        wait_result(tmux, "NO CARRIER", carriers)
    finally:
        if tmux:
            tmux.close()
        server.close()


def free_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def case_two_copies(program):
    a = b = None
    try:
        port = free_port()
        b = start_program(program, env={"QUENDIX_MODEM_LISTEN": str(port)})
        a = start_program(program)

        type_line(a, f"ATDT127.0.0.1:{port}")
        b.wait_for(lambda s: lines_starting(s, "RING") > 0, TIMEOUT, "'RING' on B")
        type_line(b, "ATA")
        b.wait_for(lambda s: re.search(r"^CONNECT 300\b", s, re.M), TIMEOUT, "'CONNECT' on B")
        a.wait_for(lambda s: re.search(r"^CONNECT 300\b", s, re.M), TIMEOUT, "'CONNECT' on A")

        a.send_text("typed on A")
        b.wait_text("typed on A")
        b.send_text("answer from B")
        a.wait_text("answer from B")
        assert "typed on A" not in a.screen(), "A echoed its own text"
        assert "answer from B" not in b.screen(), "B echoed its own text"
    finally:
        for t in (a, b):
            if t:
                t.close()


CASES = [
    ("plain TCP server: CONNECT, data both ways, +++, ATO, ATH0, BUSY", case_plain_server, 2),
    ("telnet server: negotiation answered, text once, NO CARRIER", case_telnet_server, 1),
    ("two copies through answer mode: RING, ATA, text both ways", case_two_copies, 1),
]


def main():
    environment_without_com_ports()
    programs = [os.path.abspath(p) for p in sys.argv[1:3]]
    if not programs:
        print("usage: test_modem.py path/to/quendix [path/to/quenmin]")
        sys.exit(2)
    passed = failed = 0
    for title, case, editions in CASES:
        for program in programs[:editions]:
            name = f"{os.path.basename(program)}: {title}"
            try:
                case(program)
                passed += 1
                print(f"ok: {name}")
            except Exception as e:  # noqa: BLE001 - any fault of a case is its failure
                failed += 1
                print(f"FAIL: {name}: {type(e).__name__}: {e}")
            sys.stdout.flush()
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
