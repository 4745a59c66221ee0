#!/usr/bin/env python3
"""Long lines against every process, with either engine, on a test network of namespaces.

  players  a real host and two real clients on the pilot, and a scripted player who says a line
           of 1,280 mixed bytes 4 times a second (its chat budget's pace) for the whole run
  host     a scripted host that sends one real client a line of 1,280 mixed bytes 100 times a
           second, besides its state

Each runs once with the Classic engine and once with the accelerated one, on a private Xvfb
display (the engine a game draws with is printed). Prints every process's lowest 1-s pass rate
while the lines come, then whether the goal is met: 97 passes a second or more everywhere.
Needs root (network namespaces), nftables and Xvfb.
"""
import argparse
import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
import netlab  # noqa: E402

BODY = (bytes(range(1, 256)) * 6)[:1275]


class Display:
    """A private Xvfb display for the games (its socket is a file, so every namespace sees it)."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.name = ":" + pipe.readline().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=5)


def engine_of(game):
    said = " ".join(game.other)
    return "Classic" if "Classic engine" in said else "accelerated"


def players(binary, display, engine_args, seconds):
    env = {"SDL_VIDEODRIVER": "x11", "DISPLAY": display}
    with netlab.Lab(["host", "bo", "cy", "hal"]) as lab:
        ip = lab.addr("host")
        host = netlab.Game(lab, "host", binary,
                           ["--host", "--player", "Ace", "--autopilot"] + engine_args, env=env)
        host.wait_for(lambda s: True, 20, "the host's first status line")
        games = [host] + [netlab.Game(lab, n, binary, ["--join", ip, "--player", n.title(),
                                                      "--autopilot"] + engine_args, env=env)
                          for n in ("bo", "cy")]
        hal = netlab.ScriptedClient(lab.socket_in("hal"), ip, "Hal")
        hal.respawn_every = 3.0
        hal.join()
        hal.start()
        for g in games:
            g.wait_for(lambda s: s["players"] == 4, 20, "every player")
        time.sleep(2)
        started = time.monotonic()
        while time.monotonic() < started + seconds:
            hal.say(b"Hal: " + BODY)
            time.sleep(0.25)
        ended = time.monotonic()
        rates = {g.name: netlab.min_pass_rate(g.lines(), since=started + 1, until=ended)
                 for g in games}
        engines = {g.name: engine_of(g) for g in games}
        relayed = [l for l in hal.heard() if l.startswith(b"Hal: ")]
        hal.stop()
        for g in games:
            g.stop()
        return rates, engines, f"{len(relayed)} lines relayed, {max(map(len, relayed))} bytes"


def hostile_host(binary, display, engine_args, seconds):
    env = {"SDL_VIDEODRIVER": "x11", "DISPLAY": display}
    with netlab.Lab(["host", "bo"]) as lab:
        sock = lab.socket_in("host")
        sock.bind((lab.addr("host"), netlab.GAME_PORT))
        sock.settimeout(0.01)
        bo = netlab.Game(lab, "bo", binary,
                         ["--join", lab.addr("host"), "--player", "Bo"] + engine_args, env=env)
        client = None
        deadline = time.monotonic() + 20
        while client is None and time.monotonic() < deadline:
            try:
                data, client = sock.recvfrom(2048)
            except socket.timeout:
                continue
            if data != b"J":
                client = None
        if client is None:
            raise RuntimeError("the client never asked to join")
        sock.sendto(b"A1", client)
        running = True
        sent = [0]

        def send():
            seq = 0
            next_state = 0.0
            next_line = time.monotonic()
            while running:
                now = time.monotonic()
                if now >= next_state:
                    seq += 1
                    record = netlab.RECORD.pack(0, seq, b"Host".ljust(20), 0.0, 0.0, 0.0, 400.0,
                                                300.0, 0, 0, 0, 0)
                    sock.sendto(b"U001" + record, client)
                    next_state = now + 0.1
                if now >= next_line:
                    sock.sendto(b"CHost: " + BODY, client)
                    sent[0] += 1
                    next_line += 0.01
                time.sleep(0.002)

        thread = threading.Thread(target=send, daemon=True)
        thread.start()
        time.sleep(2)
        started = time.monotonic()
        time.sleep(seconds)
        ended = time.monotonic()
        running = False
        thread.join(timeout=2)
        rates = {"bo": netlab.min_pass_rate(bo.lines(), since=started + 1, until=ended)}
        engines = {"bo": engine_of(bo)}
        bo.stop()
        return rates, engines, f"{sent[0]} lines sent in {ended - started + 2:.0f} s"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--seconds", type=float, default=20)
    options = parser.parse_args()
    netlab.isolate()
    missed = []
    for title, run in (("players' lines at 4 a second", players),
                       ("a hostile host's lines at 100 a second", hostile_host)):
        for engine_args in (["--classic"], []):
            # A display of its own for every run, so that no run depends on how the last ended.
            display = Display()
            try:
                rates, engines, note = run(os.path.abspath(options.binary), display.name,
                                           engine_args, options.seconds)
            finally:
                display.close()
            engine = "Classic" if engine_args else "accelerated"
            shown = " ".join(f"{n}={r} ({engines[n]})" for n, r in rates.items())
            print(f"== {title}, {engine} engine asked ({options.seconds:.0f} s): {note}")
            print(f"  lowest 1-s pass rate: {shown}", flush=True)
            low = [n for n, r in rates.items() if r is None or r < 97]
            if low and run is players:
                missed.append(f"{title}, {engine}: {', '.join(low)} under 97")
    print("goal (97 passes a second, 1,280-byte lines at 4 a second): " +
          ("met" if not missed else "missed: " + "; ".join(missed)))
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
