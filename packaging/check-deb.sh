#!/bin/bash
# Builds the Debian package into a scratch folder and checks what it holds.
# Usage: check-deb.sh BUILD_DIR SCRATCH_DIR
set -eu
build=$1
out=$2

# cpack runs dpkg-shlibdeps (dpkg-dev), which needs file.
missing=()
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "FAIL: missing tools: ${missing[*]} (scripts/setup.sh installs them)"
    exit 1
fi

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

package=$(dpkg-deb -f "$deb" Package)
[[ $package == brisvane ]] && echo "ok: Package: $package" || { echo "wrong Package: $package"; status=1; }
# Depends comes from dpkg-shlibdeps: every library the program links must be
# there, and nothing that only the tests, benchmarks or local service use.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
for want in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libcurl4; do
    if grep -qx "$want" <<<"$names"; then echo "ok: depends on $want"; else echo "Depends lacks $want"; status=1; fi
done
unwanted=$(grep -E '^lib(gtest|gmock|benchmark|qt6test)' <<<"$names" || true)
[[ -z $unwanted ]] || { echo "Depends has test-only packages: $unwanted"; status=1; }
exit $status
