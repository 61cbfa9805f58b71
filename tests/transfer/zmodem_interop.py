#!/usr/bin/env python3
"""ZMODEM, YMODEM batch, XMODEM-CRC and XMODEM-1K against lrzsz, through the
real program in tmux, its COM1 on line_relay's pty (no damage), the lrzsz
command on the relay's far side (a socket pair: lrzsz on a pty loses what it
writes last when it flushes as it exits, and that is lrzsz, not the program).

Usage: zmodem_interop.py [--quick] [--lrzsz] [--only NAME] [--peer-pty] PATH/TO/quendix PATH/TO/line_relay

Cases (every file byte for byte, the protocol's bytes never on the screen):
  sz-one, sz-batch, sz-big   sz -> the auto-started download (the batch has
                             an empty file; the big one is 2 MB)
  rz-one, rz-wild, rz-esc    rz -> the auto-started upload: one name, a wild
                             card (a batch), Esc at the prompt (rz must end)
  sb, rb                     extras 5 (YMODEM receive) and 6 (YMODEM send)
  sx-k, rx-c                 sx -k -> extras 7 (XMODEM-CRC receive, 1K blocks);
                             extras 8 (XMODEM-1K send) -> rx -c
  resume                     a partial file in place, sz -r completes it: no
                             second copy
  resume-kill                sz killed half-way (the partial kept), then sz -r
                             (not with --quick)
  names-y, names-z           a scripted sender offers ../../etc/x, an absolute
                             path, an existing name (and in ZMODEM an empty
                             name): nothing written outside the directory,
                             nothing existing overwritten, each file kept
--quick (what CI runs) uses 32-48 KB files except sz-big.  --lrzsz runs the
same rig with lrzsz (or the scripted sender) on both ends instead of the
program: the check of the rig itself.  Exits 77 (skipped) when tmux or lrzsz
is missing, or (without --lrzsz) when the program has no ZMODEM.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import relaylib  # noqa: E402

SENDER = os.path.join(HERE, "name_sender.py")
TIMEOUT = 60


def data(seed, size):
    return random.Random(seed).randbytes(size)


def write(path, content):
    with open(path, "wb") as f:
        f.write(content)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def find(directory, name):
    for entry in os.listdir(directory):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def tree(directory):
    """Every file under directory, relative."""
    out = set()
    for root, _, files in os.walk(directory):
        for f in files:
            out.add(os.path.relpath(os.path.join(root, f), directory))
    return out


class Rig:
    """A temp tree: base/a/b/work (the program's directory, deep so that
    "../../x" stays inside base) and base/other (the peer's)."""

    def __init__(self, args):
        self.base = tempfile.mkdtemp(prefix="quendix-zinterop-")
        self.work = os.path.join(self.base, "a", "b", "work")
        self.other = os.path.join(self.base, "other")
        os.makedirs(self.work)
        os.makedirs(self.other)
        self.args = args
        self.relay = None
        self.prog = None

    def start(self):
        self.relay = relaylib.Relay(self.args.relay, self.base, socket=not self.args.peer_pty)
        self.prog = relaylib.Program(self.args.program, self.relay.pty, self.work)
        self.before = tree(self.base)

    def peer(self, command):
        return self.relay.run(f"cd '{self.other}' && exec {command}")

    def ended(self, timeout=TIMEOUT):
        code = self.relay.wait_ended(timeout)
        if code is None:
            raise AssertionError(f"the peer did not end; its log:\n{self.relay.peer_log_tail()}")
        return code

    def expect(self, kind, name, timeout=TIMEOUT):
        said, screen = relaylib.wait_outcome(self.prog, kind, name, timeout)
        if said != "complete":
            raise AssertionError(f"{kind} {name}: {said or 'no end'}; screen:\n{screen}\n"
                                 f"peer log:\n{self.relay.peer_log_tail()}")
        if relaylib.shows_protocol(screen):
            raise AssertionError(f"the protocol's bytes are on the screen:\n{screen}")

    def same(self, path, content, what):
        got = read(path) if path and os.path.exists(path) else None
        if got != content:
            raise AssertionError(f"{what}: {len(got) if got is not None else 'no'} bytes, "
                                 f"not the {len(content)} sent")

    def wait_same(self, path, content, what, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(path) and read(path) == content:
                return
            time.sleep(0.1)
        self.same(path, content, what)

    def close(self):
        if self.prog:
            self.prog.close()
        if self.relay:
            self.relay.close()
        shutil.rmtree(self.base, ignore_errors=True)


# --- the program's cases ---------------------------------------------------------

def sz_files(rig, sizes, timeout=TIMEOUT):
    names = [f"F{i}.BIN" for i in range(len(sizes))]
    contents = [data(100 + i, n) for i, n in enumerate(sizes)]
    for name, content in zip(names, contents):
        write(os.path.join(rig.other, name), content)
    rig.peer("sz " + " ".join(names))
    for name, content in zip(names, contents):
        rig.expect("ZMODEM receive", name, timeout)
        rig.same(find(rig.work, name), content, name)
    code = rig.ended(30)
    assert code == 0, f"sz exit {code}"


def upload(rig, names, answer):
    contents = [data(200 + i, rig.args.size + i) for i in range(len(names))]
    for name, content in zip(names, contents):
        write(os.path.join(rig.work, name), content)
    rig.peer("rz")
    if not rig.prog.wait_any(["ZMODEM send: the remote is ready to receive"], 20):
        raise AssertionError(f"no upload offer:\n{rig.prog.screen()}")
    rig.prog.wait_prompt()
    rig.prog.answer(answer)
    for name, content in zip(names, contents):
        rig.expect("ZMODEM send", name)
        rig.same(find(rig.other, name), content, f"rz's {name}")
    code = rig.ended(45)  # rz waits up to 30 s for the closing "OO"
    assert code == 0, f"rz exit {code}"


def case_sz_one(rig):
    sz_files(rig, [rig.args.size])


def case_sz_batch(rig):
    sz_files(rig, [rig.args.size, 1, 0])


def case_sz_big(rig):
    sz_files(rig, [2 << 20], timeout=180)


def case_rz_one(rig):
    upload(rig, ["UP.BIN"], "UP.BIN")


def case_rz_wild(rig):
    upload(rig, ["DATA1.TXT", "DATA2.TXT"], "DATA?.TXT")


def case_rz_esc(rig):
    rig.peer("rz")
    rig.prog.wait_prompt()
    rig.prog.tmux.send("Escape")
    code = rig.ended(20)  # the protocol's cancel ends rz
    assert code != 0, "rz ended as if it had received a batch"
    assert os.listdir(rig.other) == [], os.listdir(rig.other)


def case_sb(rig):
    names = ["YA.BIN", "YB.BIN"]
    contents = [data(300, rig.args.size), data(301, 777)]
    for name, content in zip(names, contents):
        write(os.path.join(rig.other, name), content)
    rig.peer("sb " + " ".join(names))
    rig.prog.extras("5")
    for name, content in zip(names, contents):
        rig.expect("YMODEM receive", name)
        rig.same(find(rig.work, name), content, name)
    assert rig.ended(30) == 0


def case_rb(rig):
    names = ["Y1.BIN", "Y2.BIN"]
    contents = [data(310, rig.args.size), data(311, 1000)]
    for name, content in zip(names, contents):
        write(os.path.join(rig.work, name), content)
    rig.peer("rb")
    rig.prog.extras("6")
    rig.prog.wait_prompt()
    rig.prog.answer("Y?.BIN")
    for name, content in zip(names, contents):
        rig.expect("YMODEM send", name)
        rig.same(find(rig.other, name), content, f"rb's {name}")
    assert rig.ended(30) == 0


def case_sx_k(rig):
    content = data(320, rig.args.size // 1024 * 1024)  # whole blocks: no padding
    write(os.path.join(rig.other, "X.BIN"), content)
    rig.peer("sx -k X.BIN")
    rig.prog.extras("7")
    rig.prog.wait_prompt()
    rig.prog.answer("XIN.BIN")
    code = rig.ended()
    assert code == 0, f"sx -k exit {code}: {rig.relay.peer_log_tail()}"
    rig.wait_same(os.path.join(rig.work, "XIN.BIN"), content, "XIN.BIN")


def case_rx_c(rig):
    content = data(330, rig.args.size // 1024 * 1024)
    write(os.path.join(rig.work, "X.BIN"), content)
    rig.peer("rx -c XOUT.BIN")
    rig.prog.extras("8")
    rig.prog.wait_prompt()
    rig.prog.answer("X.BIN")
    code = rig.ended()
    assert code == 0, f"rx -c exit {code}: {rig.relay.peer_log_tail()}"
    rig.same(os.path.join(rig.other, "XOUT.BIN"), content, "rx's XOUT.BIN")


def case_resume(rig):
    content = data(340, rig.args.size)
    write(os.path.join(rig.other, "RES.BIN"), content)
    write(os.path.join(rig.work, "RES.BIN"), content[:len(content) // 3])
    rig.peer("sz -r RES.BIN")
    rig.expect("ZMODEM receive", "RES.BIN")
    rig.same(os.path.join(rig.work, "RES.BIN"), content, "the resumed RES.BIN")
    others = sorted(f for f in tree(rig.work) - rig.before_work if f != "RES.BIN")
    assert others == [], f"a second copy: {others}"
    assert rig.ended(30) == 0


def case_resume_kill(rig):
    content = data(350, 4 << 20)
    write(os.path.join(rig.other, "KILL.BIN"), content)
    group = rig.peer("sz KILL.BIN")
    path = os.path.join(rig.work, "KILL.BIN")
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and not (os.path.exists(path) and os.path.getsize(path) >= 256 << 10):
        time.sleep(0.02)
    os.killpg(group, signal.SIGTERM)  # sz sends the protocol's cancel as it goes
    rig.ended(20)
    said, screen = relaylib.wait_outcome(rig.prog, "ZMODEM receive", "KILL.BIN", 30)
    kept = read(path)
    if said == "complete":
        rig.same(path, content, "KILL.BIN")
        print("  (sz finished before it was killed: nothing to resume)")
        return
    assert said and said.upper().startswith("FAILED"), f"after the kill: {said}\n{screen}"
    assert content.startswith(kept), "the partial file is not the beginning of the original"
    time.sleep(1)  # back in the terminal loop
    rig.peer("sz -r KILL.BIN")
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and (not os.path.exists(path) or read(path) != content):
        time.sleep(0.2)
    rig.same(path, content, "KILL.BIN after sz -r")
    assert [f for f in os.listdir(rig.work) if f.upper().startswith("KILL.BIN.")] == [], os.listdir(rig.work)
    assert rig.ended(30) == 0


def names(rig, protocol):
    offers = {"../../etc/x": data(360, 3000), os.path.join(rig.base, "abs.txt"): data(361, 2000),
              "EXIST.BIN": data(362, 5000)}
    if protocol == "zmodem":
        offers[""] = data(363, 1000)
    existing = data(364, 1200)  # shorter than the offer: still never resumed or overwritten
    write(os.path.join(rig.work, "EXIST.BIN"), existing)
    args = []
    for i, (name, content) in enumerate(offers.items()):
        path = os.path.join(rig.other, f"offer{i}")
        write(path, content)
        args.append(f"'{name}={path}'")
    if protocol == "ymodem":
        rig.peer(f"python3 {SENDER} ymodem {' '.join(args)}")
        rig.prog.extras("5")
    else:
        rig.peer(f"python3 {SENDER} zmodem {' '.join(args)}")
    code = rig.ended()
    time.sleep(1)
    assert code == 0, f"the sender: exit {code}: {rig.relay.peer_log_tail()}"
    rig.same(os.path.join(rig.work, "EXIST.BIN"), existing, "the existing EXIST.BIN")
    outside = {f for f in tree(rig.base) - rig.before if not f.startswith(("a/b/work/", "other/"))
               and not f.startswith(("relay-", "peer-"))}
    assert not outside, f"written outside the directory: {outside}"
    kept = {read(os.path.join(rig.work, f)) for f in tree(rig.work) - rig.before_work}
    for name, content in offers.items():
        assert content in kept, f"the file offered as {name!r} was not kept; work: {sorted(tree(rig.work))}"
    screen = rig.prog.screen()
    assert "EXIST.BIN exists: saved as" in screen, f"no notice of the renamed file:\n{screen}"


def case_names_y(rig):
    names(rig, "ymodem")


def case_names_z(rig):
    names(rig, "zmodem")


# Left out by --quick: a 4 MB download killed at a moment the machine's speed decides.
SLOW = {"resume-kill"}
CASES = [("sz-one", case_sz_one), ("sz-batch", case_sz_batch), ("sz-big", case_sz_big),
         ("rz-one", case_rz_one), ("rz-wild", case_rz_wild), ("rz-esc", case_rz_esc),
         ("sb", case_sb), ("rb", case_rb), ("sx-k", case_sx_k), ("rx-c", case_rx_c),
         ("resume", case_resume), ("resume-kill", case_resume_kill),
         ("names-y", case_names_y), ("names-z", case_names_z)]


# --- the rig with lrzsz on both ends ---------------------------------------------------

def pair(args, line, peer, timeout=120):
    """line_relay with both ends commands (sockets); returns the exit codes."""
    r = subprocess.run([args.relay, "--socket", "--rate", "0", "--timeout", str(timeout), "--line", line,
                        "--", "sh", "-c", peer], capture_output=True, text=True, timeout=timeout + 30)
    codes = {}
    for text in r.stdout.splitlines():
        if text.startswith("line ended "):
            codes["line"] = int(text.split()[2])
        elif text.startswith("ended "):
            codes["peer"] = int(text.split()[1])
    return codes


def lrzsz_cases(args):
    """The same transfers with lrzsz in the program's place: proves the relay,
    the peers' commands and the scripted sender."""
    results = []
    size = args.size
    specs = [
        ("sz -> rz (batch with an empty file)", "rz", "sz F0.BIN F1.BIN F2.BIN",
         {"F0.BIN": data(1, size), "F1.BIN": data(2, 1), "F2.BIN": b""}),
        ("sz -> rz 2 MB", "rz", "sz BIG.BIN", {"BIG.BIN": data(3, 2 << 20)}),
        ("sb -> rb", "rb", "sb YA.BIN YB.BIN", {"YA.BIN": data(4, size), "YB.BIN": data(5, 777)}),
        ("sx -k -> rx -c", "rx -c X.BIN", "sx -k X.BIN", {"X.BIN": data(6, size // 1024 * 1024)}),
        ("scripted ZMODEM sender -> rz", "rz", f"python3 {SENDER} zmodem A.BIN=src/A.BIN B.BIN=src/B.BIN",
         {"A.BIN": data(7, size), "B.BIN": data(8, 3)}),
        ("scripted YMODEM sender -> rb", "rb", f"python3 {SENDER} ymodem A.BIN=src/A.BIN B.BIN=src/B.BIN",
         {"A.BIN": data(9, size), "B.BIN": data(10, 3)}),
    ]
    for what, receiver, sender, files in specs:
        with tempfile.TemporaryDirectory(prefix="quendix-zrig-") as d:
            src, dst = os.path.join(d, "src"), os.path.join(d, "dst")
            os.mkdir(src)
            os.mkdir(dst)
            for name, content in files.items():
                write(os.path.join(src, name), content)
            # The scripted sender's paths are relative to d.
            codes = pair(args, f"cd '{dst}' && exec {receiver}", f"cd '{src if 'python3' not in sender else d}' && "
                         f"exec {sender}")
            bad = [n for n, c in files.items() if not os.path.exists(os.path.join(dst, n))
                   or read(os.path.join(dst, n)) != c]
            ok = not bad and codes.get("line") == 0 and codes.get("peer") == 0
            results.append((what, ok, f"exit codes {codes}" + (f"; wrong: {bad}" if bad else "")))
    with tempfile.TemporaryDirectory(prefix="quendix-zrig-") as d:
        src, dst = os.path.join(d, "src"), os.path.join(d, "dst")
        os.mkdir(src)
        os.mkdir(dst)
        content = data(11, size)
        write(os.path.join(src, "RES.BIN"), content)
        write(os.path.join(dst, "RES.BIN"), content[:size // 3])
        codes = pair(args, f"cd '{dst}' && exec rz", f"cd '{src}' && exec sz -r RES.BIN")
        got = read(os.path.join(dst, "RES.BIN"))
        extra = [f for f in os.listdir(dst) if f != "RES.BIN"]
        results.append(("sz -r -> rz (resume)", got == content and not extra and codes.get("line") == 0,
                        f"exit codes {codes}; {len(got)} bytes; others {extra}"))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quick", action="store_true", help="small files (CI)")
    parser.add_argument("--lrzsz", action="store_true", help="lrzsz on both ends: the rig's own check")
    parser.add_argument("--only", help="run the named cases (comma-separated)")
    parser.add_argument("--peer-pty", action="store_true",
                        help="lrzsz on a pty (its last bytes may be lost as it exits) instead of a socket pair")
    parser.add_argument("program")
    parser.add_argument("relay")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.relay = os.path.abspath(args.relay)
    args.size = 48 * 1024 if args.quick else 256 * 1024
    for command in ("sz", "rz", "sb", "rb", "sx", "rx", "tmux"):
        if not shutil.which(command):
            print(f"SKIP: {command} is not installed")
            return relaylib.SKIP
    passed = failed = 0
    if args.lrzsz:
        for what, ok, detail in lrzsz_cases(args):
            print(f"{'ok' if ok else 'FAIL'}: {what}: {detail}", flush=True)
            passed += ok
            failed += not ok
        print(f"{passed} passed, {failed} failed")
        return 1 if failed else 0
    if not relaylib.has_zmodem(args.program):
        print("SKIP: the program has no ZMODEM (it refuses --no-autostart); --lrzsz checks the rig alone")
        return relaylib.SKIP
    chosen = set(args.only.split(",")) if args.only else None
    for name, case in CASES:
        if chosen and name not in chosen:
            continue
        if args.quick and not chosen and name in SLOW:
            continue
        rig = Rig(args)
        began = time.monotonic()
        try:
            rig.start()
            rig.before_work = tree(rig.work)
            case(rig)
            print(f"ok: {name} ({time.monotonic() - began:.1f} s)", flush=True)
            passed += 1
        except Exception as e:  # noqa: BLE001 - every case reports and the next one runs
            print(f"FAIL: {name}: {e}", flush=True)
            failed += 1
        finally:
            rig.close()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
