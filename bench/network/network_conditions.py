#!/usr/bin/env python3
"""One host and four clients on the demonstration pilot, each in a network namespace of its own,
for 30 s under each network condition: no fault, 5% loss each way on every client's link,
150 ms +- 30 ms each way on every client's link (VDE hub + wirefilter), both together, and the
host's link cut for 6 s (from 10 s to 16 s).

Prints per condition: players dropped and not back; players the host removed, records it
ignored and deaths it counted uncredited (its checks of what the players claim); kills against
deaths on the host's board; the lowest 1-s pass rate of every process; the p90 and max of the
clients' jump=; the longest gap between two state datagrams from the
host to one client, seen on the host's own link (so the loss and delay of the links do not count,
nor gaps that overlap the cut). Then whether each goal is met, and exits 1 when one is missed:
  - nobody lost once the cut has healed (and under every other condition);
  - nobody removed by the host: every player here is honest;
  - kills = deaths on the host's board within 1% under 5% loss, within 2% under delay and loss;
  - every process at 97 passes a second or more in every window;
  - longest host gap under 250 ms outside the cut;
  - under the delay, the p90 of the clients' jump= (status line) at most 6 px.
Needs root (network namespaces), nftables, vde_switch and wirefilter.
"""
import argparse
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
import netlab  # noqa: E402

CLIENTS = ["c1", "c2", "c3", "c4"]
CUT_AT = 10.0
CUT_FOR = 6.0
JUMP_P90_GOAL = 6  # px, under 150 +- 30 ms of delay
ETH_P_ALL = 3  # only a socket of every protocol sees the frames a namespace sends
ETH_P_IP = 0x0800
PACKET_OUTGOING = 4


class StateSends:
    """Every state datagram the host sends, seen on its own link: (time, destination)."""

    def __init__(self, lab):
        self.sock = lab.socket_in("host", socket.SOCK_DGRAM, socket.AF_PACKET,
                                  socket.htons(ETH_P_ALL))
        self.sock.bind(("eth0", ETH_P_ALL))
        self.sock.settimeout(0.2)
        self.sends = []
        self.running = True
        self.thread = threading.Thread(target=self._loop, daemon=True)
        self.thread.start()

    def _loop(self):
        while self.running:
            try:
                packet, where = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            now = time.monotonic()
            if where[1] != ETH_P_IP or where[2] != PACKET_OUTGOING:
                continue
            if len(packet) < 29 or packet[9] != 17:  # UDP only
                continue
            header = (packet[0] & 15) * 4
            source_port = int.from_bytes(packet[header:header + 2], "big")
            if source_port != netlab.GAME_PORT or packet[header + 8:header + 9] != b"U":
                continue
            self.sends.append((now, socket.inet_ntoa(packet[16:20])))

    def stop(self):
        self.running = False
        self.thread.join(timeout=2)
        self.sock.close()

    def longest_gap(self, start, end, excluded=None):
        """The longest time between two state datagrams to the same client within [start, end],
        leaving out gaps that overlap `excluded` (a (from, to) pair)."""
        last = {}
        longest = 0.0
        for when, to in self.sends:
            if when < start or when > end:
                continue
            if to in last:
                gap = when - last[to]
                overlaps = excluded and last[to] < excluded[1] and when > excluded[0]
                if not overlaps:
                    longest = max(longest, gap)
            last[to] = when
        return longest


def run_condition(binary, condition, seconds):
    delays = {c: "150+30" for c in CLIENTS} if condition in ("delay", "delay+loss") else {}
    with netlab.Lab(["host"] + CLIENTS, delays=delays) as lab:
        if condition in ("loss", "delay+loss"):
            for c in CLIENTS:
                lab.loss(c, 5)
        host = netlab.Game(lab, "host", binary, ["--host", "--player", "Host", "--autopilot"])
        host.wait_for(lambda s: True, 15, "a first status line")
        clients = [netlab.Game(lab, c, binary,
                               ["--join", lab.addr("host"), "--player", c.upper(), "--autopilot"])
                   for c in CLIENTS]
        games = [host] + clients
        host.wait_for(lambda s: s["players"] == 5, 20, "all four clients")
        for c in clients:
            c.wait_for(lambda s: s["players"] == 5, 20, "every player")
        sends = StateSends(lab)
        start = time.monotonic()
        cut = None
        if condition == "cut":
            time.sleep(CUT_AT)
            lab.cut("host")
            cut = (time.monotonic(), None)
            time.sleep(CUT_FOR)
            lab.heal("host")
            cut = (cut[0], time.monotonic())
        time.sleep(max(0.0, start + seconds - time.monotonic()))
        end = time.monotonic()
        sends.stop()

        host_lines = host.lines(since=start)
        players = [f["players"] for _, f in host_lines]
        drops = sum(max(0, a - b) for a, b in zip(players, players[1:]))
        final = host.last()
        tables = [c.last()["players"] for c in clients]
        not_back = (5 - final["players"]) + sum(5 - t for t in tables)
        kills = sum(k for k, _ in final["board"].values())
        deaths = sum(d for _, d in final["board"].values())
        rates = {}
        for g in games:
            lines = g.lines()
            # The first window of each game is its start-up; count those inside the run only.
            rates[g.name] = netlab.min_pass_rate(lines, since=start + 1.0, until=end)
        gap = sends.longest_gap(start, end, excluded=cut)
        extra = {k: final.get(k) for k in ("sendfail", "futureseq", "ignored", "removed",
                                            "uncredited")}
        rejoins = [c.last().get("rejoins") for c in clients]
        # jump= of every client's status lines in the run: how far a remote ship's drawn
        # position moved in one pass beyond its own speed, the largest of each second.
        jumps = sorted(f["jump"] for c in clients for _, f in c.lines(since=start + 1.0)
                       if isinstance(f.get("jump"), int))
        for g in games:
            g.stop()
        return dict(drops=drops, not_back=not_back, kills=kills, deaths=deaths, rates=rates,
                    gap=gap, tables=tables, host_players=final["players"], extra=extra,
                    rejoins=rejoins, jumps=jumps)


def percentile(sorted_values, p):
    """The nearest-rank `p`th percentile of `sorted_values`, or None when there are none."""
    if not sorted_values:
        return None
    rank = max(1, -(-len(sorted_values) * p // 100))
    return sorted_values[int(rank) - 1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("conditions", nargs="*",
                        default=["none", "loss", "delay", "delay+loss", "cut"])
    options = parser.parse_args()
    netlab.isolate()
    titles = {"none": "no fault", "loss": "5% loss each way", "delay": "150 +- 30 ms each way",
              "delay+loss": "150 +- 30 ms and 5% loss each way",
              "cut": f"host cut for {CUT_FOR:.0f} s"}
    missed = []
    for condition in options.conditions:
        r = run_condition(options.binary, condition, options.seconds)
        rates = " ".join(f"{name}={rate}" for name, rate in r["rates"].items())
        balance = (r["kills"] - r["deaths"]) / r["deaths"] * 100 if r["deaths"] else 0.0
        print(f"== {titles[condition]} ({options.seconds:.0f} s)")
        print(f"  players dropped: {r['drops']}, not back at the end: {r['not_back']} "
              f"(host table {r['host_players']}/5, client tables {r['tables']})")
        print(f"  host's board: kills {r['kills']}, deaths {r['deaths']} ({balance:+.1f}%)")
        print(f"  lowest 1-s pass rate: {rates}")
        print(f"  longest gap between the host's state datagrams to a client: "
              f"{r['gap'] * 1000:.0f} ms{' (outside the cut)' if condition == 'cut' else ''}")
        print(f"  host status: {r['extra']}; client rejoins: {r['rejoins']}")
        jumps = r["jumps"]
        p90 = percentile(jumps, 90)
        if jumps:
            print(f"  clients' jump=: p90 {p90} px, max {jumps[-1]} px "
                  f"({len(jumps)} status lines)", flush=True)
        else:
            print("  clients' jump=: no status lines", flush=True)
        if condition == "delay" and (p90 is None or p90 > JUMP_P90_GOAL):
            missed.append(f"{condition}: jump= p90 {p90} px over {JUMP_P90_GOAL}")
        if r["not_back"] > 0:
            missed.append(f"{condition}: players not back")
        if condition == "loss" and abs(balance) > 1.0:
            missed.append(f"{condition}: kills and deaths {balance:+.1f}% apart")
        if condition == "delay+loss" and abs(balance) > 2.0:
            missed.append(f"{condition}: kills and deaths {balance:+.1f}% apart")
        if r["extra"].get("removed"):
            missed.append(f"{condition}: the host removed {r['extra']['removed']} players")
        low = [n for n, rate in r["rates"].items() if rate is None or rate < 97]
        if low:
            missed.append(f"{condition}: under 97 passes a second: {', '.join(low)}")
        if r["gap"] >= 0.250:
            missed.append(f"{condition}: host gap {r['gap'] * 1000:.0f} ms")
    print("goals: " + ("all met" if not missed else "missed: " + "; ".join(missed)))
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
