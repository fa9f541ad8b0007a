#!/usr/bin/env python3
"""Turns PvPGN's packet dumps (bnetd --hexdump=FILE) into a transcript: the
connection that logged on as ACCOUNT, one packet a line, `C <hex>` for what
the client sent and `S <hex>` for what the server sent.

Usage: from_dump.py ACCOUNT DUMP [DUMP ...] > NAME.txt

Several dumps are several runs of the server, in order: the server went down
at the end of each but the last, which closed the connection (`S close`),
and the bot connected again to the next run.

Fails, saying where, when a packet's bytes do not add up to its length (the
dump can cut long packets short), or when a dump does not hold exactly one
connection that logged on as ACCOUNT."""
import re
import sys

HEADER = re.compile(r"^(\d+): (recv|send) class=(\w+)\[0x[0-9a-fA-F]+\] type=\S+ .*length=(\d+)$")
BYTES = re.compile(r"^[0-9A-Fa-f]{4}:\s+((?:[0-9A-Fa-f]{2}\s{1,3}){1,16})")


def blocks(lines):
    """(socket, direction, class, bytes, line number) for each packet."""
    current = None
    for number, line in enumerate(lines, 1):
        line = line.rstrip("\n")
        header = HEADER.match(line)
        if header:
            if current:
                yield current
            socket, direction, kind, length = header.groups()
            current = [socket, direction, kind, bytearray(), number, int(length)]
            continue
        data = BYTES.match(line)
        if data and current:
            current[3] += bytes.fromhex(data.group(1).replace(" ", ""))
    if current:
        yield current


def logon_name(packet):
    # SID_LOGONRESPONSE2: header, client token, server token, 20-byte proof, name.
    if len(packet) < 33 or packet[0] != 0xFF or packet[1] != 0x3A:
        return None
    end = packet.find(b"\0", 32)
    return packet[32:end if end >= 0 else len(packet)].decode("latin-1")


def connection_of(dump, account):
    """The packets, as (direction, bytes), of ACCOUNT's one connection."""
    with open(dump, encoding="latin-1") as f:
        packets = [b for b in blocks(f) if b[2] != "udp"]
    # A socket number is used again once its connection has closed: each
    # connection begins with the client's protocol byte.
    connections = {}
    opened = {}
    for socket, direction, kind, data, number, length in packets:
        if len(data) != length:
            sys.exit(f"{dump}:{number}: socket {socket}: {len(data)} bytes where the header says {length}")
        if direction == "recv" and kind == "init":
            opened[socket] = (socket, number)
        connection = opened.get(socket, (socket, 0))
        connections.setdefault(connection, []).append((direction, data))
    chosen = [c for c, found in connections.items()
              if any(d == "recv" and (logon_name(p) or "").lower() == account.lower() for d, p in found)]
    if len(chosen) != 1:
        sys.exit(f"{dump}: {len(chosen)} connections logged on as {account}; each run of the server must hold one")
    return connections[chosen[0]]


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: from_dump.py ACCOUNT DUMP [DUMP ...] > NAME.txt")
    account, dumps = sys.argv[1], sys.argv[2:]
    lines = []
    for n, dump in enumerate(dumps):
        if n > 0:
            lines.append("S close")
        lines += [("C " if d == "recv" else "S ") + data.hex() for d, data in connection_of(dump, account)]
    print("\n".join(lines))


if __name__ == "__main__":
    main()
