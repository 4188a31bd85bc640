#!/bin/bash
# Drives the real program on its own X display (Xvfb + openbox) against the
# bundled local service, with only synthetic keys and clicks.
# Usage: run-blackbox.sh APP SERVICE SHOT_DIR DISPATCH_PORT NS_PORT HTTPS_PORT
#
# The program's endpoints are fixed when it is built, so the whole run happens in
# network and mount namespaces of its own: the ports, X's abstract sockets and its
# socket folder are private to this run, and two checkouts can run it side by side.
set -u

missing=()
for tool in Xvfb openbox xdotool xwininfo xprop xdpyinfo import unshare ip mount pgrep; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "FAIL: missing tools: ${missing[*]} (scripts/setup.sh --tests installs them)" >&2
    exit 1
fi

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

APP=$1
SVC=$2
SHOTS=$3
DPORT=$4
NPORT=$5
HPORT=$6

ADDRESS=demo@brisvane.test
# The demo password ("brisvane") is part of the address and of every path here,
# so a leak check on it would prove nothing: the test account gets its own.
PW='Qx7-Vork-9Lm'

SRC_DIR=$(cd "$(dirname "$0")/../.." && pwd)
TMP=$(mktemp -d /tmp/brisvane-bb.XXXXXX)
# The service's files (account file, Passport records) hold the password on
# purpose, so they live outside the program's HOME.
HOMEDIR=$TMP/home
SVCDIR=$TMP/svc
REC=$SVCDIR/record
mkdir -p "$HOMEDIR/.config" "$HOMEDIR/run" "$REC" "$SHOTS"
chmod 700 "$HOMEDIR/run"
rm -f "$SHOTS"/*.png "$SHOTS"/*.log
LOG=$SHOTS/app.log
CONF="$HOMEDIR/.config/Kelmar's Brisvane/Kelmar's Brisvane.conf"

export HOME=$HOMEDIR XDG_CONFIG_HOME=$HOMEDIR/.config XDG_RUNTIME_DIR=$HOMEDIR/run
unset QT_SCALE_FACTOR QT_QPA_PLATFORM QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR

XVFB_PID= OPENBOX_PID= SVC_PID=
PS_SEEN=()
FAILED=0

stop_pid() {
    local pid=$1
    [[ -n $pid ]] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
}

stop_apps() {
    # Only copies of this very build of the test program: the full path is matched exactly.
    local pid
    for pid in $(pgrep -x -f "$APP"); do stop_pid "$pid"; done
}

stop_display() {
    stop_pid "$OPENBOX_PID"
    stop_pid "$XVFB_PID"
    OPENBOX_PID= XVFB_PID=
}

cleanup() {
    stop_apps
    exec 8>&- 2>/dev/null
    stop_pid "$SVC_PID"
    stop_display
    rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

log() { echo "[$(date +%T)] $*"; }
shot() { import -window root "$SHOTS/$1.png" 2>/dev/null; }
fail() {
    log "FAIL: $*"
    shot "failure-$(date +%s)"
    [[ -f $LOG ]] && { echo "--- app log"; cat "$LOG"; }
    exit 1
}
pass() { log "ok: $*"; }
see_processes() { PS_SEEN+=("$(ps -eo args)"); }

start_display() { # $1: extra Xvfb options
    local dfile=$TMP/display.$RANDOM
    # -displayfd lets the server pick a free display number itself.
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp $1 9>"$dfile" 2>"$TMP/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do [[ -s $dfile ]] && break; sleep 0.1; done
    [[ -s $dfile ]] || fail "Xvfb did not start: $(cat "$TMP/xvfb.log")"
    export DISPLAY=:$(head -n1 "$dfile")
    openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
    OPENBOX_PID=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"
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
    local want_w want_h w h
    want_w=$(px "$2"); want_h=$(px "$3")
    for _ in $(seq $(( $4 * 10 ))); do
        read -r w h < <(outer_size "$1")
        if [[ -n ${w:-} ]] && near "$w" "$want_w" && near "$h" "$want_h"; then
            echo "$w $h"; return 0
        fi
        sleep 0.1
    done
    echo "${w:-?} ${h:-?} (wanted $want_w $want_h)"
    return 1
}

find_window() { # regex [pid]: the first visible window whose title matches
    if [[ -n ${2:-} ]]; then
        xdotool search --all --onlyvisible --pid "$2" --name "$1" 2>/dev/null | head -n1
    else
        xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1
    fi
}

wait_window() { # regex seconds [pid]
    local w
    for _ in $(seq $(( $2 * 10 ))); do
        w=$(find_window "$1" "${3:-}")
        [[ -n $w ]] && { echo "$w"; return 0; }
        sleep 0.1
    done
    return 1
}

# Bounded waits for what the next step needs, instead of fixed sleeps.
wait_framed() { # window seconds: the window manager has put its frame round it
    local f
    for _ in $(seq $(( $2 * 10 ))); do
        f=$(frame_of "$1") && [[ $f != "$1" ]] &&
            xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && return 0
        sleep 0.1
    done
    return 1
}

focused() { # the window with the keyboard focus, as a number
    local w
    w=$(xdotool getwindowfocus 2>/dev/null) || return 1
    echo $(( w ))
}

wait_focus() { # window seconds
    for _ in $(seq $(( $2 * 10 ))); do
        [[ $(focused) == $(( $1 )) ]] && return 0
        sleep 0.1
    done
    return 1
}

activate() { # window: give it the keyboard focus and wait until it has it
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null
    wait_focus "$1" 10 || fail "window $1 did not get the focus (focus is on $(focused))"
}

# What a window shows, as a hash of its pixels.
looks() { import -window "$1" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }

wait_repaint() { # window hash-before seconds: it shows something else
    for _ in $(seq $(( $3 * 10 ))); do
        [[ $(looks "$1") != "$2" ]] && return 0
        sleep 0.1
    done
    return 1
}

# A started window is ready for input once it is framed, has re-fitted its
# client area to the outer size it wants, and has the focus. Sets SIZE.
wait_ready() { # window twipsW twipsH what
    wait_framed "$1" 10 || fail "$4: the window manager did not frame the window"
    SIZE=$(wait_outer_size "$1" "$2" "$3" 10) || fail "$4: outer size $SIZE"
    activate "$1"
}

wait_gone() { # regex seconds
    for _ in $(seq $(( $2 * 10 ))); do
        [[ -z $(find_window "$1") ]] && return 0
        sleep 0.1
    done
    return 1
}

answer_box() { # title regex, what it is for
    local box
    box=$(wait_window "$1" 15) || fail "no \"$1\" box ($2)"
    # The box takes the focus itself; Return must reach it, not the main window.
    wait_focus "$box" 10 || fail "\"$1\" box did not get the focus ($2)"
    shot "$3"
    # The box has the focus itself; Return takes its default button.
    xdotool key Return
    wait_gone "$1" 10 || fail "\"$1\" box did not close"
    pass "answered \"$1\" with Return ($2)"
}

click_at() { # window twipsX twipsY
    xdotool mousemove --window "$1" "$(px "$2")" "$(px "$3")" click 1
}

click_and_see() { # window twipsX twipsY what: a click that must change what the window shows
    local before
    before=$(looks "$1")
    click_at "$1" "$2" "$3"
    wait_repaint "$1" "$before" 10 || fail "nothing changed after the click ($4)"
}

type_secret() {
    # Through xdotool's script input, so the password is on no command line.
    printf 'type --delay 30 %s\n' "$PW" | xdotool -
}

# Control centres in client twips, from the form's layout: the list panel sits at
# (60, 60); options in fraLists (0, 660) > Picture2 (60, 180); buttons in
# fraFL/fraAL (3240, 0) > Picture1.
OPT_FL_X=330 OPT_FL_Y=$(( 60 + 660 + 180 + 120 + 127 ))
OPT_AL_X=330 OPT_AL_Y=$(( 60 + 660 + 180 + 450 + 127 ))
CMD_FL_X=$(( 60 + 3240 + 60 + 60 + 1087 )) CMD_FL_Y=$(( 60 + 1800 + 180 + 217 ))
CMD_AL_X=$(( 60 + 3240 + 120 + 0 + 1087 )) CMD_AL_Y=$(( 60 + 1860 + 120 + 217 ))

T0=$SECONDS

# ---- the local service, with a test account that differs from the demo only in its password
while IFS= read -r line; do
    if [[ $line == "account $ADDRESS "* ]]; then
        read -r _ addr _ friendly <<<"$line"
        line="account $addr $PW $friendly"
    fi
    printf '%s\n' "$line"
done <"$SRC_DIR/localservice/accounts/demo.txt" >"$SVCDIR/account.txt"
mkfifo "$SVCDIR/stdin"
"$SVC" --accounts "$SVCDIR/account.txt" --dispatch-port "$DPORT" --ns-port "$NPORT" --https-port "$HPORT" \
    --record "$REC" <"$SVCDIR/stdin" >"$SVCDIR/ready" 2>"$SVCDIR/service.log" &
SVC_PID=$!
# Holding the write end open keeps it alive; closing it stops the service.
exec 8>"$SVCDIR/stdin"
for _ in $(seq 100); do grep -q '^READY' "$SVCDIR/ready" && break; sleep 0.1; done
grep -q "^READY dispatch=$DPORT ns=$NPORT https=$HPORT" "$SVCDIR/ready" ||
    fail "service not ready: $(cat "$SVCDIR/ready" "$SVCDIR/service.log")"

# Xvfb alone reports 100 dpi while Qt assumes 96 there; name the DPI so both agree.
start_display "-dpi 96"

# ---- 1. start
"$APP" >"$LOG" 2>&1 &
APP_PID=$!
WIN=$(wait_window "^Kelmar's Brisvane" 20 "$APP_PID") || fail "main window did not appear"
wait_ready "$WIN" 4815 2160 start
see_processes
pass "start outer size $SIZE (4815x2160 twips at $DPI dpi)"
shot 01-start

# ---- 2. keyboard-only sign-in; the address is typed where the focus starts
xdotool type --delay 30 "$ADDRESS"
xdotool key Tab
type_secret
shot 02-typed
xdotool key Return
see_processes
size=$(wait_outer_size "$WIN" 7375 3040 30) || fail "list panel did not appear: outer size $size"
pass "signed in, list panel outer size $size"
grep -aqE "USR [0-9]+ TWN I $ADDRESS " "$REC/ns-1.bin" || fail "ns-1 has no USR TWN I for $ADDRESS"
pass "the text typed at start was taken as the address"
shot 03-lists

# ---- 3. clean the allow list
click_and_see "$WIN" "$OPT_AL_X" "$OPT_AL_Y" "allow list option"
shot 04-allow-list
click_at "$WIN" "$CMD_AL_X" "$CMD_AL_Y"
answer_box '^Clean List\?' "allow list" 05-clean-allow
answer_box '^Done' "allow list" 06-done-allow
see_processes
expected=$'REM 5 AL judy.k@example.com\nREM 6 AL peggy@example.net\nREM 7 AL rupert@example.org\nREM 8 AL trent@example.com'
rems=$(grep -aoE 'REM [0-9]+ AL [^[:cntrl:] ]+' "$REC/ns-1.bin")
[[ $rems == "$expected" ]] || fail "allow-list REM lines: ${rems:-none}"
pass "4 REM AL lines in ns-1.bin"

# ---- 4. clean the contact list: the program restarts itself
click_and_see "$WIN" "$OPT_FL_X" "$OPT_FL_Y" "contact list option"
click_at "$WIN" "$CMD_FL_X" "$CMD_FL_Y"
answer_box '^Clean List\?' "contact list" 07-clean-contacts
answer_box '^Done' "contact list" 08-done-contacts
answer_box '^Contact List Changes' "contact list" 09-changes
for _ in $(seq 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && fail "first process did not end after the contact list changes"
wait "$APP_PID" 2>/dev/null
NEW_PID=
for _ in $(seq 100); do
    NEW_PID=$(pgrep -x -f "$APP" | grep -vx "$APP_PID" | head -n1)
    [[ -n $NEW_PID ]] && break
    sleep 0.1
done
[[ -n $NEW_PID ]] || fail "no new process after the restart"
pass "restarted: pid $APP_PID -> $NEW_PID"
WIN=$(wait_window "^Kelmar's Brisvane" 20 "$NEW_PID") || fail "restarted window did not appear"
wait_ready "$WIN" 4815 2160 restarted
see_processes
grep -qxF "LastEmail=$ADDRESS" "$CONF" || fail "settings file lacks the address: $(cat "$CONF" 2>&1)"
pass "settings file holds the address"
shot 10-restarted
# Only the password: it must go to the password field, the address must be remembered.
type_secret
xdotool key Return
for _ in $(seq 300); do grep -aqE 'USR [0-9]+ TWN S ' "$REC/ns-2.bin" 2>/dev/null && break; sleep 0.1; done
grep -aqE 'USR [0-9]+ TWN S ' "$REC/ns-2.bin" 2>/dev/null || fail "no USR TWN S on a second ns connection"
grep -aq "TWN I $ADDRESS " "$REC/ns-2.bin" || fail "second sign-in with another address"
size=$(wait_outer_size "$WIN" 7375 3040 30) || fail "second sign-in: outer size $size"
pass "second sign-in with the password alone (ns-2.bin has USR TWN S)"
see_processes
shot 11-signed-in-again

# ---- 5. close the window
activate "$WIN"
xdotool key alt+F4
for _ in $(seq 100); do kill -0 "$NEW_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$NEW_PID" 2>/dev/null && fail "process still running after alt+F4"
[[ -z $(pgrep -x -f "$APP") ]] || fail "a copy of the program is still running"
pass "window closed, process ended"
shot 12-closed
grep -qxF "LastEmail=$ADDRESS" "$CONF" || fail "settings file lacks the address after closing"
leaks=$(grep -rlaF -f <(printf '%s\n' "$PW") "$HOMEDIR" "$LOG")
[[ -z $leaks ]] || fail "password found in: $leaks"
for snap in "${PS_SEEN[@]}"; do
    [[ $snap == *"$PW"* ]] && fail "password on a process command line"
done
pass "password in no file under HOME, not in the log, on no command line (${#PS_SEEN[@]} ps samples)"
stop_display

# ---- a second density: the start size in pixels follows the DPI, twips stay
rm -rf "$HOMEDIR/.config"/*
start_display "-dpi 192"
(( DPI == 192 )) || fail "Xvfb -dpi 192 gave $DPI dpi"
# Qt on X11 takes its DPI from the Xft.dpi resource, not from the screen size;
# desktops set it on the root window, and so does this test (no xrdb needed).
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$DPI"
"$APP" >>"$LOG" 2>&1 &
APP_PID=$!
WIN=$(wait_window "^Kelmar's Brisvane" 20 "$APP_PID") || fail "main window did not appear at 192 dpi"
wait_ready "$WIN" 4815 2160 "192 dpi"
pass "start outer size at 192 dpi $SIZE"
before=$(looks "$WIN")
xdotool type --delay 30 "$ADDRESS"
wait_repaint "$WIN" "$before" 10 || fail "typing at 192 dpi changed nothing on screen"
shot 13-start-192dpi
stop_apps
stop_display

log "PASS in $(( SECONDS - T0 )) s"
exit 0
