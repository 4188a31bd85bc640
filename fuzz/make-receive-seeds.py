#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
"""Writes the seed inputs of fuzz-receive in the layout FuzzReceive.cpp reads.

Each seed is named for where its session ends; run the target on them with
BRISVANE_FUZZ_TRACE=1 to see that it does.
"""
import struct

import seedfiles

MAX_LINE = 1048576

# Mode bits.
PASSPORT, YIELD_DELIVERS, BOX_DELIVERS, HOLD_FOR_CLICKS, PADDING = 1, 2, 4, 8, 0x80
# Click bits.
FL, AL, BL, SHOWN = 0, 1, 2, 3
CLEAN, DELETE_SELECTED, INFO, LOG_OUT = 0 << 2, 1 << 2, 2 << 2, 3 << 2
ANSWER_NO, LOST_FIRST, CHUNK_FIRST, DROP_FIRST = 0x10, 0x20, 0x40, 0x80
# Answer plan bits: how the server answers a click's removals.
REVERSE, ONE_PER_WAIT, STRAY, SILENT, DROP_AFTER, CHUNK_AT_WAIT = 0x01, 0x02, 0x04, 0x08, 0x40, 0x80


def code(index):
    """The refusal's error code: 216, 201, 280 or 911 (which ends the session)."""
    return index << 4


def lost_after(sends):
    """The connection is lost unnoticed after so many removals (1 to 15)."""
    return sends << 8


def click(action, selection=0, plan=0, refusals=0):
    """refusals: bit i % 16 makes the server refuse the click's i-th removal."""
    return action, selection, plan, refusals


def seed(chunks, mode=0, clicks=()):
    """chunks: byte strings, or (bytes, flag) with flag 'flip' or ('pad', where): where 0 to 3
    ends the padded line at 1 MiB - 1 + where bytes (with mode PADDING, first such chunk only).
    clicks: click(...) tuples."""
    assert len(clicks) <= 7
    front = b""
    back = [mode | (len(clicks) << 4)]  # in the order they are taken from the end
    for action, selection, plan, refusals in clicks:
        back.append(action)
        # Numbers are read from the end, the first byte taken the most significant.
        if action & 0x0C == DELETE_SELECTED:
            back += list(struct.pack(">I", selection))
        if action & 0x0C in (CLEAN, DELETE_SELECTED):
            back += list(struct.pack(">H", plan)) + list(struct.pack(">H", refusals))
    for c in chunks:
        data, flag = (c, None) if isinstance(c, bytes) else c
        assert 1 <= len(data) <= 4096
        ctl = len(data) - 1
        if flag == "flip":
            ctl |= 0xF000
        elif isinstance(flag, tuple) and flag[0] == "pad":
            # The low two bits of the length choose where the padded line ends.
            assert ctl & 3 == flag[1], "a padded chunk of %d bytes ends its line at %d" % (len(data), ctl & 3)
            ctl |= 0xE000
        back += [ctl >> 8, ctl & 0xFF]
        front += data
    return front + bytes(reversed(back))


SIGN_IN = [
    b"VER 1 MSNP9 CVR0\r\n",
    b"CVR 2 6.0.0602 6.0.0602 1.0.0000 http://x http://y\r\n",
    b"USR 3 TWN S lc=1033,id=507,tw=40,fs=1,ct=1062630446,kpp=1,kv=5,ver=2.1.0173.1\r\n",
    b"USR 4 OK me@x.org Me 1 0\r\n",
    b"CHL 0 29409134351025259292\r\n",
]
CONTACTS = [
    (b"a@x.org", 11),  # forward, allow, reverse: nothing stale
    (b"b@x.org", 1),   # forward only: stale in the contact list
    (b"e@x.org", 1),
    (b"F@x.org", 1),
    (b"e@x.org", 1),   # the same entry twice: shown twice
    (b"c@x.org", 2),   # allow only: stale in the allow list
    (b"g@x.org", 2),
    (b"d@x.org", 4),   # block only: stale in the block list
    (b"h@x.org", 4),
    (b"B@X.org", 13),  # the same as b@x.org but another record: forward, block, reverse
    (b"bad\x01@x.org", 1),  # a control byte: counted, never shown
    (b"n@x.org", 300),      # flags out of range: counted, never shown
    (b"o@x.org", b"x"),     # flags that are no number
    ("J\u00d6rg@x.de".encode(), 8),  # reverse only; the next folds to it
    ("j\u00f6RG@X.DE".encode(), 1),
    ("\u212a@x.org".encode(), 8),    # the Kelvin sign folds to k
    (b"K@x.org", 5),                 # forward and block: neither stale
    (b"\xff" b"a@x.org", 9),         # not UTF-8: forward and reverse
    (b"\xff" b"A@X.ORG", 2),         # the same bytes, ASCII letters aside: not stale
    (b"\xfe" b"a@x.org", 4),         # other bytes: stale
]


def lists(contacts=CONTACTS):
    text = b"SYN 5 12 %d 1\r\nGTC A\r\nBLP AL\r\nLSG 0 Other%%20Contacts 0\r\n" % len(contacts)
    for address, flags in contacts:
        flags = flags if isinstance(flags, bytes) else b"%d" % flags
        text += b"LST %s Name %s 0\r\n" % (address, flags)
    return text


# The transaction id of the first removal after signed_in(): USR TWN S took 0,
# SYN 1, the challenge answer 2 and CHG 3.
FIRST_REMOVAL_ID = 4


def signed_in(extra=()):
    return SIGN_IN + [lists(), b"CHG 6 HDN 0\r\n"] + list(extra)


def in_pieces(text, size):
    return [text[i:i + size] for i in range(0, len(text), size)]


FILLERS = 3  # enough for the sign-out to land in the contact-list pass
SEEDS = {
    "bytes": seed([bytes(range(256))]),
    "dispatch": seed([b"VER 0 MSNP9 CVR0\r\nCVR 1 6.0.0602 6.0.0602 1.0.0000 http://x http://y\r\n"
                      b"XFR 2 NS 207.46.106.118:1863 0 207.46.104.20:1863\r\n"]),
    "out-oth": seed([b"OUT OTH\r\n"]),
    "syn-zero": seed([b"SYN 1 12 0 0\r\n"]),
    # The whole sign-in and list download; the analysis shows the list panel.
    "signin-lists": seed(signed_in(), PASSPORT),
    # The same in small pieces, the next piece arriving at every yield (the
    # Passport requests, the presence wait, each analysed entry).
    "signin-lists-nested": seed(in_pieces(b"".join(signed_in()), 40), PASSPORT | YIELD_DELIVERS),
    # The server signs us out while the lists are being analysed: the
    # sign-out arrives at one of the analysis's yields.
    "analysis-signed-out": seed([b"".join(SIGN_IN), lists(), b"CHG 6 HDN 0\r\n"] + [b"GTC A\r\n"] * FILLERS +
                                [b"OUT OTH\r\n"], PASSPORT | YIELD_DELIVERS),
    # Clean the contact list: a removal per stale entry, then the restart.
    "clean-fl": seed(signed_in(), PASSPORT, [click(FL | CLEAN)]),
    # The server refuses the second: it stays in the box, and Done says so.
    "clean-fl-one-refused": seed(signed_in(), PASSPORT, [click(FL | CLEAN, refusals=0b10)]),
    "clean-al-answer-no": seed(signed_in(), PASSPORT, [click(AL | CLEAN | ANSWER_NO), click(SHOWN | INFO)]),
    "delete-selected-bl-then-al": seed(signed_in(), PASSPORT,
                                       [click(BL | DELETE_SELECTED, 0b10), click(AL | DELETE_SELECTED, 0b11),
                                        click(SHOWN | INFO), click(SHOWN | CLEAN)]),
    # Answers one at a time, the last removal's first, after one naming no
    # removal; two refused, then a second Clean of what is left.
    "clean-bl-refused-then-again": seed(signed_in(), PASSPORT,
                                        [click(BL | CLEAN, plan=REVERSE | ONE_PER_WAIT | STRAY, refusals=0b101),
                                         click(SHOWN | CLEAN)]),
    # The server never answers: the wait runs out, and no Done.
    "clean-al-silent": seed(signed_in(), PASSPORT, [click(AL | CLEAN, plan=SILENT)]),
    # A 911 answer ends the session instead of refusing.
    "clean-bl-answer-911": seed(signed_in(), PASSPORT, [click(BL | CLEAN, plan=code(3), refusals=0b1)]),
    "clean-bl-dropped-after-first": seed(signed_in(), PASSPORT, [click(BL | CLEAN, plan=ONE_PER_WAIT | DROP_AFTER)]),
    # The connection dies unnoticed after the first removal: the second cannot go.
    "clean-fl-lost-after-one": seed(signed_in(), PASSPORT, [click(FL | CLEAN, plan=lost_after(1))]),
    # The input's own line refuses the second removal while the program waits.
    "clean-al-chunk-at-wait": seed(signed_in([b"201 %d\r\n" % (FIRST_REMOVAL_ID + 1)]), PASSPORT | HOLD_FOR_CLICKS,
                                   [click(AL | CLEAN, plan=CHUNK_AT_WAIT)]),
    "info-then-log-out": seed(signed_in(), PASSPORT, [click(BL | INFO), click(FL | LOG_OUT)]),
    # The server signs us out while the Clean question is up: nothing removed.
    "clean-question-signed-out": seed(signed_in([b"OUT OTH\r\n"]), PASSPORT | BOX_DELIVERS | HOLD_FOR_CLICKS,
                                      [click(FL | CLEAN)]),
    # A removal on a connection lost unnoticed: Connection Closed.
    "clean-connection-lost": seed(signed_in(), PASSPORT, [click(BL | CLEAN | LOST_FIRST)]),
    # The server closes the connection between two clicks.
    "delete-selected-then-closed": seed(signed_in(), PASSPORT,
                                        [click(AL | DELETE_SELECTED, 0b1), click(BL | CLEAN | DROP_FIRST)]),
    # Server lines between the clicks, the last after the panel's first click.
    "clicks-between-lines": seed(signed_in([b"CHG 7 NLN 0\r\n", b"OUT SSD\r\n"]),
                                 PASSPORT | HOLD_FOR_CLICKS, [click(AL | CLEAN), click(BL | CLEAN | CHUNK_FIRST)]),
    # A line one byte over the longest allowed ends the session as a lost
    # connection would. Only one such seed: each padded input moves a
    # megabyte or two and costs several ordinary ones.
    "line-over-limit": seed([(b"LSG 12 ", ("pad", 2)), b"\r\nVER 1 MSNP9\r\n"], PADDING),
}


if __name__ == "__main__":
    seedfiles.write(SEEDS, "fuzz-receive")
