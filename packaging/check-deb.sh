#!/bin/bash
# Builds the Debian package into a scratch folder and checks what it holds.
# Usage: check-deb.sh BUILD_DIR SCRATCH_DIR
set -eu
build=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/brisvane_*.deb)
contents=$(dpkg-deb -c "$deb")
status=0
for f in ./usr/bin/brisvane ./usr/share/applications/brisvane.desktop \
         ./usr/share/icons/hicolor/scalable/apps/brisvane.svg; do
    if grep -q " $f\$" <<<"$contents"; then echo "ok: $f"; else echo "missing: $f"; status=1; fi
done
# Nothing of the local service or the tests belongs in the package.
if grep -qE 'localservice|blackbox|_tests' <<<"$contents"; then echo "unexpected files:"; grep -E 'localservice|blackbox|_tests' <<<"$contents"; status=1; fi
dpkg-deb -f "$deb" Package Depends
exit $status
