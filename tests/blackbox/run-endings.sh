#!/bin/bash
# The ways a session ends, or refuses to, on the real program (Xvfb + openbox,
# synthetic input, the bundled local service), and what a screen reader reads
# from it over AT-SPI on the way:
#   1. the status line and the fields as read at start; each status heard as
#      it changes during a sign-in; the frame captions with their counts;
#   2. the service drops the connection once the lists are shown: the
#      Connection Closed box, then a new process with the address remembered
#      and the focus in the password field;
#   3. a close request from the window manager while the lists are analysed is
#      refused, and the analysis ends in the list panel.
# Usage: run-endings.sh APP SERVICE SHOT_DIR DISPATCH_PORT NS_PORT HTTPS_PORT
set -u

# Absolute, as the program names itself when it starts its next copy.
APP=$(realpath "$1")
SVC=$2
SHOTS=$3
DPORT=$4
NPORT=$5
HPORT=$6

HERE=$(cd "$(dirname "$0")" && pwd)
SRC_DIR=$(cd "$HERE/../.." && pwd)
READER=$HERE/read-atspi.py
# Debian's own interpreter: the AT-SPI bindings are installed for it only.
PY=/usr/bin/python3
BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher

ADDRESS=demo@brisvane.test
PW=brisvane
# Enough entries that the analysis runs for a while; 3 x N in all.
SYNTH_N=20000

TMP=$(mktemp -d /tmp/brisvane-end.XXXXXX)
HOMEDIR=$TMP/home
mkdir -p "$HOMEDIR/.config" "$HOMEDIR/run" "$SHOTS"
chmod 700 "$HOMEDIR/run"
rm -f "$SHOTS"/*.png "$SHOTS"/*.log "$SHOTS"/*.tsv
LOG=$SHOTS/app.log
CONF="$HOMEDIR/.config/Kelmar's Brisvane/Kelmar's Brisvane.conf"

export HOME=$HOMEDIR XDG_CONFIG_HOME=$HOMEDIR/.config XDG_RUNTIME_DIR=$HOMEDIR/run
unset QT_SCALE_FACTOR QT_QPA_PLATFORM QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

XVFB_PID= OPENBOX_PID= SVC_PID= DBUS_PID= ATSPI_PID= WATCH_PID=
SVC_RUN=0

log() { echo "[$(date +%T)] $*"; }
shot() { import -window root "$SHOTS/$1.png" 2>/dev/null; }
pass() { log "ok: $*"; }
fail() {
    log "FAIL: $*"
    [[ -n ${DISPLAY:-} ]] && shot "failure-$(date +%s)"
    [[ -f $LOG ]] && { echo "--- app log"; cat "$LOG"; }
    exit 1
}

for tool in Xvfb openbox xdotool xwininfo xprop xdpyinfo import wmctrl dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh --tests installs it)"
done
[[ -x $BUS_LAUNCHER ]] || fail "$BUS_LAUNCHER is missing (package at-spi2-core)"
"$PY" -c 'import pyatspi' 2>/dev/null || fail "$PY cannot import pyatspi (packages python3-pyatspi gir1.2-atspi-2.0)"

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
    for pid in $(pgrep -x -f "$APP"); do kill -CONT "$pid" 2>/dev/null; stop_pid "$pid"; done
}

cleanup() {
    stop_apps
    stop_service
    stop_pid "$WATCH_PID"
    stop_pid "$ATSPI_PID"
    stop_pid "$DBUS_PID"
    stop_pid "$OPENBOX_PID"
    stop_pid "$XVFB_PID"
    rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- waiting for conditions, never for a fixed time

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

# ---- the local service, with a control pipe on its stdin

start_service() { # extra options...
    local dir=$TMP/svc$(( ++SVC_RUN ))
    mkdir -p "$dir/record"
    REC=$dir/record
    mkfifo "$dir/stdin"
    "$SVC" --dispatch-port "$DPORT" --ns-port "$NPORT" --https-port "$HPORT" --record "$REC" "$@" \
        <"$dir/stdin" >"$dir/ready" 2>"$dir/service.log" &
    SVC_PID=$!
    # Holding the write end open keeps it alive; closing it stops the service.
    exec 8>"$dir/stdin"
    SVC_LOG=$dir/service.log
    wait_for 10 grep -q '^READY' "$dir/ready"
    grep -q "^READY dispatch=$DPORT ns=$NPORT https=$HPORT" "$dir/ready" ||
        fail "service not ready: $(cat "$dir/ready" "$dir/service.log")"
}

stop_service() {
    exec 8>&-
    stop_pid "$SVC_PID"
    SVC_PID=
}

control() { # command: to the service's stdin, then wait for its log line
    local line="^localservice: control: $1" before
    before=$(grep -c "$line" "$SVC_LOG")
    taken() { (( $(grep -c "$line" "$SVC_LOG") > before )); }
    echo "$1" >&8
    wait_for 10 taken || fail "the service did not take \"$1\""
    log "service: $(grep "$line" "$SVC_LOG" | tail -n1)"
}

# ---- display, window manager, accessibility bus

start_display() {
    local dfile=$TMP/display
    # -displayfd lets the server pick a free display number itself. Xvfb alone
    # reports 100 dpi while Qt assumes 96 there; name the DPI so both agree.
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -dpi 96 9>"$dfile" 2>"$TMP/xvfb.log" &
    XVFB_PID=$!
    wait_for 10 test -s "$dfile" || fail "Xvfb did not start: $(cat "$TMP/xvfb.log")"
    export DISPLAY=:$(head -n1 "$dfile")
    openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
    OPENBOX_PID=$!
    wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_for 10 wm_up || fail "openbox did not start"
    ROOT=$(( $(xwininfo -root | awk '/Window id:/{print $4}') ))
    DPI=$(xdpyinfo | awk '/resolution:/{split($2, a, "x"); print a[1]; exit}')
    log "display $DISPLAY, $DPI dpi"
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

# ---- windows

px() { echo $(( ($1 * DPI + 720) / 1440 )); }

frame_of() { # the window manager's frame around a client window: the child of the root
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

visible_windows() { # pid [title regex]: the program's mapped windows
    xdotool search --all --onlyvisible --pid "$1" --name "${2:-.}" 2>/dev/null
}

wait_window() { # title regex, seconds, pid
    first_window() { visible_windows "$2" "$1" | head -n1 | grep .; }
    wait_for "$2" first_window "$1" "$3"
}

# The window manager has put its frame around the window: focus and keys go
# where they are meant to from then on. (The start size is blackbox.ui's concern.)
framed() { local f; f=$(frame_of "$1") && [[ $f != "$1" ]] && viewable "$1"; }

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

focus_window() {
    # --sync waits without a bound of its own.
    timeout 5 xdotool windowactivate --sync "$1" 2>/dev/null || timeout 5 xdotool windowfocus --sync "$1"
}

new_process() { # pid of a copy of the program other than $1
    pgrep -x -f "$APP" | grep -vx "$1" | head -n1
}

# ---- what a screen reader reads

# The tree of the program's windows as read-atspi.py prints it:
# depth, role, name, states, text (tab-separated); also kept as SHOT_DIR/NAME.tsv.
read_tree() { # pid name
    "$PY" "$READER" tree "$1" 15 >"$SHOTS/$2.tsv" 2>"$TMP/reader.err" ||
        fail "AT-SPI tree of pid $1 unreadable: $(cat "$TMP/reader.err")"
    TREE=$SHOTS/$2.tsv
}

# Lines of the tree with that role and name; prints their states and texts.
objects() { # role name
    awk -F'\t' -v r="$1" -v n="$2" '$2 == r && $3 == n { print $4 "\t" $5 }' "$TREE"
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

no_status_name() {
    # The status line speaks its text; a fixed name would hide every change.
    local named
    named=$(awk -F'\t' '$3 == "Status" || $3 == "status"' "$TREE")
    [[ -z $named ]] || fail "an object named \"Status\": $named"
}

# The statuses of a sign-in with the demo account, in order: the download
# shows the floor of each percentage of its 26 entries.
expected_statuses() {
    printf ' %s\n' "Connecting..." "Connected. Protocol Established." "Sending Email Address..." \
        "Redirected to Notification Server." "Connected. Protocol Established." "Sending Email Address..." \
        "SSL Authentication Started" "Sending Password..." "Username and password verified"
    awk 'BEGIN { last = -1; for (n = 0; n <= 26; ++n) { p = int(n / 26 * 100); if (p != last) print " Receiving Lists: " p "%"; last = p } }'
    printf ' %s\n' "Login completed! Sorting Lists..."
}

T0=$SECONDS
start_display
start_a11y

# ==== 1. what a screen reader reads at start and during a sign-in
# Everything the service sends goes in single bytes, so that each status
# stays up long enough to be read back.
start_service --split 1

# Listening before the program starts: Qt asks at start which events are wanted.
"$PY" "$READER" watch >"$TMP/names" 2>"$TMP/watch.err" &
WATCH_PID=$!
wait_for 15 grep -q '^READY' "$TMP/names" || fail "AT-SPI listener did not start: $(cat "$TMP/watch.err")"

"$APP" >"$LOG" 2>&1 &
APP_PID=$!
WIN=$(wait_window "^Kelmar's Brisvane" 20 "$APP_PID") || fail "main window did not appear"
wait_for 10 framed "$WIN" || fail "the window manager did not frame the window"
focus_window "$WIN"

read_tree "$APP_PID" atspi-1-start
expect_object label ' Enter account information and click "Log In"' showing
expect_object text Email focused
expect_object "password text" Password
no_status_name
pass "at start: the status line reads its text, the fields read \"Email\" and \"Password\""

xdotool type --delay 20 "$ADDRESS"
xdotool key Tab
xdotool type --delay 20 "$PW"
xdotool key Return
size=$(wait_outer_size "$WIN" 7375 3040 90) || fail "list panel did not appear: outer size $size"
pass "signed in, list panel outer size $size"
shot end-01-lists

# Each status is a name change of the status line, read back as it was shown.
heard() { awk -F'\t' -v p="$APP_PID" '$1 == p && $2 == "label" && substr($3, 1, 1) == " " { print $3 }' "$TMP/names" | uniq; }
last_heard_is() { [[ $(heard | tail -n1) == "$1" ]]; }
wait_for 20 last_heard_is " Login completed! Sorting Lists..." ||
    fail "the status line's last change heard: \"$(heard | tail -n1)\""
if [[ $(heard) != "$(expected_statuses)" ]]; then
    fail "statuses heard differ from those shown:
$(diff <(expected_statuses) <(heard))"
fi
pass "heard every status as it changed ($(heard | wc -l) in order)"

read_tree "$APP_PID" atspi-2-lists
# The captions with their counts: stale entries / entries of the list as downloaded.
expect_object panel "Contact List (5/13)" showing
expect_object panel "Allow List (4/14)"
expect_object panel "Block List (3/7)"
expect_object label "$ADDRESS" showing
expect_object label " Login completed! Sorting Lists..."
expect_object text Email
expect_object "password text" Password
no_status_name
pass "captions read with their counts; the address label reads the address"
for caption in "Contact List (5/13)" "Allow List (4/14)" "Block List (3/7)"; do
    grep -qxF "$APP_PID	panel	$caption" "$TMP/names" || fail "no name change heard for the caption \"$caption\""
done
pass "each caption's change was heard"
stop_pid "$WATCH_PID"
WATCH_PID=

# ==== 2. the server closes the connection once the lists are shown
control close
BOX=$(wait_window '^Connection Closed' 15 "$APP_PID") || fail "no Connection Closed box"
title=$(xdotool getwindowname "$BOX")
[[ $title == "Connection Closed." ]] || fail "box title \"$title\""
read_tree "$APP_PID" atspi-3-closed
text=$(awk -F'\t' '$2 == "alert" { d = $1; on = 1; next } on && $1 <= d { on = 0 } on && $2 == "label" && $4 ~ /showing/ { print $3 }' "$TREE")
[[ $text == "The connection to the server has been interrupted and your session has been closed." ]] ||
    fail "box text \"$text\""
buttons=$(awk -F'\t' '$2 == "alert" { d = $1; on = 1; next } on && $1 <= d { on = 0 } on && $2 == "push button" { print $3 }' "$TREE")
[[ $buttons == "OK" ]] || fail "box buttons: $buttons"
# No icon: the box's picture is a label without a name, hidden when there is none.
icons=$(awk -F'\t' '$2 == "alert" { d = $1; on = 1; next } on && $1 <= d { on = 0 } on && $2 == "label" && $3 == "" && $4 ~ /showing/' "$TREE")
[[ -z $icons ]] || fail "the box shows an icon: $icons"
shot end-02-connection-closed
pass "\"$title\" box: the text, one OK button, no icon"

xdotool key Return
wait_for 10 eval '! kill -0 "$APP_PID" 2>/dev/null' || fail "first process did not end after the box"
wait "$APP_PID" 2>/dev/null
wait_for 10 eval '[[ -n $(new_process "$APP_PID") ]]' || fail "no new process after the box"
NEW_PID=$(new_process "$APP_PID")
pass "restarted: pid $APP_PID -> $NEW_PID"
WIN=$(wait_window "^Kelmar's Brisvane" 20 "$NEW_PID") || fail "restarted window did not appear"
wait_for 10 framed "$WIN" || fail "the window manager did not frame the restarted window"
grep -qxF "LastEmail=$ADDRESS" "$CONF" || fail "settings file lacks the address: $(cat "$CONF" 2>&1)"
read_tree "$NEW_PID" atspi-4-restarted
[[ $(objects text Email | cut -f2) == "$ADDRESS" ]] || fail "the Email field holds \"$(objects text Email | cut -f2)\""
expect_object "password text" Password focused
expect_object label ' Enter account information and click "Log In"' showing
no_status_name
shot end-03-restarted
pass "new process: the address filled in, the focus in the password field"

# ==== 3. a close request while the lists are analysed
# The same address now has many stale entries on every list.
stop_service
start_service --accounts "$SRC_DIR/localservice/accounts/test.txt" --synthetic "$ADDRESS:$PW:$SYNTH_N"
APP_PID=$NEW_PID
focus_window "$WIN"
# Only the password: the focus must be in its field.
xdotool type --delay 20 "$PW"
xdotool key Return

# The progress dialog: the program's second window.
progress_up() { [[ -n $(visible_windows "$APP_PID" | grep -vx "$WIN" | head -n1) ]]; }
wait_for 60 progress_up || fail "no progress dialog: $(tail -n3 "$SVC_LOG")"
# Stopped, the program holds the analysis where it is; the close request waits
# in its queue and is handled by the analysis's own event processing.
kill -STOP "$APP_PID"
progress_up || { kill -CONT "$APP_PID"; fail "the analysis ended before the close request could be sent"; }
PROG=$(visible_windows "$APP_PID" | grep -vx "$WIN" | head -n1)
grep -aq "TWN I $ADDRESS " "$REC/ns-1.bin" || fail "signed in with another address"
# A real request through the window manager (_NET_CLOSE_WINDOW, then WM_DELETE_WINDOW).
wmctrl -i -c "$WIN" || fail "wmctrl could not ask to close the window"
kill -CONT "$APP_PID"
pass "closing asked for while the progress dialog is up"
# Alt+F4 on the main window as well, if the analysis still runs.
if focus_window "$WIN" && [[ $(xdotool getactivewindow 2>/dev/null) == "$WIN" ]] && progress_up; then
    xdotool key alt+F4
    pass "alt+F4 on the main window while the progress dialog is up"
fi
progress_up && shot end-04-analysis
# The main window stays on screen all along, and the analysis comes to its end.
analysis_over() {
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended during the analysis"
    viewable "$WIN" || fail "the main window went away during the analysis"
    ! progress_up
}
wait_for 120 analysis_over || fail "the analysis did not end"
size=$(wait_outer_size "$WIN" 7375 3040 10) || fail "no list panel after the analysis: $size"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
[[ $(new_process "$APP_PID") == "" ]] || fail "another copy of the program started"
shot end-05-analysed
read_tree "$APP_PID" atspi-5-analysed
expect_object panel "Contact List ($SYNTH_N/$SYNTH_N)" showing
no_status_name
pass "the window stayed; the analysis ended in the list panel (\"Contact List ($SYNTH_N/$SYNTH_N)\")"

# Once the window takes input again, the same request closes it.
wmctrl -i -c "$WIN"
wait_for 10 eval '! kill -0 "$APP_PID" 2>/dev/null' || fail "process still running after the close request"
pass "the close request ends the program once the analysis is over"

log "PASS in $(( SECONDS - T0 )) s"
exit 0
