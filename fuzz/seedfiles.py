# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
"""Writes a target's seed corpus afresh: one file per named seed."""
import os
import sys


def write(seeds, corpus):
    """seeds: name -> bytes; corpus: the folder under fuzz/corpus, unless the
    command line names another folder."""
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", corpus)
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
