#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
"""Writes the seed inputs of fuzz-passport in the layout FuzzPassport.cpp reads."""

import seedfiles


def no_answer(request):
    """Request 1 to 3 gets no answer at all."""
    return 1 << (request - 1)


def lost_at(request):
    """The connection is lost unnoticed when request 1 to 4 goes out."""
    return 8 | ((request - 1) << 4)


def text(data):
    """A string as FuzzedDataProvider's random-length strings read it."""
    return data.replace(b"\\", b"\\\\") + b"\\n"


def seed(challenge, nexus, login, redirected=b"", plan=0):
    return text(challenge) + text(nexus) + text(login) + redirected + bytes([plan])


CHALLENGE = b"lc=1033,id=507,tw=40,ct=1062630446"
NEXUS = (b"HTTP/1.1 200 OK\r\nPassportURLs: DARealm=Passport.Net,DALogin=login.passport.com/login2.srf,"
         b"DAReg=http://register.passport.net/uixpwiz.srf,Properties=https://register.passport.net/editprof.srf\r\n")
# Today's short form: a full address up to the end of its line.
NEXUS_FULL_ADDRESS = b"HTTP/1.1 200 OK\r\nPassportURLs: DALogin=https://login.passport.com/login2.srf\r\n"
TICKET = (b"t=53*1hAu8ADuD3TEwdXoOMi08sD*2!cMrntTwVMTjoB3p6stWTqzbkKZPVQzA5NOt19SLI60PY!b8K4YhC!Ooo5ug$$"
          b"&p=5eKBBC!yBH6ex5mftp!a9DrSb0B3hU8aqAWpaPaa6GZ8QxGr1IcFDA1Q$$")
SUCCESS = (b"HTTP/1.1 200 OK\r\nAuthentication-Info: Passport1.4 da-status=success,tname=MSPAuth,from-PP='" + TICKET +
           b"',ru=http://messenger.msn.com\r\n")
FAILED = b"Authentication-Info: Passport1.4 da-status=failed-noretry\r\n"


def redirect(location):
    return (b"HTTP/1.1 302 Found\r\nAuthentication-Info: Passport1.4 da-status=redir\r\nLocation: " + location +
            b"\r\n")


SEEDS = {
    "direct": seed(CHALLENGE, NEXUS, SUCCESS),
    "failed": seed(CHALLENGE, NEXUS, FAILED),
    "redirect": seed(CHALLENGE, NEXUS, redirect(b"https://loginnet.passport.com/login2.srf?lc=1033"), SUCCESS),
    "full-address": seed(CHALLENGE, NEXUS_FULL_ADDRESS, SUCCESS),
    # Refused: the password would go in the clear.
    "redirect-in-clear": seed(CHALLENGE, NEXUS, redirect(b"http://loginnet.passport.com/login2.srf"), SUCCESS),
    # Refused: the ticket would end the command line early.
    "ticket-line-break": seed(CHALLENGE, NEXUS, SUCCESS.replace(b"&p=", b"\r\nOUT OTH\r\n&p=")),
    # Refused before any request: the challenge would end the header early.
    "challenge-control-byte": seed(CHALLENGE + b"\r\nX-Extra: 1", NEXUS, SUCCESS),
    "nexus-unreachable": seed(CHALLENGE, NEXUS, SUCCESS, plan=no_answer(1)),
    # The ticket comes, but the connection it should go on is gone.
    "lost-during-fetch": seed(CHALLENGE, NEXUS, SUCCESS, plan=lost_at(2)),
}


if __name__ == "__main__":
    seedfiles.write(SEEDS, "fuzz-passport")
