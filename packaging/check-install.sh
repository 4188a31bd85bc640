#!/bin/bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Installs the release Debian package, as a user downloads it, into a clean
# Debian 12 root with nothing but what it pulls in, then signs in there with
# the installed program against the local service and reaches the list panel.
#
# 1. cpack makes the package from BUILD_DIR, which must be a release build:
#    the built-in server names and the system's certificate store.
# 2. mmdebstrap makes a minimal root (no recommends) from this machine's own
#    apt sources; the root's tarball and the downloaded packages are kept in
#    CACHE_DIR for later runs, but every run starts from a fresh copy and
#    fetches the package lists anew, so unreachable sources fail the test.
# 3. "apt-get install ./brisvane_*.deb" inside the root, nothing else.
# 4. In network, mount and process namespaces of this run only: the root's
#    /etc/hosts maps the built-in names to loopback, the local service listens
#    on the real ports with a certificate for those names from an authority
#    made now, that authority goes into the root's system store
#    (update-ca-certificates), and the installed /usr/bin/brisvane runs there
#    under Xvfb as an ordinary user. The root stays in OUT_DIR until the next run.
# Usage: check-install.sh BUILD_DIR SERVICE OUT_DIR CACHE_DIR \
#          DISPATCH_HOST DISPATCH_PORT NEXUS_HOST CA_FILE
set -u

# The login server the nexus names, as the real nexus did.
LOGIN_HOST=login.passport.com
ADDRESS=demo@brisvane.test
PASSWORD=brisvane
# Debian 12.
SUITE=bookworm
# Kept this many days; then made anew, so the cache does not drift far from the sources.
CACHE_DAYS=7
SRC_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SELF=$SRC_DIR/packaging/check-install.sh

say() { echo "[$(date +%T)] $*"; }
die() { say "FAIL: $*"; exit 1; }

# ---- the run inside its own namespaces (this script again, see the end)

run_in_namespaces() { # OUT_DIR ROOT SERVICE DISPATCH_HOST DISPATCH_PORT NEXUS_HOST
    local out=$1 root=$2 service=$3 dispatch_host=$4 dispatch_port=$5 nexus_host=$6
    source "$SRC_DIR/tests/blackbox/common.sh"
    # The program as seen from outside the root; the copy started below is
    # APP_PID, and every process of this run ends with its namespace.
    bb_start -- "$root/usr/bin/brisvane" "$service" "$out/screens" "$dispatch_port" 1864 443
    cleanup_extra() { stop_pid "${APP_PID:-}"; }

    # What the program needs of the system besides the package: devices, its
    # processes, the display's socket folder.
    mkdir -p "$root/tmp/.X11-unix"
    mount --rbind /dev "$root/dev" && mount --rbind /proc "$root/proc" &&
        mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" || fail "cannot mount /dev, /proc and the X socket folder into the root"

    # The built-in names point to this namespace's loopback.
    printf '127.0.0.1\tlocalhost\n127.0.0.1\t%s %s %s\n' "$dispatch_host" "$nexus_host" "$LOGIN_HOST" >"$root/etc/hosts"
    pass "the root's /etc/hosts: $(tail -n1 "$root/etc/hosts")"

    # A test authority made now, and a certificate for the built-in names.
    local certs=$TMP/certs
    mkdir -p "$certs"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/O=Brisvane Test/CN=Brisvane Install Test CA" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$certs/ca-key.pem" -out "$certs/ca.pem" 2>"$TMP/openssl.log" &&
    openssl req -new -newkey rsa:2048 -nodes -subj "/O=Brisvane Test/CN=$nexus_host" \
        -keyout "$certs/good-key.pem" -out "$TMP/good.csr" 2>>"$TMP/openssl.log" &&
    printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:%s,DNS:%s,DNS:%s\n' \
        "$dispatch_host" "$nexus_host" "$LOGIN_HOST" >"$TMP/good.ext" &&
    openssl x509 -req -in "$TMP/good.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca-key.pem" -CAcreateserial \
        -days 2 -extfile "$TMP/good.ext" -out "$certs/good.pem" 2>>"$TMP/openssl.log" ||
        fail "openssl could not make the test certificates: $(cat "$TMP/openssl.log")"

    # The authority goes where a user's administrator would put it. Without
    # ca-certificates there is no system store for it, nor for any real server.
    [[ -x $root/usr/sbin/update-ca-certificates ]] ||
        fail "the package did not pull in ca-certificates: the clean root has no system certificate store (no update-ca-certificates, no /etc/ssl/certs/ca-certificates.crt), so the program can trust no Passport server"
    cp "$certs/ca.pem" "$root/usr/local/share/ca-certificates/brisvane-install-test.crt"
    chroot "$root" update-ca-certificates >"$out/update-ca-certificates.log" 2>&1 ||
        fail "update-ca-certificates failed: $(cat "$out/update-ca-certificates.log")"
    grep -qF "$(sed -n 2p "$certs/ca.pem")" "$root/etc/ssl/certs/ca-certificates.crt" ||
        fail "the test authority is not in the root's /etc/ssl/certs/ca-certificates.crt"
    pass "the test authority is in the root's system store"

    # The service on the real ports; its nexus names the login server as the real one did.
    start_service --cert-dir "$certs" --dalogin "$LOGIN_HOST/login2.srf" \
        --accounts "$SRC_DIR/localservice/accounts/demo.txt"
    pass "local service on ports $DPORT (dispatch) and $HPORT (Passport)"

    # An ordinary user of the root runs the program, with what a desktop
    # session gives it and nothing of this shell's environment.
    chroot "$root" useradd --create-home --shell /bin/sh user >"$TMP/useradd.log" 2>&1 ||
        fail "useradd in the root: $(cat "$TMP/useradd.log")"
    local uid
    uid=$(chroot "$root" id -u user)
    mkdir -p "$root/run/user/$uid"
    chroot "$root" chown "user:user" "/run/user/$uid"
    chmod 700 "$root/run/user/$uid"

    start_display "-dpi 96"
    chroot --userspec="$uid:$uid" "$root" /usr/bin/env -i DISPLAY="$DISPLAY" HOME=/home/user USER=user \
        LOGNAME=user SHELL=/bin/sh PATH=/usr/local/bin:/usr/bin:/bin XDG_RUNTIME_DIR="/run/user/$uid" \
        LANG=C.UTF-8 /usr/bin/brisvane >"$LOG" 2>&1 &
    APP_PID=$!
    WIN=$(wait_window "^Kelmar's Brisvane" 20 "$APP_PID") ||
        fail "the installed program showed no window$(ended "$APP_PID" && echo " and ended")"
    wait_ready "$WIN" 4815 2160 start
    pass "the installed program shows its window, outer size $SIZE"
    shot 01-start

    xdotool type --delay 30 "$ADDRESS"
    xdotool key Tab
    xdotool type --delay 30 "$PASSWORD"
    shot 02-typed
    xdotool key Return
    size=$(wait_outer_size "$WIN" 7375 3040 30) ||
        fail "the list panel did not appear: outer size $size; the program's windows: $(xdotool search --onlyvisible \
            --pid "$APP_PID" getwindowname %@ 2>/dev/null | paste -sd'|'); service log:
$(cat "$SVC_LOG")"
    pass "the list panel: outer size $size (7375x3040 twips at $DPI dpi)"
    shot 03-lists

    # What the service saw: the program asked the built-in names for Passport,
    # signed in, downloaded the lists and went hidden before the panel showed.
    local https=$REC/https.log
    grep -q "^GET /rdr/pprdr.asp HTTP/1.1"$'\r'"\$" "$https" && grep -qi "^Host: $nexus_host"$'\r'"\$" "$https" ||
        fail "no nexus request for Host $nexus_host in https.log: $(cat "$https" 2>&1)"
    grep -q "^GET /login2.srf HTTP/1.1"$'\r'"\$" "$https" && grep -qi "^Host: $LOGIN_HOST"$'\r'"\$" "$https" ||
        fail "no login request for Host $LOGIN_HOST in https.log: $(cat "$https" 2>&1)"
    pass "Passport over TLS to $nexus_host and $LOGIN_HOST, trusted through the system store"
    [[ -s $REC/dispatch-1.bin ]] || fail "nothing reached the dispatch server"
    local line
    for line in "USR [0-9]+ TWN I $ADDRESS " "USR [0-9]+ TWN S " "SYN [0-9]+ [0-9]+" "CHG [0-9]+ HDN"; do
        grep -aqE "$line" "$REC/ns-1.bin" || fail "the notification server got no \"$line\": $(tr -d '\r' <"$REC/ns-1.bin")"
    done
    pass "the notification server got the sign-in, SYN and CHG HDN: $(grep -aoE '^[A-Z]{3} [0-9]+' "$REC/ns-1.bin" | cut -c1-3 | paste -sd' ')"

    # Text on the panel, read from the screen: with no font at all Qt draws
    # a box for every letter, which no reader can take for text.
    import -window "$WIN" "$SHOTS/04-window.png" 2>/dev/null || fail "no picture of the window"
    convert "$SHOTS/04-window.png" -resize 300% -colorspace Gray "$TMP/ocr.png" &&
        tesseract "$TMP/ocr.png" "$SHOTS/04-window" >/dev/null 2>&1 || fail "tesseract could not read the window"
    local read_ok=() read_missing=() words
    for words in "$ADDRESS" "Contact List (5/13)" "dave@example.com" "Log Out" "Clean contact list"; do
        if grep -qF "$words" "$SHOTS/04-window.txt"; then read_ok+=("$words"); else read_missing+=("$words"); fi
    done
    # A word misread now and then is the reader's fault, not the window's.
    (( ${#read_ok[@]} >= 3 )) || fail "the list panel shows no readable text; read from it:
$(cat "$SHOTS/04-window.txt")"
    pass "read on the list panel: $(printf '"%s" ' "${read_ok[@]}")${read_missing:+(misread: $(printf '"%s" ' "${read_missing[@]}"))}"

    xdotool key alt+F4
    wait_for 10 ended "$APP_PID" || fail "the program did not end after alt+F4"
    pass "window closed, program ended"
    bb_passed
}

if [[ ${1:-} == --in-namespaces ]]; then
    shift
    run_in_namespaces "$@"
    exit 1
fi

# ---- the package and the root, with this machine's own network

build=$1 service=$2 out=$3 cache=$4 dispatch_host=$5 dispatch_port=$6 nexus=$7 ca_file=$8
T0=$SECONDS

source "$SRC_DIR/packaging/require-tools.sh"
require_tools cpack dpkg-deb mmdebstrap unshare chroot mount sha256sum openssl \
    Xvfb openbox xdotool xwininfo xprop xdpyinfo import convert tesseract ip pgrep
[[ $(id -u) -eq 0 ]] || die "making a Debian root and installing into it needs root (as CI runs)"
[[ -n $service && -x $service ]] || die "no local service program (configure with -DBRISVANE_LOCALSERVICE=ON)"
# Only the package users get: the built-in servers and the system's store.
[[ $dispatch_host == messenger.hotmail.com && $dispatch_port == 1863 && $nexus == nexus.passport.com && -z $ca_file ]] ||
    die "this build's package is not the release one (dispatch $dispatch_host:$dispatch_port, nexus $nexus, CA file '${ca_file}')"

rm -rf "$out"
mkdir -p "$out" "$cache/archives/partial"

cpack --config "$build/CPackConfig.cmake" -B "$out/deb" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; die "cpack failed"; }
deb=$(ls "$out"/deb/brisvane_*.deb)
say "package: $(basename "$deb"), Depends: $(dpkg-deb -f "$deb" Depends)"

# This machine's apt sources, and the settings apt needs to reach them.
sources=()
[[ -s /etc/apt/sources.list ]] && grep -qE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list && sources+=(/etc/apt/sources.list)
for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] && sources+=("$f")
done
((${#sources[@]})) || die "this machine has no apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d)"
aptopts=$out/apt.conf
{
    # A root with no recommends: Depends alone must make the program work.
    echo 'APT::Install-Recommends "false";'
    for key in Acquire::http::Proxy Acquire::https::Proxy Acquire::Check-Valid-Until Acquire::Check-Date; do
        value=
        eval "$(apt-config shell value "$key" 2>/dev/null)"
        [[ -n $value ]] && printf '%s "%s";\n' "$key" "$value"
    done
} >"$aptopts"
key=$( (mmdebstrap --version; echo "$SUITE minbase"; cat "$aptopts" "${sources[@]}") | sha256sum | cut -c1-16)
base=$cache/base-$key.tar
find "$cache" -maxdepth 1 -name 'base-*.tar' \( ! -name "base-$key.tar" -o -mtime +$CACHE_DAYS \) -delete

if [[ -s $base ]]; then
    say "clean root from the cache: $(basename "$base") ($(( ($(date +%s) - $(stat -c %Y "$base")) / 3600 )) h old)"
else
    say "making a minimal Debian 12 root from ${sources[*]}"
    if ! mmdebstrap --variant=minbase --mode=root --format=tar --aptopt="$aptopts" "$SUITE" "$base.part" "${sources[@]}" \
            >"$out/mmdebstrap.log" 2>&1; then
        rm -f "$base.part"
        tail -n 20 "$out/mmdebstrap.log"
        grep -q '^E: Failed to fetch' "$out/mmdebstrap.log" &&
            die "the apt sources could not be reached: no Debian 12 root (log: $out/mmdebstrap.log)"
        die "mmdebstrap could not make a Debian 12 root (log: $out/mmdebstrap.log)"
    fi
    mv "$base.part" "$base"
    say "root made in $(( SECONDS - T0 )) s: $(du -h "$base" | cut -f1)"
fi
root=$out/root
mkdir -p "$root"
tar -C "$root" -xf "$base" || die "cannot unpack $base"

# apt-get in the root, with its own mounts that end with this step.
install_in_root() { # root deb cache
    local root=$1 deb=$2 cache=$3
    mount --rbind /dev "$root/dev" && mount -t proc proc "$root/proc" &&
        mount --bind "$cache/archives" "$root/var/cache/apt/archives" || return 1
    cp "$deb" "$root/tmp/"
    export DEBIAN_FRONTEND=noninteractive
    if ! chroot "$root" apt-get update --error-on=any; then
        echo "FAIL: apt-get update in the root could not reach this machine's apt sources"
        return 1
    fi
    chroot "$root" sh -c "cd /tmp && apt-get install --yes ./$(basename "$deb")"
}
say "apt-get install ./$(basename "$deb") in the clean root"
unshare --mount --propagation private -- bash -c "$(declare -f install_in_root); install_in_root \"\$@\"" \
    install "$root" "$deb" "$cache" >"$out/apt.log" 2>&1
status=$?
# Downloaded packages are kept for the next run, but not for ever.
find "$cache/archives" -maxdepth 1 -name '*.deb' -mtime +$CACHE_DAYS -delete
if ((status != 0)); then
    tail -n 30 "$out/apt.log"
    grep -q '^FAIL: apt-get update' "$out/apt.log" && die "the apt sources could not be reached (log: $out/apt.log)"
    die "apt-get install ./$(basename "$deb") failed in the clean root (log: $out/apt.log)"
fi
say "installed: $(grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$out/apt.log")"
chroot "$root" dpkg-query -W -f '${Package}\n' >"$out/installed.txt"

# The run: its own loopback on which the real ports are free, its own
# /tmp/.X11-unix, and a process list that holds only its own processes (all
# of which end with it).
BRISVANE_BLACKBOX_NAMESPACED=1 unshare --net --mount --propagation private --pid --fork --kill-child --mount-proc -- \
    bash "$SELF" --in-namespaces "$out" "$root" "$service" "$dispatch_host" "$dispatch_port" "$nexus"
status=$?
say "$( ((status == 0)) && echo PASS || echo FAIL) in $(( SECONDS - T0 )) s"
exit $status
