# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Shared by the black-box scripts (sourced): their namespaces, the display and
# window manager, the local service with its control pipe, the program's
# windows, what a screen reader reads from them, and waits for conditions
# (bounded by the clock, never fixed sleeps).
#
# A script sources this file, then calls
#   bb_start TOOLS... -- "$@"   (checks the tools, enters the namespaces, reads
#                               APP SERVICE SHOT_DIR DISPATCH_PORT NS_PORT HTTPS_PORT)
# and may define cleanup_extra, run first when the script ends.

# ---- reporting

log() { echo "[$(date +%T)] $*"; }
shot() { [[ -n ${DISPLAY:-} ]] && import -window root "$SHOTS/$1.png" 2>/dev/null; }
pass() { log "ok: $*"; }
fail() {
    log "FAIL: $*"
    shot "failure-$(date +%s)"
    [[ -f ${LOG:-} ]] && { echo "--- app log"; cat "$LOG"; }
    exit 1
}

# ---- start and end of a run

bb_start() { # tools... -- the script's arguments
    local missing=() tool
    while [[ $# -gt 0 && $1 != -- ]]; do
        command -v "$1" >/dev/null 2>&1 || missing+=("$1")
        shift
    done
    shift
    for tool in Xvfb openbox xdotool xwininfo xprop xdpyinfo import unshare ip mount pgrep; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    if ((${#missing[@]})); then
        echo "FAIL: missing tools: ${missing[*]} (scripts/setup.sh --tests installs them)" >&2
        exit 1
    fi
    bb_enter_namespaces "$@"

    # Absolute, as the program names itself when it starts its next copy.
    APP=$(realpath "$1")
    SVC=$2
    SHOTS=$3
    DPORT=$4
    NPORT=$5
    HPORT=$6
    SRC_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

    TMP=$(mktemp -d /tmp/brisvane-bb.XXXXXX)
    # The service's files (account file, Passport records) hold the password on
    # purpose, so they live outside the program's HOME.
    HOMEDIR=$TMP/home
    mkdir -p "$HOMEDIR/.config" "$HOMEDIR/run" "$SHOTS"
    chmod 700 "$HOMEDIR/run"
    rm -f "$SHOTS"/*.png "$SHOTS"/*.log "$SHOTS"/*.tsv
    LOG=$SHOTS/app.log
    CONF="$HOMEDIR/.config/Kelmar's Brisvane/Kelmar's Brisvane.conf"

    export HOME=$HOMEDIR XDG_CONFIG_HOME=$HOMEDIR/.config XDG_RUNTIME_DIR=$HOMEDIR/run
    unset QT_SCALE_FACTOR QT_QPA_PLATFORM QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR WAYLAND_DISPLAY
    unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

    XVFB_PID= OPENBOX_PID= SVC_PID= SVC_RUN=0 DBUS_PID= ATSPI_PID=
    trap bb_cleanup EXIT
    trap 'exit 130' INT TERM
    T0=$SECONDS
}

# The program's endpoints are fixed when it is built, so the whole run happens in
# network and mount namespaces of its own: the ports, X's abstract sockets and its
# socket folder are private to this run, and two checkouts can run it side by side.
bb_enter_namespaces() { # the script's arguments
    if [[ -z ${BRISVANE_BLACKBOX_NAMESPACED:-} ]]; then
        export BRISVANE_BLACKBOX_NAMESPACED=1
        # Root can make the namespaces directly (unless a container forbids it); anyone
        # else needs a user namespace for them. unshare says so when it cannot.
        if [[ $(id -u) -eq 0 ]] && unshare --net --mount true 2>/dev/null; then
            exec unshare --net --mount -- bash "$0" "$@"
        fi
        exec unshare --map-root-user --net --mount -- bash "$0" "$@"
    fi
    # A new network namespace has only a loopback device, and it is down.
    ip link set lo up || { echo "FAIL: cannot bring up the loopback device in the namespace" >&2; exit 1; }
    # Xvfb picks the lowest display number whose abstract socket is free, which in a
    # new namespace is always :0; its socket file would replace the one of the host's
    # display :0, so the socket folder is this run's own.
    [[ -d /tmp/.X11-unix ]] || mkdir -m 1777 /tmp/.X11-unix
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix ||
        { echo "FAIL: cannot mount a private /tmp/.X11-unix in the namespace" >&2; exit 1; }
}

stop_pid() {
    local pid=$1
    [[ -n $pid ]] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
}

stop_apps() {
    # Only copies of this very build of the test program: the full path is matched
    # exactly. A stopped copy is let go on first, so that it can end.
    local pid
    for pid in $(pgrep -x -f "$APP"); do kill -CONT "$pid" 2>/dev/null; stop_pid "$pid"; done
}

stop_display() {
    stop_pid "$OPENBOX_PID"
    stop_pid "$XVFB_PID"
    OPENBOX_PID= XVFB_PID=
}

bb_cleanup() {
    stop_apps
    declare -F cleanup_extra >/dev/null && cleanup_extra
    stop_pid "$ATSPI_PID"
    stop_pid "$DBUS_PID"
    stop_service
    stop_display
    rm -rf "$TMP"
}

bb_passed() {
    log "PASS in $(( SECONDS - T0 )) s"
    exit 0
}

# ---- waiting for conditions

# Runs the command every 0.1 s until it succeeds; false once SECONDS have
# passed (counted on the clock: a slow command does not stretch the bound).
wait_for() { # seconds command...
    local end=$(( SECONDS + $1 ))
    shift
    until "$@"; do
        (( SECONDS < end )) || return 1
        sleep 0.1
    done
}

running() { kill -0 "$1" 2>/dev/null; }
ended() { ! kill -0 "$1" 2>/dev/null; }

new_process() { # pid of a copy of the program other than $1
    pgrep -x -f "$APP" | grep -vx "$1" | head -n1
}

has_new_process() { [[ -n $(new_process "$1") ]]; }

# The program restarted itself: process $1 ends (after what $2 names), a new
# copy starts and shows its window. Sets NEW_PID and WIN.
await_restart() { # old pid, what ended it
    wait_for 10 ended "$1" || fail "first process did not end after $2"
    wait "$1" 2>/dev/null
    wait_for 10 has_new_process "$1" || fail "no new process after $2"
    NEW_PID=$(new_process "$1")
    pass "restarted: pid $1 -> $NEW_PID"
    WIN=$(wait_window "^Kelmar's Brisvane" 20 "$NEW_PID") || fail "restarted window did not appear"
}

# ---- the local service, with a control pipe on its stdin

start_service() { # options for it...
    local dir=$TMP/svc$(( ++SVC_RUN ))
    mkdir -p "$dir/record"
    REC=$dir/record
    SVC_LOG=$dir/service.log
    mkfifo "$dir/stdin"
    "$SVC" --dispatch-port "$DPORT" --ns-port "$NPORT" --https-port "$HPORT" --record "$REC" "$@" \
        <"$dir/stdin" >"$dir/ready" 2>"$SVC_LOG" &
    SVC_PID=$!
    # Holding the write end open keeps it alive; closing it stops the service.
    exec 8>"$dir/stdin"
    wait_for 10 grep -q '^READY' "$dir/ready"
    grep -q "^READY dispatch=$DPORT ns=$NPORT https=$HPORT" "$dir/ready" ||
        fail "service not ready: $(cat "$dir/ready" "$SVC_LOG")"
}

stop_service() {
    exec 8>&-
    stop_pid "$SVC_PID"
    SVC_PID=
}

service_control() { # command: to the service's stdin, then wait for its log line
    local line="^localservice: control: $1" before
    before=$(grep -c "$line" "$SVC_LOG")
    taken() { (( $(grep -c "$line" "$SVC_LOG") > before )); }
    echo "$1" >&8
    wait_for 10 taken || fail "the service did not take \"$1\""
    log "service: $(grep "$line" "$SVC_LOG" | tail -n1)"
}

# ---- display and window manager

start_display() { # extra Xvfb options
    start_xvfb "$1"
    openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
    OPENBOX_PID=$!
    wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_for 10 wm_up || fail "openbox did not start: $(cat "$TMP/openbox.log")"
}

start_xvfb() { # extra Xvfb options: the X display alone, no window manager
    local dfile=$TMP/display.$RANDOM
    # -displayfd lets the server pick a free display number itself. -noreset: by
    # default the server resets when its last client leaves (here the xwininfo
    # and xdpyinfo below), and a client that connects meanwhile is refused.
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset $1 9>"$dfile" 2>"$TMP/xvfb.log" &
    XVFB_PID=$!
    wait_for 10 test -s "$dfile" || fail "Xvfb did not start: $(cat "$TMP/xvfb.log")"
    export DISPLAY=:$(head -n1 "$dfile")
    ROOT=$(( $(xwininfo -root | awk '/Window id:/{print $4}') ))
    DPI=$(xdpyinfo | awk '/resolution:/{split($2, a, "x"); print a[1]; exit}')
    log "display $DISPLAY, $DPI dpi"
}

px() { echo $(( ($1 * DPI + 720) / 1440 )); }

# The window manager's frame around a client window: the child of the root.
frame_of() {
    local w=$1 p
    while :; do
        p=$(xwininfo -tree -id "$w" 2>/dev/null | awk '/Parent window id:/{print $4}')
        [[ -n $p ]] || return 1
        (( p == ROOT )) && break
        w=$p
    done
    echo "$w"
}

outer_size() { # prints "W H" of the framed window
    local f
    f=$(frame_of "$1") || return 1
    xwininfo -id "$f" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}'
}

near() { (( $1 - $2 <= 2 && $2 - $1 <= 2 )); }

# Waits until the outer size is about twips WxH; prints the size seen last.
wait_outer_size() { # window twipsW twipsH seconds
    local want_w want_h w= h=
    want_w=$(px "$2"); want_h=$(px "$3")
    size_is() {
        read -r w h < <(outer_size "$1")
        [[ -n ${w:-} ]] && near "$w" "$want_w" && near "$h" "$want_h"
    }
    if wait_for "$4" size_is "$1"; then
        echo "$w $h"
    else
        echo "${w:-?} ${h:-?} (wanted $want_w $want_h)"
        return 1
    fi
}

find_window() { # regex [pid]: the first visible window whose title matches
    if [[ -n ${2:-} ]]; then
        xdotool search --all --onlyvisible --pid "$2" --name "$1" 2>/dev/null | head -n1
    else
        xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1
    fi
}

wait_window() { # regex seconds [pid]: prints the window
    found_window() { find_window "$1" "${2:-}" | grep .; }
    wait_for "$2" found_window "$1" "${3:-}"
}

wait_gone() { # regex seconds
    no_window() { [[ -z $(find_window "$1") ]]; }
    wait_for "$2" no_window "$1"
}

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

framed() { # the window manager has put its frame round the window
    local f
    f=$(frame_of "$1") && [[ $f != "$1" ]] &&
        xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='
}

wait_framed() { wait_for "$2" framed "$1"; } # window seconds

focused() { # the window with the keyboard focus, as a number
    local w
    w=$(xdotool getwindowfocus 2>/dev/null) || return 1
    echo $(( w ))
}

has_focus() { [[ $(focused) == $(( $1 )) ]]; }

wait_focus() { wait_for "$2" has_focus "$1"; } # window seconds

activate() { # window: give it the keyboard focus and wait until it has it
    # --sync has no bound of its own.
    timeout 5 xdotool windowactivate --sync "$1" 2>/dev/null || timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null
    wait_focus "$1" 10 || fail "window $1 did not get the focus (focus is on $(focused))"
}

# What a window shows, as a hash of its pixels.
looks() { import -window "$1" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }

wait_repaint() { # window hash-before seconds: it shows something else
    looks_other() { [[ $(looks "$1") != "$2" ]]; }
    wait_for "$3" looks_other "$1" "$2"
}

# A started window is ready for input once it is framed, has re-fitted its
# client area to the outer size it wants, and has the focus. Sets SIZE.
wait_ready() { # window twipsW twipsH what
    wait_framed "$1" 10 || fail "$4: the window manager did not frame the window"
    SIZE=$(wait_outer_size "$1" "$2" "$3" 10) || fail "$4: outer size $SIZE"
    activate "$1"
}

# ---- what a screen reader reads (AT-SPI on a private session bus)

BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher
# Debian's own interpreter: the AT-SPI bindings are installed for it only.
PY=/usr/bin/python3
READER=$(dirname "${BASH_SOURCE[0]}")/read-atspi.py

# Before bb_start, beside its tool list (dbus-daemon dbus-send timeout).
need_a11y() {
    [[ -x $BUS_LAUNCHER ]] || { echo "FAIL: $BUS_LAUNCHER is missing (package at-spi2-core)" >&2; exit 1; }
    "$PY" -c 'import pyatspi' 2>/dev/null ||
        { echo "FAIL: $PY cannot import pyatspi (packages python3-pyatspi gir1.2-atspi-2.0)" >&2; exit 1; }
}

start_a11y() {
    # A private session bus, and on it the accessibility bus a screen reader would use.
    dbus-daemon --session --nofork --print-address=9 9>"$TMP/bus" >"$TMP/dbus.log" 2>&1 &
    DBUS_PID=$!
    wait_for 10 test -s "$TMP/bus" || fail "dbus-daemon did not start: $(cat "$TMP/dbus.log")"
    export DBUS_SESSION_BUS_ADDRESS
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$TMP/bus")
    "$BUS_LAUNCHER" --launch-immediately --a11y=1 >"$TMP/atspi.log" 2>&1 &
    ATSPI_PID=$!
    a11y_bus_up() {
        dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
            grep -q 'unix:'
    }
    wait_for 10 a11y_bus_up || fail "no accessibility bus: $(cat "$TMP/atspi.log")"
    # The program shows itself to assistive tools without a desktop setting asking for it.
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# The tree of the program's windows as read-atspi.py prints it:
# depth, role, name, states, text (tab-separated), with "extents" also x,y,w,h;
# also kept as SHOT_DIR/NAME.tsv.
read_tree() { # pid name [extents]
    # Each call has its own bound; this one is for a program that answers every call late.
    timeout 60 "$PY" "$READER" tree "$1" 15 ${3:-} >"$SHOTS/$2.tsv" 2>"$TMP/reader.err" ||
        fail "AT-SPI tree of pid $1 unreadable: $(cat "$TMP/reader.err")"
    TREE=$SHOTS/$2.tsv
}

# Lines of the tree with that role and name; prints their states and texts.
objects() { # role name
    awk -F'\t' -v r="$1" -v n="$2" '$2 == r && $3 == n { print $4 "\t" $5 }' "$TREE"
}

has_object() { # role name [state]: at least one such object (that has the state)
    objects "$1" "$2" | cut -f1 | grep -qE "${3:+(^|,)$3(,|$)}"
}

# Reads the tree until it has such an object; fails after SECONDS.
wait_object() { # pid name seconds role name [state]
    local pid=$1 name=$2 seconds=$3
    shift 3
    read_has() { read_tree "$pid" "$name" && has_object "$@"; }
    wait_for "$seconds" read_has "$@" || fail "no $1 named \"$2\"${3:+ that is $3} in $name.tsv"
}

expect_object() { # role name [state]: at least one such object (that has the state)
    local found
    found=$(objects "$1" "$2")
    [[ -n $found ]] || fail "no $1 named \"$2\" in $(basename "$TREE"); names there:
$(cut -f2,3 "$TREE" | sort -u)"
    if [[ -n ${3:-} ]]; then
        grep -qE "(^|,)$3(,|$)" <<<"$found" || fail "the $1 \"$2\" is not $3: $found"
    fi
}
