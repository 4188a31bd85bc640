#!/bin/bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Runs `reuse lint` over the source tree: every file must carry its copyright
# and licence lines, or be named in .reuse/dep5.
# The files linted are those of a contributor's checkout: what git tracks and
# the new files it does not ignore. Outside a git checkout (an unpacked
# tarball) they are all files but those of build trees. A build tree is never
# linted, even one inside the source tree that git does not ignore: the files
# are copied into a scratch folder and reuse runs there.
# Usage: check-reuse.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR
set -eu
src=$(cd "$1" && pwd -P)
build=$(cd "$2" && pwd -P)
out=$3

source "${BASH_SOURCE[0]%/*}/require-tools.sh"
tools=(reuse)
[[ -e $src/.git ]] && tools+=(git)
require_tools "${tools[@]}"

rm -rf "$out"
mkdir -p "$out/tree"
out=$(cd "$out" && pwd -P)
listed=$out/listed
if [[ -e $src/.git ]]; then
    how="git's files (tracked, and new ones not ignored)"
    git -C "$src" ls-files -z --cached --others --exclude-standard >"$listed" ||
        { echo "FAIL: git cannot list the files of $src"; exit 1; }
else
    how="every file outside build trees (no git checkout)"
    # A folder with a CMakeCache.txt is a build tree.
    (cd "$src" && find . -type d -exec test -e '{}/CMakeCache.txt' ';' -prune \
        -o \( -type f -o -type l \) -printf '%P\0') >"$listed"
fi

# The index may still name a file deleted from the checkout.
count=0
: >"$out/linted"
while IFS= read -r -d '' file; do
    [[ -f $src/$file || -L $src/$file ]] || continue
    [[ $src/$file == "$build"/* ]] && continue
    printf '%s\0' "$file" >>"$out/linted"
    count=$((count + 1))
done <"$listed"
if ((count == 0)); then
    echo "FAIL: no files found to lint in $src"
    exit 1
fi
(cd "$src" && xargs -0 cp -P --parents -t "$out/tree" <"$out/linted")
echo "linting $count files of $src: $how"

# Run inside the copy, so that reuse names each file by its path in the source
# tree. The copy has no .git on purpose; reuse's warning that it found none is noise.
status=0
report=$(cd "$out/tree" && reuse --root . lint 2>&1) || status=$?
grep -v 'could not find supported VCS' <<<"$report" || true
if ((status != 0)); then
    echo "FAIL: reuse lint exit status $status; its report above names what is wrong"
    echo "(a file without its lines: add the two SPDX lines in a comment, or name it in .reuse/dep5)"
    exit 1
fi
echo "ok: reuse lint finds every file licensed"
