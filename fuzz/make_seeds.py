#!/usr/bin/env python3
"""Writes the seed scripts of net_receive_fuzzer into fuzz/seeds/net_receive_fuzzer (see the
fuzzer for the format)."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def record(pid, seq, name, x=100.0, y=100.0, heading=0.0, course=0.0, speed=0.0,
           controls=0, kills=0, deaths=0, killed_by=None):
    if killed_by is None:
        killed_by = pid
    return (struct.pack("<hhi", pid, 0, seq) + name.encode().ljust(20, b" ")[:20] +
            struct.pack("<fffffHhh", heading, course, speed, x, y, controls, kills, deaths) +
            bytes([killed_by & 0xFF]))


def state(*records):
    return b"U%03d" % len(records) + b"".join(records)


def to_host(sender, text):
    return bytes([sender]) + struct.pack("<H", len(text)) + text


def to_client(sender, text):
    return bytes([0x40 | sender]) + struct.pack("<H", len(text)) + text


def pass_(ms_step=15):
    return bytes([0x80 | ms_step])


def chat(on_client, text):
    return bytes([0xC0 | on_client]) + bytes([len(text)]) + text


def death(on_client, killer):
    return bytes([0xC2 | on_client, killer])


NAN = float("nan")
INF = float("inf")
seeds = {
    "join_and_play": bytes([0]) + to_host(1, b"J") + to_host(2, b"J") + pass_() +
    to_host(1, state(record(1, 1, "Bo", controls=31))) + to_host(2, b"P") +
    to_host(2, b"CCy: hi") + pass_() + to_host(1, state(record(1, 2, "Bo", killed_by=2))) +
    pass_() + pass_() + to_host(1, state(record(1, 3, "Bo"))) + pass_(),
    "client_view": bytes([2]) + to_client(0, state(record(0, 5, "Ace", controls=16),
                                                   record(3, 2, "Cy"), record(2, 9, "Me"))) +
    to_client(0, b"CAce: hello") + to_client(1, b"Cnot the host") + pass_() + death(1, 3) +
    pass_() + to_client(0, state(record(0, 6, "Ace"), record(3, 3, "Cy", kills=1))) + pass_(),
    "wild_floats": bytes([1]) + to_host(1, b"J") + pass_() +
    to_host(1, state(record(1, 1, "Nan", x=NAN, y=INF, heading=-INF, course=NAN, speed=3e38,
                            controls=0x1F))) +
    to_client(0, state(record(5, 1, "Huge", x=-1e30, y=1e30, heading=1e38, course=-1e38,
                              speed=INF, controls=0x1F))) + pass_(60) + pass_(60),
    "malformed": bytes([3]) + to_host(1, b"J") + to_host(1, b"U0x1" + b"\0" * 55) +
    to_host(1, b"U005" + record(1, 1, "Cut")[:40]) + to_client(0, b"A99999") +
    to_client(0, b"U9") + to_host(4, b"J") + to_host(5, b"P") + to_host(1, b"") +
    to_host(2, b"\xff" * 1301) + pass_() + chat(0, b"Ace: |:") + chat(1, b"Bo: x") + pass_(),
    "leaver_kill": bytes([0]) + to_host(1, b"J") + to_host(2, b"J") + pass_() +
    to_host(1, state(record(1, 1, "Bo", killed_by=2))) + bytes([0xC4, 1]) + death(0, 2) +
    pass_() + pass_() + to_host(3, b"J") + pass_(),
    # More datagrams than one receive pass takes: the rest waits for the passes after it.
    "burst": bytes([0]) + to_host(1, b"J") + pass_() + to_host(2, b"P") * 600 +
    to_host(1, b"CBo: burst") * 500 + pass_(1) + pass_(1) + pass_(1),
}
SEEDS = os.path.join(HERE, "seeds", "net_receive_fuzzer")
os.makedirs(SEEDS, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(SEEDS, name), "wb") as f:
        f.write(data)
