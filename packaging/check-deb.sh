#!/bin/bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Builds the Debian package into a scratch folder and checks what it holds:
# its files, its Depends line, the libraries its program links, its control
# scripts, its copyright file, desktop entry and AppStream metainfo, and what
# lintian says of it.
# Usage: check-deb.sh BUILD_DIR SCRATCH_DIR
set -eu
build=$1
out=$2

# cpack runs dpkg-shlibdeps (dpkg-dev), which needs file.
source "${BASH_SOURCE[0]%/*}/require-tools.sh"
require_tools cpack dpkg-deb dpkg-shlibdeps file lintian ldd desktop-file-validate appstreamcli python3

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/brisvane_*.deb)
status=0

# Exactly these files, nothing more: one program, its desktop entry, metainfo,
# icon, manual page, copyright, changelog and lintian's note on the changelog.
id=org.brisvane.brisvane
expected="./usr/bin/brisvane
./usr/share/applications/$id.desktop
./usr/share/doc/brisvane/changelog.Debian.gz
./usr/share/doc/brisvane/copyright
./usr/share/icons/hicolor/scalable/apps/brisvane.svg
./usr/share/lintian/overrides/brisvane
./usr/share/man/man1/brisvane.1.gz
./usr/share/metainfo/$id.metainfo.xml"
files=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $6}' | sort)
if [[ $files == "$expected" ]]; then
    echo "ok: the package holds exactly:"
    sed 's/^/  /' <<<"$files"
else
    echo "wrong file list; differences (< expected, > packaged):"
    diff <(echo "$expected") <(echo "$files") || true
    status=1
fi

package=$(dpkg-deb -f "$deb" Package)
[[ $package == brisvane ]] && echo "ok: Package: $package" || { echo "wrong Package: $package"; status=1; }
# Depends comes from dpkg-shlibdeps: every library the program links must be
# there, and nothing that only the tests, benchmarks or local service use.
# Beside them ca-certificates: the system's store that Passport is checked
# against, which no library depends on (packaging.install fails without it).
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
for want in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libcurl4 ca-certificates; do
    if grep -qx "$want" <<<"$names"; then echo "ok: depends on $want"; else echo "Depends lacks $want"; status=1; fi
done
unwanted=$(grep -E '^lib(gtest|gmock|benchmark|qt6test)' <<<"$names" || true)
[[ -z $unwanted ]] || { echo "Depends has test-only packages: $unwanted"; status=1; }

# The installed program links libcurl and QtNetwork itself, and is stripped.
root=$out/root
dpkg-deb -x "$deb" "$root"
links=$(ldd "$root/usr/bin/brisvane")
for lib in libcurl.so libQt6Network.so; do
    line=$(grep -F "$lib" <<<"$links" || true)
    if [[ -n $line && $line != *"not found"* ]]; then echo "ok: ldd:$line"; else echo "ldd shows no usable $lib"; status=1; fi
done
if file "$root/usr/bin/brisvane" | grep -q ', stripped'; then echo "ok: stripped"; else echo "not stripped"; status=1; fi

# No maintainer script runs ldconfig: the package ships no shared library.
control=$out/control
dpkg-deb -e "$deb" "$control"
if grep -rl ldconfig "$control" >/dev/null 2>&1; then
    echo "control files mention ldconfig:"; grep -rl ldconfig "$control"; status=1
else
    echo "ok: no ldconfig in $(ls "$control" | tr '\n' ' ')"
fi

# The copyright file gives the licence as Debian names MIT, Expat, and its
# text (the only indented lines, " ." for a blank one) is LICENSE's.
copyright=$root/usr/share/doc/brisvane/copyright
licences=$(grep '^License:' "$copyright" | sort -u)
if [[ $licences == "License: Expat" ]]; then
    echo "ok: copyright: $licences"
else
    echo "copyright names other licences than Expat:"; sed 's/^/  /' <<<"$licences"; status=1
fi
srcdir=$(cd "$(dirname "$0")/.." && pwd)
licence_text=$(sed '1,/^Copyright (c)/d' "$srcdir/LICENSE" | sed '/./,$!d')
if [[ $(grep '^ ' "$copyright" | sed 's/^ \.$//; s/^ //') == "$licence_text" ]]; then
    echo "ok: copyright carries the text of LICENSE"
else
    echo "the licence text in copyright differs from LICENSE (< LICENSE, > copyright):"
    diff <(echo "$licence_text") <(grep '^ ' "$copyright" | sed 's/^ \.$//; s/^ //') || true
    status=1
fi
# The manual page says the same in its COPYRIGHT section.
if zcat "$root/usr/share/man/man1/brisvane.1.gz" | sed -n '/^\.SH COPYRIGHT/,/^\.SH /p' | grep -q 'MIT licence'; then
    echo "ok: the manual page's COPYRIGHT section names the MIT licence"
else
    echo "the manual page has no COPYRIGHT section naming the MIT licence"; status=1
fi

# The desktop entry and the metainfo as installed. desktop-file-validate says
# nothing of a clean entry; appstreamcli marks errors E: and warnings W:, and
# its tree check also wants the desktop entry the metainfo launches.
desktop=$root/usr/share/applications/$id.desktop
report=$(desktop-file-validate "$desktop" 2>&1) || report+=" (exit status $?)"
if [[ -z $report ]]; then
    echo "ok: desktop-file-validate: nothing to say of $id.desktop"
else
    echo "desktop-file-validate on $id.desktop:"; sed 's/^/  /' <<<"$report"; status=1
fi
appstream() {  # what is checked, then appstreamcli's arguments
    local what=$1 code=0 report
    shift
    report=$(appstreamcli "$@" 2>&1) || code=$?
    if ((code == 0)) && ! grep -qE '^[[:space:]]*[EW]: ' <<<"$report"; then
        echo "ok: appstreamcli $1 ($what): no error and no warning"
    else
        echo "appstreamcli $1 ($what), exit status $code:"; sed 's/^/  /' <<<"$report"; status=1
    fi
}
appstream "$id.metainfo.xml" validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"
appstream "the installed tree" validate-tree --no-net "$root"

# What appstreamcli lets pass without a word, or with a note only: the project
# licence, developer, content rating, categories and release must be there,
# and the newest release must be this package's version. The desktop entry
# must start the packaged program and name the packaged icon.
version=$(dpkg-deb -f "$deb" Version)
if metainfo_report=$(python3 - "$root/usr/share/metainfo/$id.metainfo.xml" "$id" "${version%-*}" 2>&1 <<'PY'
import sys
import xml.etree.ElementTree as ElementTree
path, app_id, version = sys.argv[1:]
root = ElementTree.parse(path).getroot()
text = lambda tag: (root.findtext(tag) or "").strip()
faults = []
def want(what, found, expected):
    if found != expected:
        faults.append(f"{what}: {found or 'missing'}, not {expected}")
want("id", text("id"), app_id)
want("metadata_license", text("metadata_license"), "MIT")
want("project_license", text("project_license"), "MIT")
want("developer_name", text("developer_name"), "Brisvane developers")
launchable = root.find("launchable[@type='desktop-id']")
want("launchable desktop-id", "" if launchable is None else (launchable.text or "").strip(), app_id + ".desktop")
if root.find("content_rating[@type='oars-1.1']") is None:
    faults.append("no content_rating of type oars-1.1")
categories = {c.text.strip() for c in root.iterfind("categories/category") if c.text}
for category in ("Network", "InstantMessaging"):
    if category not in categories:
        faults.append(f"categories lack {category}")
release = root.find("releases/release")
want("newest release", "" if release is None else release.get("version", ""), version)
if release is not None and not release.get("date"):
    faults.append("the newest release has no date")
print("\n".join(faults) if faults else f"licences, developer, launchable, content rating, categories and release {version}")
sys.exit(1 if faults else 0)
PY
); then
    echo "ok: metainfo: $metainfo_report"
else
    echo "metainfo $id.metainfo.xml:"; sed 's/^/  /' <<<"$metainfo_report"; status=1
fi
exec_command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
if [[ -n $exec_command && -x $root/usr/bin/$exec_command ]]; then
    echo "ok: the desktop entry starts /usr/bin/$exec_command"
else
    echo "the desktop entry's Exec names no packaged program: ${exec_command:-none}"; status=1
fi
icon=$(sed -n 's/^Icon=//p' "$desktop")
if [[ -n $icon && -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]]; then
    echo "ok: the desktop entry's icon $icon is packaged"
else
    echo "the desktop entry's Icon names no packaged icon: ${icon:-none}"; status=1
fi

# lintian: not one error or warning.
# Its exit status is not 0 when it finds an error or warning, or cannot run.
lintian_status=0
report=$(lintian --fail-on error,warning "$deb" 2>&1) || lintian_status=$?
echo "lintian (exit status $lintian_status):"
sed 's/^/  /' <<<"$report"
if ((lintian_status != 0)) || grep -qE '^[EW]: ' <<<"$report"; then
    echo "lintian reports errors or warnings, or could not run"; status=1
else
    echo "ok: lintian reports no error and no warning"
fi
exit $status
