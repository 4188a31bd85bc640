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
PASSPORT, CANCEL_ANALYSIS, BOX_DELIVERS, HOLD_FOR_CLICKS, PADDING = 1, 2, 4, 8, 0x80
# Click bits.
FL, AL, BL, SHOWN = 0, 1, 2, 3
CLEAN, DELETE_SELECTED, INFO, LOG_OUT = 0 << 2, 1 << 2, 2 << 2, 3 << 2
ANSWER_NO, LOST_FIRST, CHUNK_FIRST, DROP_FIRST = 0x10, 0x20, 0x40, 0x80
# Answer plan bits: how the server answers a click's removals, in turns.
REVERSE, ONE_PER_TURN, STRAY, SILENT, DROP_AFTER, CHUNK_AT_TURN = 0x01, 0x02, 0x04, 0x08, 0x40, 0x80
LOOP_FIRST, CANCEL = 0x4000, 0x8000
# Chunk flags, the top nibble of a chunk's size.
CHUNK_FLAGS = {"flip": 0xF, "direct": 0xD, "wait": 0xC, "nearly": 0xB}  # and 0xE: padding


def code(index):
    """The refusal's error code: 216, 201, 280 or 911 (which ends the session)."""
    return index << 4


def lost_after(sends):
    """The connection is lost unnoticed after so many removals (1 to 15)."""
    return sends << 8


def ticks(index):
    """Ticks of the silence watch after each turn: none, one, one short of a whole wait, a whole wait."""
    return index << 12


def click(action, selection=0, plan=0, refusals=0):
    """refusals: bit i % 16 makes the server refuse the click's i-th removal."""
    return action, selection, plan, refusals


def seed(chunks, mode=0, clicks=()):
    """chunks: byte strings, or (bytes, flag) with flag 'flip' (the connection flips first),
    'direct' (the next chunk arrives before the event loop's turn), 'wait' (a whole wait of
    silence-watch ticks first), 'nearly' (one tick short of the sign-in's whole wait first) or
    ('pad', where): where 0 to 3 ends the padded line at 1 MiB - 1 + where bytes (with mode
    PADDING, first such chunk only). clicks: click(...) tuples."""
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
        if isinstance(flag, tuple) and flag[0] == "pad":
            # The low two bits of the length choose where the padded line ends.
            assert ctl & 3 == flag[1], "a padded chunk of %d bytes ends its line at %d" % (len(data), ctl & 3)
            ctl |= 0xE000
        elif flag is not None:
            ctl |= CHUNK_FLAGS[flag] << 12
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


def back_to_back(chunks):
    """Every chunk but the last arrives before the event loop's turn."""
    return [(c, "direct") for c in chunks[:-1]] + chunks[-1:]


# A long contact list: more stale entries than one slice of removals (512).
MANY = [(b"u%04d@x.org" % i, 1) for i in range(600)]


def signed_in_many():
    return SIGN_IN + in_pieces(lists(MANY), 4096) + [b"CHG 6 HDN 0\r\n"]


FILLERS = 3
SEEDS = {
    "bytes": seed([bytes(range(256))]),
    "dispatch": seed([b"VER 0 MSNP9 CVR0\r\nCVR 1 6.0.0602 6.0.0602 1.0.0000 http://x http://y\r\n"
                      b"XFR 2 NS 207.46.106.118:1863 0 207.46.104.20:1863\r\n"]),
    "out-oth": seed([b"OUT OTH\r\n"]),
    "syn-zero": seed([b"SYN 1 12 0 0\r\n"]),
    # The whole sign-in and list download; the analysis shows the list panel.
    "signin-lists": seed(signed_in(), PASSPORT),
    # The same in small pieces, all but the last arriving before the event
    # loop's turn: the list request deferred after USR OK goes out late.
    "signin-lists-back-to-back": seed(back_to_back(in_pieces(b"".join(signed_in()), 40)), PASSPORT),
    # The server signs us out while the analysis worker runs: the lines after
    # the presence change arrive before its result can.
    "analysis-signed-out": seed([b"".join(SIGN_IN), lists()] +
                                back_to_back([b"CHG 6 HDN 0\r\n"] + [b"GTC A\r\n"] * FILLERS + [b"OUT OTH\r\n"]),
                                PASSPORT),
    # Cancel while the lists are analysed, answered No: the result comes while
    # the question is up and the lists show after it.
    "analysis-cancel": seed(signed_in(), PASSPORT | CANCEL_ANALYSIS, [click(AL | CLEAN)]),
    # The question's own event loop brings the sign-out.
    "analysis-cancel-signed-out": seed(signed_in([b"OUT OTH\r\n"]), PASSPORT | CANCEL_ANALYSIS | BOX_DELIVERS),
    # The servers fall silent for a whole wait during the sign-in: Timed Out.
    "signin-silent": seed(SIGN_IN[:3] + [(SIGN_IN[3], "wait")] + SIGN_IN[4:] + [lists()], PASSPORT),
    # One tick short of it before every line: the sign-in goes on.
    "signin-nearly-silent": seed([(c, "nearly") for c in signed_in()], PASSPORT),
    # The same before every byte of a line that never ends: bytes are no
    # sign of life, and the sign-in times out.
    "signin-trickle": seed(SIGN_IN[:2] + [(bytes([b]), "nearly") for b in SIGN_IN[2][:8]], PASSPORT),
    # The dispatch server goes on after its transfer: a challenge, an
    # announcement and the start of a line, all left behind with it. The
    # notification server's sign-in and lists then go as usual.
    "transfer-then-lines": seed([b"VER 0 MSNP9\r\nCVR 1 x\r\nXFR 2 NS 207.46.106.118:1863 0\r\n"
                                 b"USR 3 TWN S from-dispatch\r\nSYN 1 12 1 0\r\nJUNK",
                                 (SIGN_IN[0], "flip")] + SIGN_IN[1:] + [lists(), b"CHG 6 HDN 0\r\n"], PASSPORT),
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
                                        [click(BL | CLEAN, plan=REVERSE | ONE_PER_TURN | STRAY, refusals=0b101),
                                         click(SHOWN | CLEAN)]),
    # The server never answers: a whole wait of ticks, Timed Out, no Done.
    "clean-al-silent": seed(signed_in(), PASSPORT, [click(AL | CLEAN, plan=SILENT)]),
    # One answer, then a whole wait without the next: Timed Out.
    "clean-bl-answer-then-silent": seed(signed_in(), PASSPORT, [click(BL | CLEAN, plan=ONE_PER_TURN | ticks(3))]),
    # Each answer one tick short of a whole wait after the last: Done.
    "clean-bl-slow-answers": seed(signed_in(), PASSPORT, [click(BL | CLEAN, plan=ONE_PER_TURN | ticks(2))]),
    # A 911 answer ends the session instead of refusing.
    "clean-bl-answer-911": seed(signed_in(), PASSPORT, [click(BL | CLEAN, plan=code(3), refusals=0b1)]),
    "clean-bl-dropped-after-first": seed(signed_in(), PASSPORT, [click(BL | CLEAN, plan=ONE_PER_TURN | DROP_AFTER)]),
    # The connection dies unnoticed after the first removal: the second cannot go.
    "clean-fl-lost-after-one": seed(signed_in(), PASSPORT, [click(FL | CLEAN, plan=lost_after(1))]),
    # The input's own line refuses the second removal while the run owes answers.
    "clean-al-chunk-at-turn": seed(signed_in([b"201 %d\r\n" % (FIRST_REMOVAL_ID + 1)]), PASSPORT | HOLD_FOR_CLICKS,
                                   [click(AL | CLEAN, plan=CHUNK_AT_TURN)]),
    # Cancel while the answers are owed, answered No: they come while the
    # question is up, and Done waits for the answer.
    "clean-al-cancel": seed(signed_in(), PASSPORT, [click(AL | CLEAN, plan=CANCEL)]),
    # The sign-out comes while the Cancel question is up: no Done.
    "clean-al-cancel-signed-out": seed(signed_in([b"OUT OTH\r\n"]), PASSPORT | HOLD_FOR_CLICKS,
                                       [click(AL | CLEAN, plan=CANCEL | CHUNK_AT_TURN)]),
    # More removals than one slice: the first slice's answers come before the
    # second slice goes out, after one naming the second slice's first id.
    "clean-fl-slices": seed(signed_in_many(), PASSPORT, [click(FL | CLEAN, plan=STRAY)]),
    # Every entry selected; the event loop sends the second slice before any
    # answer, the last removal is answered first and some are refused.
    "delete-selected-fl-slices": seed(signed_in_many(), PASSPORT,
                                      [click(FL | DELETE_SELECTED, 0xFFFFFFFF, plan=LOOP_FIRST | REVERSE,
                                             refusals=0b1000100)]),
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
