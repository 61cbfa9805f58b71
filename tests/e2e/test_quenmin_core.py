#!/usr/bin/env python3
"""The variant edition's session core in the real program: start-up waits on
"Hit any key to continue ..." and goes on after a key (which is dropped),
the keys of the left-out features (Alt-H) do nothing, Home shows the
variant's help window, Alt-= sets an Alt key (Shift-Tab does not), received
escape sequences are shown as they are, and Alt-X asks once and leaves with
the host terminal restored.

The program runs in tmux at 80x25 with COM1 on one end of a socat pty pair;
the test plays the remote on the other end.  Only the variant edition (the
second argument) is run.
Usage: test_quenmin_core.py path/to/quendix path/to/quenmin
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmuxlib import PtyPair, Tmux, assert_terminal_restored, nothing_more, run_checks, shell_quote  # noqa: E402


def run(program, checks):
    tmux = Tmux()
    pty = PtyPair(tmux.dir)
    work = os.path.join(tmux.dir, "work")
    os.mkdir(work)
    stty_file = os.path.join(work, "stty.txt")
    try:
        command = f"{shell_quote(program)}; stty -a > {shell_quote(stty_file)}"
        tmux.start(command, env={"QUENDIX_COM1": pty.a, "QUENDIX_SOUND": "off"}, cwd=work)
        screen = tmux.wait_for(lambda s: s.splitlines()[-1].startswith("Hit any key to continue ..."),
                               timeout=15, what="the start-up notice on row 25")
        assert "MAKE SURE THAT YOUR MODEM IS ON" not in screen, screen
        time.sleep(0.5)
        screen = tmux.screen()
        assert "MAKE SURE THAT YOUR MODEM IS ON" not in screen, "the title came without a key:\n" + screen
        tmux.send("Space")
        screen = tmux.wait_text("Proceed", timeout=15)
        assert "with 450 Baud option." in screen, screen
        assert "Press: <Home> for command summary" in screen, screen
        assert "Alt- T=tran R=recv" in screen.splitlines()[-1], screen
        assert nothing_more(pty) == b"", "the key or a carriage return went to the line"
        checks.append("start-up waits on 'Hit any key to continue ...' and the key is dropped")

        before = tmux.screen()
        tmux.send("M-h")
        assert nothing_more(pty) == b"", "Alt-H sent something"
        assert tmux.screen() == before, "Alt-H changed the screen"
        checks.append("Alt-H does nothing")

        tmux.send("Home")
        screen = tmux.wait_text("COMMAND SUMMARY")
        assert "Alt-=    set/clear temp Alt keys" in screen, screen
        assert "Ctrl-End = send sustained Break signal" in screen, screen
        assert "Hang up" not in screen, screen
        assert "\u2514" + "\u2550" * 38 + "\u2518" in screen, screen
        checks.append("Home shows the variant's help window")

        tmux.send("M-=")
        tmux.wait_text("set Alt-(1-0):")
        tmux.send_text("3")
        tmux.send_text("HI")
        tmux.send("Enter")
        tmux.wait_for(lambda s: s.splitlines()[-1].startswith("1       2       3HI"), what="the Alt-key strip")
        assert nothing_more(pty) == b"", "setting the Alt key sent something"
        tmux.send("M-3")
        assert pty.read_until(b"HI") == b"HI"
        tmux.send("BTab")
        tmux.send_text("3")
        assert pty.read_until(b"3") == b"3", "Shift-Tab took the digit"
        checks.append("Alt-= sets Alt-3; Shift-Tab does not")

        pty.write(b"\r\nX\x1b[1mZ")
        tmux.wait_text("[1mZ")
        checks.append("a received escape sequence is shown as it is")

        tmux.send("M-x")
        tmux.wait_text("Do you want to do this (y/n)?")
        tmux.send_text("q")
        tmux.wait_for(lambda s: "Do you want to do this (y/n)?\n===Proceed ..." in s,
                      what="the terminal after the question")
        checks.append("Alt-X answered with another key goes back to the terminal")

        tmux.send("M-x")
        tmux.wait_text("Do you want to do this (y/n)?")
        tmux.send_text("y")
        assert_terminal_restored(tmux, stty_file)
        assert b"ATZ" not in pty.drain(), "the variant sent ATZ"
        checks.append("Alt-X then Y exits without ATZ, with the terminal restored")
    finally:
        tmux.close()
        pty.close()


if __name__ == "__main__":
    run_checks(run, argument=2)
