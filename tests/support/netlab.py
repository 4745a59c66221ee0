"""A test network of Linux network namespaces for the real games: faults, delay and watching.

Every game of a lab runs in a namespace of its own with one address on 198.18.0.0/24 (the range
set aside for benchmarking networks), joined to the others by a bridge in a hub namespace, and
nothing else: no namespace has a route anywhere but that subnet, so nothing a lab does can leave
the machine. Faults are made where a real network makes them:
  - cut(name) drops every frame on one namespace's link at the bridge (nftables), so neither
    end is told;
  - loss(name, percent) drops that share of the frames on the link each way (nftables' random
    numbers);
  - remove_route(name) takes the namespace's route to the subnet away (sends: ENETUNREACH);
  - a delayed namespace reaches the bridge through a VDE hub and wirefilter, which hold every
    frame each way for MS+JITTER milliseconds (the kernel here has no netem).

isolate() first moves the calling script into a network and mount namespace of its own, with a
private /run/netns: its namespaces can collide with nobody's and vanish with it, however it ends.
Every namespace name still carries the script's pid, every process it starts dies with it
(PR_SET_PDEATHSIG), and close() removes everything, also on SIGTERM and SIGINT.
Needs root, iproute2 and nftables; a delayed lab also vde_switch and wirefilter.
"""
import ctypes
import math
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

SUBNET = "198.18.0"
GAME_PORT = 28808
SKIP = 77  # the exit code CTest reads as "skipped"

_libc = ctypes.CDLL(None, use_errno=True)
_CLONE_NEWNET = 0x40000000
_PR_SET_PDEATHSIG = 1


def isolate():
    """Re-runs this script in a network and mount namespace of its own (see the module's text).
    Exits with SKIP when that is impossible (not root, no unshare)."""
    if os.environ.get("VOIDRUN_LAB_ISOLATED") == str(os.getpid()):
        return
    if os.geteuid() != 0:
        print("SKIP: a network lab needs root", flush=True)
        sys.exit(SKIP)
    for tool in ("unshare", "ip", "nft"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is missing", flush=True)
            sys.exit(SKIP)
    # The shell takes the place of unshare's child, so the script keeps its pid in the new
    # namespaces and knows it is there.
    script = ('ip link set lo up && mkdir -p /run/netns && mount -t tmpfs lab /run/netns && '
              'VOIDRUN_LAB_ISOLATED=$$ exec "$@"')
    os.execvp("unshare", ["unshare", "--net", "--mount", "--propagation", "private", "sh", "-c",
                          script, "lab", sys.executable] + sys.argv)


def _die_with_parent():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def run(*args, check=True):
    """Runs a command of the lab's setup; its output on failure."""
    done = subprocess.run(list(args), stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)}: {done.stderr.strip() or done.returncode}")
    return done


class Lab:
    """Namespaces `names`, one address each (in order: .1, .2, ...), on one bridge. `delays`
    maps a name to wirefilter's delay text (e.g. "150+30": 150 ms, give or take 30, each way)."""

    def __init__(self, names, delays=None):
        self.tag = f"vr{os.getpid()}"
        self.names = list(names)
        self.delays = dict(delays or {})
        self.hub = f"{self.tag}-hub"
        self.made = []
        self.procs = []
        self.work = tempfile.mkdtemp(prefix="voidrun-lab-")
        self._closed = False
        for sig in (signal.SIGTERM, signal.SIGINT):
            signal.signal(sig, self._on_signal)
        try:
            self._build()
        except BaseException:
            self.close()
            raise

    def ns(self, name):
        return f"{self.tag}-{name}"

    def addr(self, name):
        return f"{SUBNET}.{self.names.index(name) + 1}"

    def _add_ns(self, ns):
        run("ip", "netns", "add", ns)
        self.made.append(ns)
        run("ip", "-n", ns, "link", "set", "lo", "up")

    def _build(self):
        self._add_ns(self.hub)
        run("ip", "-n", self.hub, "link", "add", "br0", "type", "bridge")
        run("ip", "-n", self.hub, "link", "set", "br0", "up")
        for i, name in enumerate(self.names, start=1):
            ns = self.ns(name)
            self._add_ns(ns)
            port = f"p{i}"
            run("ip", "-n", self.hub, "link", "add", port, "type", "veth", "peer", "name", "eth0",
                "netns", ns)
            run("ip", "-n", ns, "addr", "add", f"{self.addr(name)}/24", "dev", "eth0")
            run("ip", "-n", ns, "link", "set", "eth0", "up")
            if name in self.delays:
                self._delay(i, port, self.delays[name])
            else:
                run("ip", "-n", self.hub, "link", "set", port, "master", "br0")
            run("ip", "-n", self.hub, "link", "set", port, "up")
        # Every neighbour known from the start: no address resolution to wait for (or to be
        # delayed) when a game first sends.
        macs = {name: self._mac(self.ns(name)) for name in self.names}
        for name in self.names:
            for other in self.names:
                if other != name:
                    run("ip", "-n", self.ns(name), "neigh", "replace", self.addr(other), "lladdr",
                        macs[other], "dev", "eth0", "nud", "permanent")

    def _mac(self, ns):
        out = run("ip", "-n", ns, "link", "show", "eth0").stdout
        return re.search(r"link/ether (\S+)", out).group(1)

    def _delay(self, i, port, delay):
        # port -- bridge d<i> -- tap a<i> = vde hub = wirefilter = tap b<i> -- br0
        bridge, tap_a, tap_b = f"d{i}", f"a{i}", f"b{i}"
        run("ip", "-n", self.hub, "link", "add", bridge, "type", "bridge")
        run("ip", "-n", self.hub, "tuntap", "add", tap_a, "mode", "tap")
        run("ip", "-n", self.hub, "tuntap", "add", tap_b, "mode", "tap")
        run("ip", "-n", self.hub, "link", "set", tap_a, "master", bridge)
        run("ip", "-n", self.hub, "link", "set", port, "master", bridge)
        run("ip", "-n", self.hub, "link", "set", tap_b, "master", "br0")
        for link in (bridge, tap_a, tap_b):
            run("ip", "-n", self.hub, "link", "set", link, "up")
        sock = os.path.join(self.work, f"vde{i}")
        log = open(os.path.join(self.work, f"vde{i}.log"), "w")
        # Both read commands from standard input and end at its end: a pipe that stays open.
        self.spawn_in(self.hub, ["vde_switch", "--hub", "--tap", tap_a, "--sock", sock],
                      stdin=subprocess.PIPE, stdout=log, stderr=log)
        deadline = time.monotonic() + 5
        while not os.path.exists(os.path.join(sock, "ctl")):
            if time.monotonic() > deadline:
                raise RuntimeError(f"vde_switch did not start: see {log.name}")
            time.sleep(0.05)
        self.spawn_in(self.hub, ["wirefilter", "-v", f"{sock}:tap://{tap_b}", "-d", delay],
                      stdin=subprocess.PIPE, stdout=log, stderr=log)

    def spawn_in(self, ns, argv, env=None, **popen):
        """Starts `argv` in namespace `ns`; it dies with this script, and close() ends it."""
        proc = subprocess.Popen(["ip", "netns", "exec", ns] + list(argv), env=env,
                                preexec_fn=_die_with_parent, **popen)
        self.procs.append(proc)
        return proc

    def spawn(self, name, argv, env=None, **popen):
        return self.spawn_in(self.ns(name), argv, env=env, **popen)

    def _hub_nft(self, script):
        subprocess.run(["ip", "netns", "exec", self.hub, "nft", "-f", "-"], input=script,
                       text=True, check=True, capture_output=True)

    def _port(self, name):
        return f"p{self.names.index(name) + 1}"

    def cut(self, name):
        """Nothing crosses the link of `name` until heal(name): the wire is cut, and neither end
        is told (its sends succeed and go nowhere)."""
        port = self._port(name)
        self._hub_nft(f"table bridge cut_{port} {{\n"
                      f" chain forward {{ type filter hook forward priority 0; "
                      f"iifname \"{port}\" drop; oifname \"{port}\" drop; }}\n}}\n")

    def heal(self, name):
        self._hub_nft(f"delete table bridge cut_{self._port(name)}\n")

    def loss(self, name, percent):
        """The link of `name` loses `percent` in a hundred of the frames each way, at random."""
        port = self._port(name)
        self._hub_nft(f"table bridge loss_{port} {{\n"
                      f" chain forward {{ type filter hook forward priority 0;\n"
                      f"  iifname \"{port}\" numgen random mod 100 < {percent} drop\n"
                      f"  oifname \"{port}\" numgen random mod 100 < {percent} drop\n }}\n}}\n")

    def remove_route(self, name):
        run("ip", "-n", self.ns(name), "route", "del", f"{SUBNET}.0/24", "dev", "eth0")

    def restore_route(self, name):
        run("ip", "-n", self.ns(name), "route", "add", f"{SUBNET}.0/24", "dev", "eth0", "proto",
            "kernel", "scope", "link", "src", self.addr(name))

    def socket_in(self, name, kind=socket.SOCK_DGRAM, family=socket.AF_INET, proto=0):
        """A socket of namespace `name`, made by this script (it stays there once made)."""
        own = os.open("/proc/self/ns/net", os.O_RDONLY)
        target = os.open(f"/run/netns/{self.ns(name)}", os.O_RDONLY)
        try:
            if _libc.setns(target, _CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns")
            try:
                return socket.socket(family, kind, proto)
            finally:
                _libc.setns(own, _CLONE_NEWNET)
        finally:
            os.close(target)
            os.close(own)

    def _on_signal(self, signum, _frame):
        self.close()
        sys.exit(128 + signum)

    def close(self):
        if self._closed:
            return
        self._closed = True
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
        for proc in self.procs:
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        for ns in reversed(self.made):
            run("ip", "netns", "del", ns, check=False)
        subprocess.run(["rm", "-rf", self.work], check=False)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


STATUS = re.compile(r"^status (.*)$")


def parse_status(line):
    """The fields of one status line as a dict, "board" as {id: (kills, deaths)} and "own" as
    the id listed first (the game's own player); None for any other line."""
    m = STATUS.match(line)
    if not m:
        return None
    fields = {}
    for item in m.group(1).split():
        key, _, value = item.partition("=")
        fields[key] = value
    board = {}
    own = None
    for entry in filter(None, fields.get("board", "").split(",")):
        pid, kills, deaths = (int(v) for v in entry.split(":"))
        board[pid] = (kills, deaths)
        if own is None:
            own = pid
    fields["board"] = board
    fields["own"] = own
    for key, value in list(fields.items()):
        if isinstance(value, str) and re.fullmatch(r"-?\d+", value):
            fields[key] = int(value)
    return fields


class Game:
    """The real game in a lab namespace, headless, printing its status line; each line is
    stamped with the (monotonic) time it arrived."""

    def __init__(self, lab, name, binary, args, env=None):
        full = dict(os.environ, VOIDRUN_STATUS="1", SDL_VIDEODRIVER="dummy",
                    SDL_AUDIODRIVER="dummy")
        full.update(env or {})
        self.name = name
        self.proc = lab.spawn(name, [binary] + list(args), env=full, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.lock = threading.Lock()
        self.status = []  # (time, fields)
        self.other = []  # every other line it printed
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stderr:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            fields = parse_status(line)
            with self.lock:
                if fields is not None:
                    self.status.append((time.monotonic(), fields))
                else:
                    self.other.append(line)

    def lines(self, since=None):
        with self.lock:
            return [(t, f) for t, f in self.status if since is None or t >= since]

    def last(self):
        with self.lock:
            return self.status[-1][1] if self.status else None

    def wait_for(self, predicate, seconds, what):
        """Polls the last status line until `predicate` holds; its fields, or an error naming
        `what` at the deadline."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            last = self.last()
            if last is not None and predicate(last):
                return last
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError(f"{self.name}: {what} not seen within {seconds} s "
                             f"(last status: {self.last()}; exit {self.proc.poll()}; "
                             f"said: {self.other[-5:]})")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.reader.join(timeout=2)
        return self.proc.returncode


# The state record as it travels (55 bytes, little-endian): id, 2 bytes of padding, sequence,
# 20-character name, heading, course, speed, x, y, controls, kills, deaths, KilledBy's low byte.
RECORD = struct.Struct("<h2xi20s5f3hB")
CTL_FIRE = 16


def state_records(data):
    """The records of a host's "U" as dicts, or None for anything else."""
    if len(data) < 4 or data[:1] != b"U" or not data[1:4].isdigit():
        return None
    records = []
    for i in range(int(data[1:4])):
        chunk = data[4 + i * RECORD.size:4 + (i + 1) * RECORD.size]
        if len(chunk) < RECORD.size:
            break
        pid, seq, name, heading, course, speed, x, y, controls, kills, deaths, killed_by = \
            RECORD.unpack(chunk)
        records.append(dict(id=pid, seq=seq, name=name.decode("latin-1").rstrip(), x=x, y=y,
                            heading=heading, course=course, speed=speed, controls=controls,
                            kills=kills, deaths=deaths, killed_by=killed_by))
    return records


class ScriptedClient:
    """A hand-made client of the game, from a socket of a lab namespace (or any UDP socket):
    joins, then sends its own record, whose fields the test sets, every 50 ms from a thread of
    its own, and keeps the host's latest records and every line the host relays."""

    def __init__(self, sock, host, name):
        self.sock = sock
        self.host = (host, GAME_PORT)
        self.name = name
        self.id = None
        self.fields = dict(x=5.0, y=5.0, heading=0.0, course=0.0, speed=0.0, controls=0, kills=0,
                           deaths=0)
        self.killed_by = None
        self.seq = 0
        self.records = []
        self.lines = []  # every "C" body from the host, as bytes
        self.lock = threading.Lock()
        self.running = False
        self.thread = None
        self.period = 0.05
        self.respawn_every = None  # seconds between deaths of its own, if any

    def join(self, seconds=10):
        self.sock.settimeout(0.1)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.sock.sendto(b"J", self.host)
            try:
                data, sender = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            if sender == self.host and data[:1] == b"A" and data[1:].isdigit():
                self.id = int(data[1:])
                self.killed_by = self.id
                return self.id
        raise AssertionError(f"{self.name}: no answer to its join within {seconds} s")

    def start(self):
        self.running = True
        self.thread = threading.Thread(target=self._loop, daemon=True)
        self.thread.start()

    def stop(self):
        self.running = False
        if self.thread:
            self.thread.join(timeout=2)

    def record(self):
        with self.lock:
            # A ship flown at a steady velocity (pixels a second) moves with the clock, around
            # the wrap, as a real one does between two records.
            now = time.monotonic()
            elapsed = now - getattr(self, "_last_record", now)
            self._last_record = now
            # A ship that cannot be hit here would soak up a battle's bullets for ever: one
            # that dies now and then, of nobody, respawning elsewhere, as a real ship can.
            if self.respawn_every and now >= getattr(self, "_next_respawn", now):
                if hasattr(self, "_next_respawn"):
                    self.fields["deaths"] += 1
                    self.fields["x"] = (self.fields["x"] + 337.0) % 800.0
                    self.fields["y"] = (self.fields["y"] + 211.0) % 600.0
                self._next_respawn = now + self.respawn_every
            vx, vy = self.fields.get("vx", 0.0), self.fields.get("vy", 0.0)
            if vx or vy:
                self.fields["x"] = (self.fields["x"] + vx * elapsed) % 800.0
                self.fields["y"] = (self.fields["y"] + vy * elapsed) % 600.0
            f = dict(self.fields)
            killed_by = self.killed_by
            name = self.name
        self.seq += 1
        raw = name if isinstance(name, bytes) else name.encode("latin-1")
        return b"U001" + RECORD.pack(self.id, self.seq, raw[:20].ljust(20), f["heading"],
                                     f["course"], f["speed"], f["x"], f["y"], f["controls"],
                                     f["kills"], f["deaths"], killed_by & 0xFF)

    def set(self, **fields):
        with self.lock:
            killed_by = fields.pop("killed_by", None)
            if killed_by is not None:
                self.killed_by = killed_by
            name = fields.pop("name", None)
            if name is not None:
                self.name = name
            self.fields.update(fields)

    def get(self, key):
        with self.lock:
            return self.fields[key]

    def walk(self, x, y, most=40.0, seconds=0.1):
        """One step of at most `most` pixels towards (x, y), with the speed and course that
        take a real ship there in `seconds` (call it that often: a ship at full speed goes 50
        pixels in 100 ms). True once the ship is there."""
        with self.lock:
            fx, fy = self.fields["x"], self.fields["y"]
            dx, dy = x - fx, y - fy
            d = math.hypot(dx, dy)
            step = min(d, most)
            if d > 0:
                course = math.atan2(dx, -dy)  # 0 points up, growing clockwise
                if course < -math.pi / 2:
                    course += 2 * math.pi
                self.fields.update(x=fx + dx * step / d, y=fy + dy * step / d, course=course,
                                   speed=min(5.0, step / (seconds * 100)))
            else:
                self.fields.update(speed=0.0)
            return d <= most

    def say(self, body):
        """Sends one "C" with `body` (bytes or text) to the host."""
        raw = body if isinstance(body, bytes) else body.encode("latin-1")
        self.sock.sendto(b"C" + raw, self.host)

    def latest(self):
        with self.lock:
            return list(self.records)

    def heard(self):
        with self.lock:
            return list(self.lines)

    def _loop(self):
        self.sock.settimeout(0.01)
        next_send = 0.0
        while self.running:
            now = time.monotonic()
            if now >= next_send:
                try:
                    self.sock.sendto(self.record(), self.host)
                except OSError:
                    pass  # a cut link: the next one may go through
                next_send = now + self.period
            try:
                data, sender = self.sock.recvfrom(2048)
            except (socket.timeout, BlockingIOError):
                continue
            except OSError:
                time.sleep(0.01)
                continue
            if sender != self.host:
                continue
            if data[:1] == b"C":
                with self.lock:
                    self.lines.append(data[1:])
                continue
            records = state_records(data)
            if records is not None:
                with self.lock:
                    self.records = records


def ahead_of(record, distance, lead_ms=0):
    """The point `distance` pixels in front of the nose of the ship of `record`, on the field,
    where the ship will be `lead_ms` after the record if it keeps its speed and course."""
    passes = lead_ms / 10.0
    x = record["x"] + distance * math.sin(record["heading"]) + \
        record.get("speed", 0.0) * passes * math.sin(record.get("course", 0.0))
    y = record["y"] - distance * math.cos(record["heading"]) - \
        record.get("speed", 0.0) * passes * math.cos(record.get("course", 0.0))
    return min(max(x, 0.0), 800.0), min(max(y, 0.0), 600.0)


def min_pass_rate(lines, since=None, until=None):
    """The lowest frame rate of the status lines in [since, until], the first line of a game
    (its first counting window is one pass long) left out."""
    rates = [f["fps"] for t, f in lines[1:]
             if (since is None or t >= since) and (until is None or t <= until)]
    return min(rates) if rates else None
