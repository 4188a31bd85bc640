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

# ---- a process of the user, not root

# Runs a command with no capabilities, as a desktop session runs a program:
# the run itself is root in its namespaces.
AS_USER=(setpriv --inh-caps=-all --bounding-set=-all --)
as_user() { "${AS_USER[@]}" "$@"; }

# Whether another process of the same user, with no capabilities either, can
# read the memory of process PID (its environment, here): the kernel lets it
# only for a dumpable process, the flag it also asks before writing a core.
memory_readable() { # pid
    as_user cat "/proc/$1/environ" >/dev/null 2>&1
}

# The memory of process PID is its own. Once per run, a dumpable process
# started the same way is read first: the check can see what it looks for.
expect_memory_private() { # pid what
    local control readable
    if [[ -z ${READER_SEES:-} ]]; then
        "${AS_USER[@]}" sleep 60 &
        control=$!
        wait_for 5 memory_readable "$control"
        readable=$?
        (( readable == 0 )) || READER_SEES=$(as_user cat "/proc/$control/environ" 2>&1 >/dev/null)
        kill "$control"
        wait "$control" 2>/dev/null
        (( readable == 0 )) || fail "a process of the same user cannot read a dumpable process's memory here: $READER_SEES"
        READER_SEES=1
    fi
    memory_readable "$1" && fail "$2: another process of the same user reads its memory: it is dumpable"
    pass "$2: no other process of the same user reads its memory"
}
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

# Names of the children of the showing object of that role and name (with a
# state, only the children that have it).
children() { # role name [state]
    awk -F'\t' -v r="$1" -v n="$2" -v s="${3:-}" '
        on && $1 <= d { exit }
        on && $1 == d + 1 && (s == "" || $4 ~ "(^|,)" s "(,|$)") { print $3 }
        !on && $2 == r && $3 == n && $4 ~ /(^|,)showing(,|$)/ { on = 1; d = $1 }' "$TREE"
}

# The texts of a message box's labels, and its buttons, as a reader reads them
# (line breaks inside a text as \r and \n).
box_texts() { # title
    awk -F'\t' -v t="$1" '$1 == 1 { on = ($2 == "alert" && $3 == t); next } on && $2 == "label" && $3 != "" { print $3 }' "$TREE"
}
box_buttons() { # title
    awk -F'\t' -v t="$1" '$1 == 1 { on = ($2 == "alert" && $3 == t); next } on && $2 == "push button" { print $3 }' "$TREE" | paste -sd' '
}

# ---- input where a screen reader says things are

# Where the client area of the window of that title starts on the X display,
# given where the toolkit says the window is. On X11 the toolkit knows; a
# script whose toolkit cannot know (a Wayland client) defines its own.
client_origin() { echo "$2 $3"; } # title x y

# Where the middle of the object of that role and name is on screen, in the
# window of that title: sets CX and CY. Its offset within the window comes
# from AT-SPI, the window's place from client_origin.
object_centre() { # window-title role name
    local at origin wx wy ox oy ow oh cx cy
    read_tree "$APP_PID" click extents
    # On screen: showing, and so is everything it is in (Qt calls the entries
    # of a hidden list box showing).
    at=$(awk -F'\t' -v t="$1" -v r="$2" -v n="$3" '
        { shown[$1] = $4 ~ /(^|,)showing(,|$)/ && ($1 == 0 || shown[$1 - 1]) }
        $1 == 1 { win = ($3 == t) ? $6 : ""; next }
        win != "" && $2 == r && $3 == n && shown[$1] { print win "," $6; exit }' "$TREE")
    [[ -n $at ]] || fail "no showing $2 \"$3\" in the window \"$1\""
    IFS=, read -r wx wy _ _ ox oy ow oh <<<"$at"
    origin=$(client_origin "$1" "$wx" "$wy") || fail "no client area on screen for \"$1\""
    read -r cx cy <<<"$origin"
    CX=$(( cx + ox - wx + ow / 2 ))
    CY=$(( cy + oy - wy + oh / 2 ))
}

# Clicks the middle of the object of that role and name on screen in the window
# of that title, optionally with a key held (ctrl).
click_object() { # window-title role name [key]
    object_centre "$1" "$2" "$3"
    xdotool mousemove "$CX" "$CY" ${4:+keydown "$4"} click 1 ${4:+keyup "$4"}
}

# ---- the list boxes' keys (Ctrl+A, Ctrl+C, Delete) on the list panel

# The clipboard's text, a final line break included, then "."; the script sets
# CLIP_READ, the command that prints it (xclip on X11, wl-paste on Wayland).
clipboard() { "${CLIP_READ[@]}" 2>/dev/null && echo .; }

# What tells the lists apart: LIST_WHAT (as "Done" names it), LIST_BOX (the
# box's accessible name), LIST_CAPTION (its frame's caption, counts aside).
list_names() { # FL AL BL
    case $1 in
    FL) LIST_WHAT="contact list" ;;
    AL) LIST_WHAT="allow list" ;;
    BL) LIST_WHAT="block list" ;;
    esac
    LIST_BOX="Stale ${LIST_WHAT// /-} entries"
    LIST_CAPTION="${LIST_WHAT^} List"
    LIST_CAPTION=${LIST_CAPTION/ list List/ List}
}

# The caption of the showing frame of that list, as "stale/total".
caption_counts() { # caption
    awk -F'\t' -v c="$1 (" '$2 == "panel" && index($3, c) == 1 && $4 ~ /(^|,)showing(,|$)/ {
        print substr($3, length(c) + 1, length($3) - length(c) - 1); exit }' "$TREE"
}

# Shows that list (a click on its option), clicks its first entry, presses
# Ctrl+A: every entry is chosen; Ctrl+C: the clipboard holds every address,
# one per line, in the box's order.
keys_copy_all() { # window-title FL|AL|BL shot
    local title=$1 shot=$3 entries first want
    list_names "$2"
    click_object "$title" "radio button" "$LIST_CAPTION"
    wait_object "$APP_PID" "$shot-shown" 10 list "$LIST_BOX" showing
    entries=$(children list "$LIST_BOX")
    [[ -n $entries ]] || fail "the $LIST_WHAT box is empty"
    first=$(head -n1 <<<"$entries")
    click_object "$title" "list item" "$first"
    only_first() { read_tree "$APP_PID" "$shot-clicked" && [[ $(children list "$LIST_BOX" selected) == "$first" ]]; }
    wait_for 5 only_first || fail "a click on \"$first\" chose: $(children list "$LIST_BOX" selected | paste -sd' ')"
    xdotool key ctrl+a
    all_chosen() { read_tree "$APP_PID" "$shot-all" && [[ $(children list "$LIST_BOX" selected) == "$entries" ]]; }
    wait_for 5 all_chosen || fail "Ctrl+A in the $LIST_WHAT box chose: $(children list "$LIST_BOX" selected | paste -sd' ')"
    pass "Ctrl+A chose all $(wc -l <<<"$entries") entries of the $LIST_WHAT box"
    shot "$shot"
    xdotool key ctrl+c
    # One line each: every address followed by a line break, the last one's optional.
    want=$entries$'\n'.
    copied() { local got; got=$(clipboard); [[ $got == "$want" || $got == "${want%$'\n.'}." ]]; }
    if ! wait_for 5 copied; then
        want=$(clipboard)
        fail "after Ctrl+C the clipboard holds $(printf %q "${want%.}")"
    fi
    pass "Ctrl+C put the $LIST_WHAT box's addresses on the clipboard, one a line, in its order: $(paste -sd' ' <<<"$entries")"
}

# Chooses entries of the box (shown, or about to be), a click on the first
# named and a Ctrl+click on each other, and presses Delete: the service
# receives one REM each, in the box's order whatever the order of the clicks;
# "Done" counts them; the box holds the rest and its caption counts them.
# With REM_DELAY set (the service answers removals that late), Delete is
# pressed again while the answers are owed and the window takes no input: it
# must send nothing. "Done" is answered with Return; what follows is the caller's.
keys_delete() { # window-title FL|AL|BL shot entries...
    local title=$1 code=$2 shot=$3 entries want rest before lines got counts total
    shift 3
    list_names "$code"
    wait_object "$APP_PID" "$shot-before" 10 list "$LIST_BOX" showing
    entries=$(children list "$LIST_BOX")
    counts=$(caption_counts "$LIST_CAPTION")
    total=${counts#*/}
    click_object "$title" "list item" "$1"
    local entry
    for entry in "${@:2}"; do click_object "$title" "list item" "$entry" ctrl; done
    # Those chosen, in the box's order, and those left.
    want=$(grep -Fxf <(printf '%s\n' "$@") <<<"$entries")
    rest=$(grep -vFxf <(printf '%s\n' "$@") <<<"$entries")
    chosen_now() { read_tree "$APP_PID" "$shot-chosen" && [[ $(children list "$LIST_BOX" selected) == "$want" ]]; }
    wait_for 5 chosen_now || fail "the clicks chose: $(children list "$LIST_BOX" selected | paste -sd' ')"
    shot "$shot-chosen"
    before=$(received_rems | wc -l)
    lines=$(cat "$REC/rem.log" 2>/dev/null | wc -l)
    xdotool key Delete
    sent_all() { (( $(received_rems | wc -l) >= before + $# )); }
    wait_for 10 sent_all "$@" ||
        fail "Delete sent $(received_rems | tail -n +$(( before + 1 )) | wc -l) REM(s) for $# entries chosen: $(received_rems | tail -n +$(( before + 1 )) | paste -sd';')"
    if [[ -n ${REM_DELAY:-} ]]; then
        xdotool key Delete
        # Only a press that came before the first answer proves anything.
        tail -n +$(( lines + 1 )) "$REC/rem.log" | grep -q ' answered ' &&
            fail "the answers came before the second Delete (REM_DELAY $REM_DELAY ms is too short here)"
        pass "Delete pressed again while the answers are owed"
    fi
    wait_object "$APP_PID" "$shot-done" 15 alert Done active
    # A tree is read one object at a time: the one that found the box may have
    # read the frame before the answers came. Everything in a second one comes
    # after the box is up.
    read_tree "$APP_PID" "$shot-done"
    got=$(received_rems | tail -n +$(( before + 1 )))
    [[ $got == "$(sed "s/^/$code /" <<<"$want")" ]] ||
        fail "REMs received after Delete: $(paste -sd';' <<<"$got"), wanted the box's order: $(paste -sd' ' <<<"$want")"
    pass "Delete sent one REM $code each, in the box's order: $(paste -sd' ' <<<"$want")"
    # A reader gets the box's line breaks without their carriage returns.
    got=$(box_texts Done)
    [[ ${got//'\r'/} == "The selected items have been deleted from the $LIST_WHAT."'\n\n'"$# users have been removed." ]] ||
        fail "\"Done\" box reads: $got"
    [[ $(box_buttons Done) == OK ]] || fail "\"Done\" box buttons: $(box_buttons Done)"
    # The box has lost the entries before "Done" is shown.
    [[ $(children list "$LIST_BOX") == "$rest" ]] ||
        fail "the $LIST_WHAT box reads: $(children list "$LIST_BOX" | paste -sd' '), wanted $(paste -sd' ' <<<"$rest")"
    [[ $(caption_counts "$LIST_CAPTION") == "$(grep -c . <<<"$rest")/$total" ]] ||
        fail "the caption reads \"$LIST_CAPTION ($(caption_counts "$LIST_CAPTION"))\" over $(grep -c . <<<"$rest") entries"
    pass "\"Done\" reads the removal of $#; the box holds $(paste -sd' ' <<<"$rest") under \"$LIST_CAPTION ($(caption_counts "$LIST_CAPTION"))\""
    shot "$shot-done"
    xdotool key Return
    done_gone() { read_tree "$APP_PID" "$shot-after" && ! has_object alert Done; }
    wait_for 10 done_gone || fail "the \"Done\" box did not close"
    (( $(received_rems | wc -l) == before + $# )) ||
        fail "more REMs than entries chosen: $(received_rems | tail -n +$(( before + 1 )) | paste -sd';')"
}

# The REMs the service received, as "LIST ADDRESS", in order.
received_rems() { awk '$2 == "received" { print $5, $6 }' "$REC/rem.log" 2>/dev/null; }

# The entries of the showing list box of that name that lie wholly within it
# on screen, in the box's order (the tree read with extents).
on_screen() { # box name
    awk -F'\t' -v n="$1" '
        on && $1 <= d { exit }
        on && $1 == d + 1 { split($6, e, ","); if (e[2] >= b[2] && e[2] + e[4] <= b[2] + b[4]) print $3 }
        !on && $2 == "list" && $3 == n && $4 ~ /(^|,)showing(,|$)/ { on = 1; d = $1; split($6, b, ",") }' "$TREE"
}

# A box too long to show at once: the mouse wheel scrolls it down; a click on
# its third entry on screen and Ctrl+clicks on the fourth and sixth choose them
# (the focus on the last one clicked); Delete removes them. Once "Done" is
# answered the box still shows the entry it showed first, not the top of the
# list; the focus is on the entry after the last one removed, nothing is
# chosen, and the box still takes the keys.
keys_delete_keeps_place() { # window-title FL|AL|BL shot wheel-clicks
    local title=$1 code=$2 shot=$3 shown top chosen heir before got entries
    list_names "$code"
    click_object "$title" "radio button" "$LIST_CAPTION"
    wait_object "$APP_PID" "$shot-shown" 10 list "$LIST_BOX" showing
    entries=$(children list "$LIST_BOX")
    object_centre "$title" list "$LIST_BOX"
    xdotool mousemove "$CX" "$CY" click --repeat "$4" --delay 20 5
    scrolled() {
        read_tree "$APP_PID" "$shot-scrolled" extents
        shown=$(on_screen "$LIST_BOX")
        [[ -n $shown && $(head -n1 <<<"$shown") != "$(head -n1 <<<"$entries")" ]]
    }
    wait_for 10 scrolled || fail "the wheel did not scroll the $LIST_WHAT box: it shows $(head -n1 <<<"$shown") first"
    (( $(wc -l <<<"$shown") >= 7 )) || fail "the $LIST_WHAT box shows $(wc -l <<<"$shown") entries; 7 needed"
    top=$(sed -n 1p <<<"$shown")
    chosen=$(sed -n '3p;4p;6p' <<<"$shown")
    heir=$(sed -n 7p <<<"$shown")
    pass "the wheel scrolled the $LIST_WHAT box to \"$top\" (entry $(grep -nFx "$top" <<<"$entries" | cut -d: -f1) of $(wc -l <<<"$entries"))"
    click_object "$title" "list item" "$(sed -n 1p <<<"$chosen")"
    click_object "$title" "list item" "$(sed -n 2p <<<"$chosen")" ctrl
    click_object "$title" "list item" "$(sed -n 3p <<<"$chosen")" ctrl
    chosen_now() { read_tree "$APP_PID" "$shot-chosen" && [[ $(children list "$LIST_BOX" selected) == "$chosen" ]]; }
    wait_for 5 chosen_now || fail "the clicks chose: $(children list "$LIST_BOX" selected | paste -sd' ')"
    shot "$shot-chosen"
    before=$(received_rems | wc -l)
    xdotool key Delete
    wait_object "$APP_PID" "$shot-done" 15 alert Done active
    got=$(received_rems | tail -n +$(( before + 1 )))
    [[ $got == "$(sed "s/^/$code /" <<<"$chosen")" ]] ||
        fail "REMs received after Delete: $(paste -sd';' <<<"$got"), wanted $(paste -sd' ' <<<"$chosen")"
    xdotool key Return
    done_gone() { read_tree "$APP_PID" "$shot-after" extents && ! has_object alert Done; }
    wait_for 10 done_gone || fail "the \"Done\" box did not close"
    shown=$(on_screen "$LIST_BOX")
    shot "$shot-after"
    [[ $(head -n1 <<<"$shown") == "$top" ]] ||
        fail "after Delete the $LIST_WHAT box shows \"$(head -n1 <<<"$shown")\" first, wanted \"$top\""
    grep -qFxf <(printf '%s\n' "$chosen") <<<"$(children list "$LIST_BOX")" &&
        fail "the $LIST_WHAT box still holds a removed entry"
    [[ $(children list "$LIST_BOX" focused) == "$heir" ]] ||
        fail "the focus is on \"$(children list "$LIST_BOX" focused | paste -sd' ')\", wanted \"$heir\""
    [[ -z $(children list "$LIST_BOX" selected) ]] ||
        fail "still chosen after Delete: $(children list "$LIST_BOX" selected | paste -sd' ')"
    pass "after Delete the $LIST_WHAT box still shows \"$top\" first, the focus on \"$heir\""
    # The keys go on from there: Down moves the focus to the next entry.
    xdotool key Down
    moved() { read_tree "$APP_PID" "$shot-down" && [[ $(children list "$LIST_BOX" focused) == "$(grep -A1 -Fx "$heir" <<<"$shown" | sed -n 2p)" ]]; }
    wait_for 5 moved || fail "after Down the focus is on \"$(children list "$LIST_BOX" focused | paste -sd' ')\""
    pass "Down then moves the focus on to \"$(children list "$LIST_BOX" focused)\""
}
