#!/usr/bin/env python3
"""A duel: a host with one computer player (the host's own ship sits still and never fires) and one
client on the demonstration pilot, each in a network namespace of its own, for 120 s.

Prints, from the host's board at the end: the bot's kills and the pilot's kills, and the duel
itself (the bot's kills of the pilot are the pilot's deaths, the pilot's kills of the bot are the
bot's deaths, as nobody else fires); and from the host's status lines, once a second, how many of
the bot's bullets were in flight (mean and max). Then whether the goals are met, and exits 1 when
one is missed:
  - the bot's kills at least twice the pilot's;
  - at most 60 of the bot's bullets in flight on average.
Needs root (network namespaces) and nftables.
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
import netlab  # noqa: E402

HOST_ID = 0
BOT_ID = 1
PILOT_ID = 2
MEAN_BULLETS_GOAL = 60


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--seconds", type=float, default=120)
    options = parser.parse_args()
    netlab.isolate()
    with netlab.Lab(["host", "pilot"]) as lab:
        host = netlab.Game(lab, "host", options.binary,
                           ["--host", "--player", "Host", "--classic", "--bots", "1"])
        host.wait_for(lambda s: s["players"] == 2, 15, "the host and its bot")
        pilot = netlab.Game(lab, "pilot", options.binary,
                            ["--join", lab.addr("host"), "--player", "Pilot", "--autopilot"])
        host.wait_for(lambda s: s["players"] == 3, 20, "the pilot")
        pilot.wait_for(lambda s: s["players"] == 3, 20, "the host's table")
        start_board = host.last()["board"]
        start = time.monotonic()
        time.sleep(options.seconds)
        lines = host.lines(since=start)
        board = host.last()["board"]
        host.stop()
        pilot.stop()

    def gained(pid, field):
        return board[pid][field] - start_board.get(pid, (0, 0))[field]

    bot_kills, pilot_kills = gained(BOT_ID, 0), gained(PILOT_ID, 0)
    bot_over_pilot, pilot_over_bot = gained(PILOT_ID, 1), gained(BOT_ID, 1)
    # One sample a second: the status line of each whole second since the start.
    samples = {}
    for when, fields in lines:
        samples.setdefault(int(when - start), fields.get("botbullets"))
    bullets = [b for b in samples.values() if isinstance(b, int)]
    mean = sum(bullets) / len(bullets) if bullets else float("nan")
    print(f"== one bot against one pilot client ({options.seconds:.0f} s)")
    print(f"  kills: bot {bot_kills}, pilot {pilot_kills}")
    print(f"  the duel itself: bot killed the pilot {bot_over_pilot} times, "
          f"the pilot killed the bot {pilot_over_bot} times "
          f"(host's idle ship died {gained(HOST_ID, 1)} times)")
    print(f"  bot's bullets in flight: mean {mean:.1f}, max {max(bullets, default=0)} "
          f"({len(bullets)} one-second samples)")
    missed = []
    if bot_kills < 2 * pilot_kills:
        missed.append(f"bot's kills {bot_kills} under twice the pilot's {pilot_kills}")
    if not bullets or mean > MEAN_BULLETS_GOAL:
        missed.append(f"bot's bullets in flight {mean:.1f} on average")
    print("goals: " + ("all met" if not missed else "missed: " + "; ".join(missed)))
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
