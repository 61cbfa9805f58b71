#!/usr/bin/env python3
"""A start-up that cannot open the serial port says why once the terminal is back.

The program's own screen ("*** This program requires that you have a serial
port.") is cleared with the alternate screen on the way out, so the program
writes its message and the reason on stderr after restoring the terminal:
the port, what it maps to and the system's error.  Runs the real binaries in
tmux as `sh -c 'program; echo status=$?'` and reads the normal screen.
Usage: test_startup_failure.py path/to/quendix path/to/quenmin
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import Tmux  # noqa: E402

HINT = "to a serial device, tcp:HOST:PORT, telnet:HOST:PORT, ssh://[USER@]HOST[:PORT] or modem"

BUILT_IN = [
    ("Baud rate", "300"), ("Parity", "E"), ("Data bits", "7"), ("Stop bits", "1"), ("Echo", "N"),
    ("Messages", "N"), ("Strip #1", "0"), ("Replace #1", "0"), ("Strip #2", "0"), ("Replace #2", "0"),
    ("Strip #3", "0"), ("Replace #3", "0"), ("Pacing p=", ""), ("Logged drive", "B:"),
    ("Margin width", "70"), ("Screendump file", "B:SCRNDUMP.QDX"), ("Redial delay", "20"),
    ("Connect prompt", "CONNECT"), ("Line 25 help", "Y"), ("Foreground", "7"), ("Background", "0"),
    ("High inten.", "15"), ("Print port", "LPT1:"), ("Print init.", ""), ("Print width", "80"),
    ("Comm. port", "COM1:"), ("Comm. init.", ",CS,DS"), ("Modem init.", ""), ("C/R subst.", "}"),
]


def settings_with(label, value):
    lines = ['"INITIALIII"']
    for l, v in BUILT_IN:
        lines.append(f'"{l}","{value if l == label else v}"')
    lines.append('"INITIALIII"')
    return ("\r\n".join(lines) + "\r\n").encode() + b"\x1a"


def run_case(program, env, settings, expected, args=""):
    name = os.path.basename(program)
    tmux = Tmux()
    try:
        if settings is not None:
            with open(os.path.join(tmux.dir, "quendix.def"), "wb") as f:
                f.write(settings)
        full_env = {"QUENDIX_SOUND": "off"}
        full_env.update(env)
        tmux.start(f"{program}{args}; echo status=$?; sleep 30", env=full_env)
        if name == "quenmin":  # the variant waits on its start-up notice for a key
            tmux.wait_text("Hit any key to continue ...")
            tmux.send("Space")
        tmux.wait_text("status=", timeout=30)
        # Lines wrapped by the 80-column pane are joined again.
        screen = tmux.tmux("capture-pane", "-p", "-J", "-t", tmux.session).stdout
        assert "status=1" in screen, f"exit status not 1:\n{screen}"
        for line in [f"{name}: This program requires that you have a serial port."] + \
                [f"{name}: {e}" for e in expected]:
            assert line in screen, f"missing {line!r}; screen was:\n{screen}"
        assert tmux.display("#{alternate_on}") == "0", "still on the alternate screen"
        if settings is not None:
            with open(os.path.join(tmux.dir, "quendix.def"), "rb") as f:
                assert f.read() == settings, "the settings file was changed"
    finally:
        tmux.close()


def main():
    quendix = os.path.abspath(sys.argv[1])
    quenmin = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    cases = [
        ("a device path that does not exist", quendix, {"QUENDIX_COM1": "/nonexistent"}, None,
         [f"COM1: (/nonexistent): No such file or directory; set QUENDIX_COM1 {HINT}"]),
        ("a TCP port nobody listens on", quendix, {"QUENDIX_COM1": "tcp:127.0.0.1:1"}, None,
         [f"COM1: (tcp:127.0.0.1:1): Connection refused; set QUENDIX_COM1 {HINT}"]),
        # A device from the command line is named by the option the user wrote.
        ("a device given with --com1", quendix, {}, None,
         [f"COM1: (/nonexistent): No such file or directory; give --com1 {HINT[3:]}"], " --com1 /nonexistent"),
        ("a device given alone", quendix, {}, None,
         [f"COM1: (/nonexistent): No such file or directory; give DEV {HINT[3:]}"], " /nonexistent"),
    ]
    if quenmin:
        cases.append(("the variant edition names itself", quenmin, {"QUENDIX_COM2": "/nonexistent"},
                      settings_with("Comm. port", "COM2:"),
                      [f"COM2: (/nonexistent): No such file or directory; set QUENDIX_COM2 {HINT}"]))
    failures = 0
    for how, program, env, settings, expected, *args in cases:
        try:
            run_case(program, env, settings, expected, *args)
            print(f"ok: {how}")
        except AssertionError as e:
            failures += 1
            print(f"FAIL: {how}: {e}")
    print(f"{len(cases) - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
