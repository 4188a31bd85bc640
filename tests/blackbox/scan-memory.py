#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
"""Counts the copies of a secret in the writable memory of a running process.

Reads /proc/PID/maps and /proc/PID/mem (root, or a process that may trace the
target) and prints one line per form looked for: the form's name, a tab, the
number of copies found. The address is looked for too, in the form the e-mail
field keeps it (UTF-16): a scan that cannot find it cannot see the memory, and
its zeros mean nothing.

Usage: scan-memory.py PID --password PW --ticket TICKET --address ADDRESS
"""

import argparse
import sys

CHUNK = 8 << 20


def url_encoded(text: bytes, digits: str) -> bytes:
    return b"".join(b"%" + format(byte, digits).encode() for byte in text)


def forms(password: str, ticket: str, address: str):
    pw = password.encode()
    upper, lower = url_encoded(pw, "02X"), url_encoded(pw, "02x")
    yield "password utf-8", pw
    yield "password utf-16le", password.encode("utf-16-le")
    yield "password url-encoded, upper-case hex", upper
    if lower != upper:
        yield "password url-encoded, lower-case hex", lower
    yield "pwd= and the password, upper-case hex", b"pwd=" + upper
    if lower != upper:
        yield "pwd= and the password, lower-case hex", b"pwd=" + lower
    yield "pwd= and the password, as typed", b"pwd=" + pw
    yield "ticket", ticket.encode()
    yield "ticket utf-16le", ticket.encode("utf-16-le")
    yield "address utf-16le (the e-mail field)", address.encode("utf-16-le")


def writable_regions(pid: int):
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split()
            start, end = (int(part, 16) for part in fields[0].split("-"))
            if "w" in fields[1]:
                yield start, end, fields[5] if len(fields) > 5 else ""


def count(pid: int, needles):
    found = [0] * len(needles)
    longest = max(len(n) for n in needles)
    regions = 0
    scanned = 0
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for start, end, name in writable_regions(pid):
            tail = b""
            at = start
            readable = False
            while at < end:
                size = min(CHUNK, end - at)
                try:
                    mem.seek(at)
                    data = mem.read(size)
                except OSError:
                    break  # [vvar] and the like cannot be read
                if not data:
                    break
                readable = True
                scanned += len(data)
                window = tail + data
                for i, needle in enumerate(needles):
                    # Each copy once: only those that end in this chunk.
                    position = window.find(needle)
                    while position >= 0:
                        if position + len(needle) > len(tail):
                            found[i] += 1
                        position = window.find(needle, position + len(needle))
                tail = window[-(longest - 1):] if longest > 1 else b""
                at += len(data)
            regions += readable
    return found, regions, scanned


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("pid", type=int)
    parser.add_argument("--password", required=True)
    parser.add_argument("--ticket", required=True)
    parser.add_argument("--address", required=True)
    args = parser.parse_args()
    table = list(forms(args.password, args.ticket, args.address))
    try:
        found, regions, scanned = count(args.pid, [needle for _, needle in table])
    except OSError as error:
        print(f"cannot read the memory of process {args.pid}: {error}", file=sys.stderr)
        return 2
    for (name, _), copies in zip(table, found):
        print(f"{name}\t{copies}")
    print(f"# {regions} writable regions, {scanned} bytes read", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
