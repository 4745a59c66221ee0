#!/usr/bin/env python3
"""One host and 22 clients on the demonstration pilot, on loopback, for 60 s.

Prints: processes still alive at the end, how often each client's scoreboard equals the host's
within one send period, whether any count ever went back, and the host's pass rate. Exits 1 when
a figure misses its mark (every process alive, every client board equal to the host's within one
send period, host at 99 passes per second or more).

Every game runs with VOIDRUN_STATUS=1 and prints "status fps=N players=N ... board=ID:K:D,..."
lines to stderr; each line is stamped here with the time it arrives.
"""
import argparse
import os
import re
import selectors
import signal
import socket
import subprocess
import sys
import time

SEND_PERIOD = 0.100
SLACK = 0.050  # a pass (10 ms), the pipe, and the reader's turn
HOLD_WINDOW = 0.6  # a death sound (250 ms) and the send period after it, twice over
STATUS = re.compile(r"status .*?fps=(\d+) players=(\d+).* board=(\S*)")


def parse_board(text):
    """The board as {id: (kills, deaths)} and the id of the game's own player (listed first)."""
    board = {}
    own = None
    for entry in filter(None, text.split(",")):
        pid, kills, deaths = (int(v) for v in entry.split(":"))
        board[pid] = (kills, deaths)
        if own is None:
            own = pid
    return board, own


def ping_host(deadline):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(0.1)
        while time.monotonic() < deadline:
            s.sendto(b"P", ("127.0.0.1", 28808))
            try:
                reply, _ = s.recvfrom(2048)
                if reply.startswith(b"V"):
                    return reply
            except socket.timeout:
                pass
    return None


class Game:
    def __init__(self, binary, args, name):
        env = dict(os.environ, VOIDRUN_STATUS="1", SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        self.name = name
        self.proc = subprocess.Popen([binary] + args, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        os.set_blocking(self.proc.stderr.fileno(), False)
        self.partial = b""
        self.lines = []  # (arrival time, fps, players, board)
        self.other = []  # anything else it printed
        self.own = None  # the id of its own player

    def take(self, now):
        try:
            chunk = self.proc.stderr.read()
        except BlockingIOError:
            return
        if not chunk:
            return
        self.partial += chunk
        *complete, self.partial = self.partial.split(b"\n")
        for raw in complete:
            line = raw.decode("utf-8", "replace")
            m = STATUS.search(line)
            if m:
                board, own = parse_board(m.group(3))
                self.own = own
                self.lines.append((now, int(m.group(1)), int(m.group(2)), board))
            elif line:
                self.other.append(line)


def host_board_at(host_lines, t):
    """The host's board in force at time t (its last line before t), or None."""
    board = None
    for when, _, _, b in host_lines:
        if when > t:
            break
        board = b
    return board


class HostHistory:
    """For every player, the host's (kills, deaths) as it changed over time."""

    def __init__(self, host_lines):
        self.changes = {}  # id -> [(time, (kills, deaths))] in time order
        for when, _, _, board in host_lines:
            for pid, value in board.items():
                series = self.changes.setdefault(pid, [])
                if not series or series[-1][1] != value:
                    series.append((when, value))

    def lag(self, pid, field, value, t, leads):
        """How far the client's count lags the host's: 0 when the host showed `value` for the
        player at t (within SLACK), else the distance to the nearest moment it did: only moments
        before t count, or after t too when the client `leads` (its own deaths, which it knows
        first). None when the host never showed it."""
        series = self.changes.get(pid, [])
        best = None
        for i, (start, shown) in enumerate(series):
            if shown[field] != value:
                continue
            end = series[i + 1][0] if i + 1 < len(series) else float("inf")
            if start - SLACK <= t <= end + SLACK:
                return 0.0
            if end < t:
                gap = t - end
            elif leads:
                gap = start - t
            else:
                continue
            best = gap if best is None else min(best, gap)
        return best


def lag_behind_host(client_board, own, history, t):
    """The largest lag of any count on the client's board at t behind the host's, or None when
    some count never appeared on the host's board."""
    worst = 0.0
    for pid, (kills, deaths) in client_board.items():
        for field, value in ((0, kills), (1, deaths)):
            lag = history.lag(pid, field, value, t, leads=(pid == own and field == 1))
            if lag is None:
                return None
            worst = max(worst, lag)
    return worst


def died_within(lines, pid, t, window):
    """True when player `pid` died, as these lines show it, in [t - window, t]."""
    before = None
    for when, _, _, board in lines:
        if when > t:
            break
        deaths = board.get(pid, (0, 0))[1]
        if when >= t - window and before is not None and deaths != before:
            return True
        before = deaths
    return False


def went_back(lines):
    """Number of times a player's kills fell between two consecutive lines of one game."""
    falls = 0
    last = {}
    for _, _, _, board in lines:
        for pid, (kills, _) in board.items():
            if pid in last and kills < last[pid]:
                falls += 1
            last[pid] = kills
    return falls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--clients", type=int, default=22)
    parser.add_argument("--idle-clients", action="store_true",
                        help="clients without the pilot: they never fire, so the host's ship never "
                             "dies and its pass rate shows the network load alone")
    options = parser.parse_args()

    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.bind(("0.0.0.0", 28808))
        except OSError:
            sys.exit("UDP port 28808 is in use: stop the game that holds it first")

    games = []
    selector = selectors.DefaultSelector()

    def pump(seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            for key, _ in selector.select(timeout=min(left, 0.05)):
                key.data.take(time.monotonic())

    def start(args, name):
        game = Game(options.binary, args, name)
        games.append(game)
        selector.register(game.proc.stderr, selectors.EVENT_READ, game)
        return game

    try:
        host = start(["--host", "--player", "Host", "--autopilot", "--classic"], "host")
        if ping_host(time.monotonic() + 10) is None:
            sys.exit("the host did not answer a ping within 10 s")
        for i in range(options.clients):
            start(["--join", "127.0.0.1", "--player", "Pilot%02d" % (i + 1), "--classic"] +
                  ([] if options.idle_clients else ["--autopilot"]), "client %d" % (i + 1))
            pump(0.05)
        pump(2.0)  # joins, first states, a counting window
        measured_from = time.monotonic()
        pump(options.seconds)
        measured_to = time.monotonic()

        alive = [g for g in games if g.proc.poll() is None]
        dead = [g for g in games if g.proc.poll() is not None]
    finally:
        for g in games:
            if g.proc.poll() is None:
                g.proc.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 10
        for g in games:
            try:
                g.proc.wait(timeout=max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                g.proc.kill()
                g.proc.wait()
        for g in games:
            g.take(time.monotonic())

    exit_codes = sorted({g.proc.returncode for g in games})
    window = [l for l in host.lines if measured_from <= l[0] <= measured_to]
    # One pass-rate sample a second (lines printed on a change of the board repeat the figure).
    host_fps = []
    last_sample = None
    for when, fps, _, _ in window:
        if last_sample is None or when - last_sample >= 0.9:
            host_fps.append(fps)
            last_sample = when
    # The host's death sound holds its pass 250 ms per death: the passes per second of the time
    # that is left.
    deaths_in_window = 0
    if window:
        first = host_board_at(host.lines, measured_from)
        deaths_in_window = window[-1][3].get(0, (0, 0))[1] - (first or {}).get(0, (0, 0))[1]
    # With no other cost, the frame loop's 10 ms spacing gives 100 passes a second less the 25
    # passes each death sound takes.
    duration = measured_to - measured_from
    sound_bound = 100.0 * (1 - 0.25 * deaths_in_window / duration) if duration > 0 else 0
    mean_fps = sum(host_fps) / len(host_fps) if host_fps else 0
    # FramesPerSecond counts the last complete second: leave out the samples whose second (or the
    # one before) saw the host's own ship die.
    host_deaths = [(when, board.get(0, (0, 0))[1]) for when, _, _, board in host.lines]
    calm_fps = []
    for when, fps, _, _ in window:
        before = [d for t, d in host_deaths if t <= when - 2.0]
        now = [d for t, d in host_deaths if t <= when]
        if before and now and before[-1] == now[-1]:
            calm_fps.append(fps)
    per_second = len(host.lines) <= options.seconds * 1.5 + 10
    host_players = max((players for _, _, players, _ in window), default=0)

    # Each client's lines against the host's board history.
    tolerance = SEND_PERIOD + SLACK if not per_second else 1.0 + SLACK
    history = HostHistory(host.lines)
    lags = []
    late = []  # (lag, whether a death sound explains it)
    worst = None
    for g in games[1:]:
        for when, _, _, board in g.lines:
            if not measured_from <= when <= measured_to:
                continue
            lag = lag_behind_host(board, g.own, history, when)
            lags.append(float("inf") if lag is None else lag)
            if lag is None or lag > tolerance:
                # A death sound holds its game's pass 250 ms: no state goes out or is taken in.
                held = (died_within(host.lines, 0, when, HOLD_WINDOW) or
                        died_within(g.lines, g.own, when, HOLD_WINDOW))
                late.append((lag, held))
            if (lag is None or lag > tolerance) and worst is None:
                now = host_board_at(host.lines, when) or {}
                off = ["%d: %s here, %s on the host" % (pid, v, now.get(pid))
                       for pid, v in sorted(board.items()) if now.get(pid) != v]
                worst = (g.name, when - measured_from, "; ".join(off))
    samples = len(lags)
    matched = sum(1 for lag in lags if lag <= tolerance)
    lags.sort()
    unexplained = [lag for lag, held in late if not held]
    falls = sum(went_back(g.lines) for g in games)
    final = host.lines[-1][3] if host.lines else {}
    kills = sum(k for k, _ in final.values())
    deaths = sum(d for _, d in final.values())

    print("processes alive at the end: %d of %d (host + %d clients)%s" % (
        len(alive), len(games), options.clients,
        "" if not dead else "; ended early: " + ", ".join(g.name for g in dead)))
    print("exit codes after SIGTERM: %s" % ", ".join(str(c) for c in exit_codes))
    print("players in the host's table: %d" % host_players)
    if samples:
        print("scoreboard agreement: %d of %d client samples show every count as the host's "
              "board had it within %.0f ms (%.1f%%)%s" % (matched, samples, tolerance * 1000, 100.0 * matched / samples,
                                     " [host printed once a second only: coarse check]"
                                     if per_second else ""))
    else:
        print("scoreboard agreement: no client samples")
    if lags:
        def percentile(q):
            value = lags[min(len(lags) - 1, int(q * len(lags)))]
            return "never" if value == float("inf") else "%.0f ms" % (value * 1000)
        print("  lag behind the host's board: median %s, 90%% %s, 99%% %s, largest %s" % (
            percentile(0.5), percentile(0.9), percentile(0.99), percentile(1.0)))
    if late:
        print("  of the %d samples off by more, %d came within %.0f ms after a death of the host's "
              "ship or the client's own (its death sound holds that game 250 ms); the other %d: "
              "largest lag %s" % (len(late), len(late) - len(unexplained), HOLD_WINDOW * 1000,
                                  len(unexplained),
                                  "none" if not unexplained else
                                  "never equal" if max(unexplained) == float("inf") else
                                  "%.0f ms" % (max(unexplained) * 1000)))
    if worst:
        print("  first sample off by more: %s at %.1f s: %s" % worst)
    print("kills that went back on any scoreboard: %d" % falls)
    print("kills credited on the host's board at the end: %d, deaths: %d" % (kills, deaths))
    if host_fps:
        print("host pass rate: mean %.1f, lowest %d passes per second (%d samples over %.0f s)" % (
            sum(host_fps) / len(host_fps), min(host_fps), len(host_fps),
            measured_to - measured_from))
        print("  the host's ship died %d times; its death sound (250 ms each) alone leaves a mean "
              "of %.1f: the rest of the work costs %.1f passes per second" % (
                  deaths_in_window, sound_bound, max(0.0, sound_bound - mean_fps)))
        print("  in the seconds without a death of the host's ship (its death sound holds the "
              "pass 250 ms): %s" % ("lowest %d, mean %.1f (%d samples)" % (
                  min(calm_fps), sum(calm_fps) / len(calm_fps), len(calm_fps)) if calm_fps
                                    else "none"))
    else:
        print("host pass rate: no samples")
    others = [line for g in games for line in g.other]
    if others:
        print("other output (%d lines), first: %s" % (len(others), others[0]))

    # The marks, each on its own line.
    outside_holds = samples - (len(late) - len(unexplained))
    marks = [
        ("every process running at the end, exit 0 on SIGTERM, all in the host's table",
         not dead and exit_codes == [0] and host_players == options.clients + 1),
        ("no count ever went back on any scoreboard", falls == 0),
        ("every client sample within one send period of the host's board (%d of %d)" % (
            matched, samples), samples > 0 and matched == samples),
        ("  the same, leaving out death-sound holds (%d of %d)" % (
            outside_holds - len(unexplained), outside_holds),
         samples > 0 and not unexplained),
        ("host at 99 passes per second or more in every second (lowest %s)" % (
            min(host_fps) if host_fps else "-"), bool(host_fps) and min(host_fps) >= 99),
        ("  the same in the seconds without a death of the host's ship (%s)" % (
            "lowest %d" % min(calm_fps) if calm_fps else "no such second"),
         bool(calm_fps) and min(calm_fps) >= 99),
        ("  nothing but the death sound costs the host passes", bool(host_fps)
         and mean_fps >= sound_bound - 1),
    ]
    for text, held in marks:
        print("%s %s" % ("met:   " if held else "missed:", text))
    sys.exit(0 if all(held for _, held in marks) else 1)


if __name__ == "__main__":
    main()
