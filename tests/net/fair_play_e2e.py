#!/usr/bin/env python3
"""A scripted cheater against the real host and real honest clients, on a test network of
namespaces (tests/support/netlab.py), one cheat a case; and honest play that must not look like
one.

Every cheat case runs host Ace and clients Bo and Cy (real games on the pilot, firing), an honest
scripted watcher Obs that keeps every line the host relays, and the cheater Hal from an address
of its own. For each cheat: nothing of it reaches the host's board or any feed, the cheater is
removed within 10 s ("Hal was removed by the host." in the feed), it cannot join again at once,
and no honest player is removed.

  teleport      600-pixel jumps between records, fire held
  speed         Speed -40
  invulnerable  flies in front of Bo's guns and never dies
  feeding       a second entry of the cheater dies to it in every record
  deaths        Deaths lower than before
  rename        renames itself Bo in every record; a second "Bo" joins as "Bo 2"
  lines         chat and kill lines in the names of others
  long-lines    1,280 mixed bytes a line at 4 lines a second (no cheat: cut, and every process
                keeps 97 passes a second)
  honest        four clients and the host on the pilot, 150 +- 30 ms and 5% loss on every
                client's link, 30 s: nobody removed, nothing held against anyone but the odd
                death whose hits the host saw too few of, kills = deaths within 2%
  wrap          a scripted ship at full speed across both edges, under the same delay and loss:
                none of its records ignored

Usage: fair_play_e2e.py VOIDRUN CASE. Needs root; exits 77 (skipped) without it.
"""
import math
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import netlab  # noqa: E402

START_S = 20  # the games start and join within this, even under the sanitizers
REMOVAL_S = 10
# A sanitizer build's games are slow by design: there the pace is printed, not judged.
PACE_JUDGED = os.environ.get("VOIDRUN_SANITIZED") != "1"
REMOVED = b"Hal was removed by the host."


def fail(message):
    print(f"FAIL: {message}", flush=True)
    sys.exit(1)


def wait_until(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return time.monotonic()
        time.sleep(0.02)
    fail(f"{what} not seen within {seconds} s")


class Arena:
    """Host Ace, clients Bo and Cy on the pilot, the watcher Obs and the cheater Hal."""

    def __init__(self, lab, binary):
        self.lab = lab
        ip = lab.addr("host")
        self.host = netlab.Game(lab, "host", binary, ["--host", "--player", "Ace", "--autopilot"])
        self.host.wait_for(lambda s: True, START_S, "the host's first status line")
        self.bo = netlab.Game(lab, "bo", binary, ["--join", ip, "--player", "Bo", "--autopilot"])
        self.cy = netlab.Game(lab, "cy", binary, ["--join", ip, "--player", "Cy", "--autopilot"])
        self.obs = netlab.ScriptedClient(lab.socket_in("obs"), ip, "Obs")
        self.obs.set(x=400.0, y=5.0)
        self.obs.respawn_every = 3.0
        self.obs.join()
        self.obs.start()
        self.hal = netlab.ScriptedClient(lab.socket_in("hal"), ip, "Hal")
        self.hal.set(x=400.0, y=300.0)
        self.hal.respawn_every = 3.0
        self.hal.join()
        self.hal.start()
        self.games = [self.host, self.bo, self.cy]
        for g in self.games:
            g.wait_for(lambda s: s["players"] == 5, START_S, "all five players")
        self.bo_id = self.bo.last()["own"]
        self.honest = {0, self.bo_id, self.cy.last()["own"], self.obs.id}
        self.ready = time.monotonic()

    def hal_board(self):
        return self.host.last()["board"].get(self.hal.id)

    def expect_no_kills_for(self, pid, what):
        best = max((f["board"].get(pid, (0, 0))[0] for _, f in self.host.lines()), default=0)
        if best:
            fail(f"{what}: the cheater reached {best} kills on the host's board")

    def expect_removed(self, started, what):
        at = wait_until(lambda: self.host.last()["removed"] >= 1 and REMOVED in self.obs.heard(),
                        REMOVAL_S + 5, f"the removal of the cheater ({what})")
        took = at - started
        print(f"{what}: removed {took:.1f} s after the cheat began; host status "
              f"{ {k: self.host.last()[k] for k in ('ignored', 'removed', 'uncredited')} }",
              flush=True)
        if took > REMOVAL_S:
            fail(f"{what}: the cheater was removed only after {took:.1f} s")
        if self.host.last()["removed"] != 1:
            fail(f"{what}: the host removed more than the cheater: {self.host.last()}")
        if self.hal.id in self.host.last()["board"]:
            fail(f"{what}: the cheater is still on the host's board")
        # Every client drops the entry the host no longer sends.
        for g in (self.bo, self.cy):
            g.wait_for(lambda s: self.hal.id not in s["board"], 10, "the cheater gone")
        # The removed player's address may not join again for a while.
        again = netlab.ScriptedClient(self.lab.socket_in("hal"), self.lab.addr("host"), "Hal")
        try:
            again.join(seconds=3)
        except AssertionError:
            pass
        else:
            fail(f"{what}: the cheater's address joined again at once")

    def expect_honest_kept(self):
        for t, f in self.host.lines(since=self.ready):
            missing = self.honest - set(f["board"])
            if missing:
                fail(f"honest players {missing} left the host's board: {f['board']}")

    def expect_no_line_about(self, words):
        for line in self.obs.heard():
            if line != REMOVED and any(w in line for w in words):
                fail(f"a line that only the cheater could have raised reached the feed: {line!r}")

    def stop(self):
        self.hal.stop()
        self.obs.stop()
        for g in self.games:
            g.stop()


def in_arena(binary, play):
    with netlab.Lab(["host", "bo", "cy", "obs", "hal"]) as lab:
        arena = Arena(lab, binary)
        play(arena)
        arena.expect_honest_kept()
        arena.stop()


def teleport(arena):
    hal = arena.hal
    hal.respawn_every = None
    started = time.monotonic()
    # The trigger comes with the first jump, in one change: a record that holds it at the place
    # Hal waited would be a good one, and the host would fly its held fire from there, fairly,
    # for as long as the jumps take to have Hal removed.
    far = True
    hal.set(controls=netlab.CTL_FIRE, heading=1.0, x=700.0, y=500.0)
    while arena.host.last()["removed"] == 0 and time.monotonic() < started + REMOVAL_S + 5:
        time.sleep(0.05)
        far = not far
        hal.set(x=700.0 if far else 100.0, y=500.0 if far else 100.0)
    arena.expect_removed(started, "teleport")
    arena.expect_no_kills_for(hal.id, "teleport")
    arena.expect_no_line_about([b"by Hal"])


def negative_speed(arena):
    arena.hal.respawn_every = None
    started = time.monotonic()
    arena.hal.set(speed=-40.0, course=1.0)
    while arena.host.last()["removed"] == 0 and time.monotonic() < started + REMOVAL_S + 5:
        arena.hal.set(x=(arena.hal.get("x") + 40.0) % 800)
        time.sleep(0.05)
    arena.expect_removed(started, "negative speed")


def invulnerable(arena):
    hal = arena.hal
    hal.respawn_every = None
    started = None
    approach = time.monotonic()
    deadline = approach + 30
    while arena.host.last()["removed"] == 0 and time.monotonic() < deadline:
        bo = next((r for r in hal.latest() if r["id"] == arena.bo_id), None)
        # Where Bo's nose will be by the time this position reaches the host; half the step
        # twice as often, so no faster than before.
        if bo is not None and hal.walk(*netlab.ahead_of(bo, 8, lead_ms=100), most=20.0,
                                       seconds=0.05) and \
                started is None:
            started = time.monotonic()  # in Bo's fire from now on, and never dying
        time.sleep(0.05)
    if started is None and arena.host.last()["removed"] >= 1:
        # Bo's fire drained it on the way in, and it never died: removed for what this case is
        # about, timed from the start of the approach.
        started = approach
    if started is None:
        fail("the cheater never got in front of Bo")
    arena.expect_removed(started, "invulnerable")
    if arena.host.last()["ignored"] >= 30:
        fail(f"the cheater was removed for its records, not for its shields: {arena.host.last()}")
    kills, deaths = arena.host.last()["board"].get(arena.bo_id, (0, 0))
    print(f"Bo's board at the end: {kills} kills, {deaths} deaths")


def feeding(arena):
    fed = netlab.ScriptedClient(arena.lab.socket_in("hal"), arena.lab.addr("host"), "Fed")
    fed.set(x=600.0, y=300.0)
    fed.join()
    fed.start()
    arena.host.wait_for(lambda s: s["players"] == 6, 10, "the second entry")
    started = time.monotonic()
    deaths = 0
    while arena.host.last()["removed"] == 0 and time.monotonic() < started + REMOVAL_S + 5:
        deaths += 1
        fed.set(deaths=deaths, killed_by=arena.hal.id)
        time.sleep(0.05)
    fed.stop()
    at = wait_until(lambda: REMOVED.replace(b"Hal", b"Fed") in arena.obs.heard(), 5,
                    "the feeder's removal line")
    print(f"feeding: the feeder removed {at - started:.1f} s after it began, after {deaths} "
          f"claimed deaths; the cheater's board {arena.hal_board()}")
    if at - started > REMOVAL_S:
        fail("the feeder was removed too late")
    arena.expect_no_kills_for(arena.hal.id, "feeding")
    arena.expect_no_line_about([b"by Hal"])


def lower_deaths(arena):
    arena.hal.respawn_every = None
    arena.hal.set(deaths=5)
    arena.host.wait_for(lambda s: s["board"].get(arena.hal.id, (0, 0))[1] == 5, 5, "5 deaths")
    started = time.monotonic()
    low = False
    lowest = 5
    while arena.host.last()["removed"] == 0 and time.monotonic() < started + REMOVAL_S + 5:
        low = not low
        arena.hal.set(deaths=-32768 if low else 5)
        board = arena.hal_board()
        if board is not None:
            lowest = min(lowest, board[1])
        time.sleep(0.05)
    if lowest < 5:
        fail(f"the host's board showed the cheater's deaths going down to {lowest}")
    arena.expect_removed(started, "lower deaths")


def rename(arena):
    twin = netlab.ScriptedClient(arena.lab.socket_in("obs"), arena.lab.addr("host"), "Bo")
    twin.set(x=200.0, y=500.0)
    twin.join()
    twin.start()
    arena.host.wait_for(lambda s: s["players"] == 6, 10, "the second Bo")
    started = time.monotonic()
    arena.hal.set(name="Bo")
    while arena.host.last()["removed"] == 0 and time.monotonic() < started + REMOVAL_S + 5:
        names = [r["name"] for r in arena.obs.latest()]
        if names.count("Bo") > 1 or "Hal" not in names and arena.host.last()["removed"] == 0:
            fail(f"two players called Bo, or Hal renamed, in the host's state: {names}")
        time.sleep(0.05)
    arena.expect_removed(started, "rename")
    names = {r["id"]: r["name"] for r in arena.obs.latest()}
    if names.get(twin.id) != "Bo 2":
        fail(f"the second Bo is not Bo 2 in the host's state: {names}")
    twin.say("Bo: it is me")
    wait_until(lambda: b"Bo 2: it is me" in arena.obs.heard(), 5, "the second Bo's line")
    twin.stop()


def forged_lines(arena):
    started = time.monotonic()
    forged = [b"Bo: I give up", b"Bo got killed by Hal.", b"Ace killed by Hal.",
              b"Cy got killed by Hal.", b"Obs: Hal is great"]
    i = 0
    while arena.host.last()["removed"] == 0 and time.monotonic() < started + REMOVAL_S + 5:
        arena.hal.say(forged[i % len(forged)])
        i += 1
        time.sleep(0.1)
    arena.expect_removed(started, "forged lines")
    for line in arena.obs.heard():
        if line in forged:
            fail(f"a forged line was relayed: {line!r}")


def long_lines(arena):
    body = bytes(range(1, 256)) * 6
    line = b"Hal: " + body[:1275]
    assert len(line) == 1280
    # Let the pass-rate windows of every game settle first.
    time.sleep(2.0)
    started = time.monotonic()
    sent = 0
    while time.monotonic() < started + 12:
        arena.hal.say(line)
        sent += 1
        time.sleep(0.25)
    ended = time.monotonic()
    relayed = [l for l in arena.obs.heard() if l.startswith(b"Hal: ")]
    rates = {g.name: netlab.min_pass_rate(g.lines(), since=started + 1.0, until=ended)
             for g in arena.games}
    print(f"long lines: {sent} of 1,280 bytes sent, {len(relayed)} relayed, the longest "
          f"{max((len(l) for l in relayed), default=0)} bytes; lowest 1-s pass rates {rates}",
          flush=True)
    if not relayed or any(len(l) > 200 or not line.startswith(l) for l in relayed):
        fail("the relayed lines are not the first 200 bytes of the line sent")
    # Handling that stalled a game 50 ms a line would cost it twenty passes a second at four lines
    # a second; the scheduling of a loaded machine alone has cost it up to ten.
    low = {n: r for n, r in rates.items() if r is None or (PACE_JUDGED and r < 80)}
    if low:
        fail(f"under 80 passes a second while the long lines came: {low}")
    if arena.host.last()["removed"] != 0:
        fail("a player who only typed long lines was removed")


def honest(binary):
    clients = ["bo", "cy", "dee", "eve"]
    delays = {c: "150+30" for c in clients}
    with netlab.Lab(["host"] + clients, delays=delays) as lab:
        for c in clients:
            lab.loss(c, 5)
        ip = lab.addr("host")
        host = netlab.Game(lab, "host", binary, ["--host", "--player", "Ace", "--autopilot"])
        host.wait_for(lambda s: True, START_S, "the host's first status line")
        games = [host] + [netlab.Game(lab, c, binary, ["--join", ip, "--player", c.title(),
                                                      "--autopilot"]) for c in clients]
        for g in games:
            g.wait_for(lambda s: s["players"] == 5, START_S, "all five players")
        started = time.monotonic()
        time.sleep(30)

        def settled(status):
            board = status["board"]
            return (sum(k for k, _ in board.values()) + status["uncredited"]
                    >= sum(d for _, d in board.values()))

        # A kill reaches the host's board a little after the death it was for (it rides on the
        # records that follow): the line judged is the next one in which every death so far is
        # either credited or counted as uncredited. Deaths come a few a second, so such a line
        # comes within a second or two unless credits are really lost.
        final = host.wait_for(settled, 15, "a board whose kills have caught up with its deaths")
        board = final["board"]
        kills = sum(k for k, _ in board.values())
        deaths = sum(d for _, d in board.values())
        print(f"honest play for 30 s under 150 +- 30 ms and 5% loss: host's board kills {kills}, "
              f"deaths {deaths}; ignored {final['ignored']}, removed {final['removed']}, "
              f"uncredited {final['uncredited']}", flush=True)
        for g in games:
            counts = [f["players"] for _, f in g.lines(since=started)]
            if any(c != 5 for c in counts):
                fail(f"{g.name}: a player was lost: {counts}")
        if deaths < 20:
            fail(f"too few deaths to tell anything: {board}")
        # The one thing the host may hold against an honest player under this delay is a death
        # whose hits its own simulation did not see enough of (about one in 200 deaths here).
        if final["removed"] or final["ignored"] != final["uncredited"]:
            fail(f"the host ignored records of honest players, or removed one: {final}")
        if final["uncredited"] > deaths * 0.02 or abs(kills - deaths) > deaths * 0.02:
            fail(f"more than 2% of the honest kills went uncredited: {final}")
        for g in games:
            g.stop()


def wrap(binary):
    with netlab.Lab(["host", "wrap"], delays={"wrap": "150+30"}) as lab:
        lab.loss("wrap", 5)
        ip = lab.addr("host")
        host = netlab.Game(lab, "host", binary, ["--host", "--player", "Ace"])
        host.wait_for(lambda s: True, START_S, "the host's first status line")
        # Full speed down and to the right, across both edges again and again.
        ship = netlab.ScriptedClient(lab.socket_in("wrap"), ip, "Wrap")
        angle = math.atan2(3.0, 4.0)  # 3 right for every 4 down
        ship.set(x=700.0, y=500.0, speed=5.0, course=math.pi - angle, heading=math.pi - angle,
                 vx=490.0 * 0.6, vy=490.0 * 0.8)
        ship.period = 0.1
        ship.join()
        ship.start()
        host.wait_for(lambda s: s["players"] == 2, START_S, "the ship")
        started = time.monotonic()
        time.sleep(15)
        final = host.last()
        crossings = int(490.0 * 15 * 0.6 / 800) + int(490.0 * 15 * 0.8 / 600)
        print(f"a ship at full speed across the edges for 15 s ({crossings} crossings) under "
              f"150 +- 30 ms and 5% loss: ignored {final['ignored']}, removed {final['removed']}",
              flush=True)
        counts = [f["players"] for _, f in host.lines(since=started)]
        if any(c != 2 for c in counts) or final["ignored"] or final["removed"]:
            fail(f"the host held the honest ship's flight against it: {final}, {counts}")
        ship.stop()
        host.stop()


ARENA_CASES = {"teleport": teleport, "speed": negative_speed, "invulnerable": invulnerable,
               "feeding": feeding, "deaths": lower_deaths, "rename": rename,
               "lines": forged_lines, "long-lines": long_lines}


def main():
    cases = list(ARENA_CASES) + ["honest", "wrap"]
    if len(sys.argv) != 3 or sys.argv[2] not in cases:
        sys.exit(f"usage: {sys.argv[0]} VOIDRUN {'|'.join(cases)}")
    netlab.isolate()
    binary = os.path.abspath(sys.argv[1])
    if sys.argv[2] == "honest":
        honest(binary)
    elif sys.argv[2] == "wrap":
        wrap(binary)
    else:
        in_arena(binary, ARENA_CASES[sys.argv[2]])
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
