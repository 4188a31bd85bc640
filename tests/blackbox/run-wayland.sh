#!/bin/bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# The real program as a native Wayland client: weston (its X11 backend, as the
# only window of this run's own Xvfb display) with Qt's Wayland platform, the
# bundled local service, synthetic input through weston's X11 window, and what
# a screen reader reads over AT-SPI on a private bus:
#   1. the window comes up at its outer size in twips, title bar and border
#      drawn by Qt itself; it is dragged by its title bar to a known place;
#   2. keyboard sign-in with the demo account, then the list panel at its
#      outer size, the captions with their counts;
#   3. the allow list is cleaned: the option and the button are clicked where
#      a screen reader says they are, the question is answered Yes and "Done"
#      with Return; the service received and answered one REM per stale entry,
#      and a screen reader reads "Allow List (0/14)" over an empty box;
#   4. the list boxes' keys on the block list: Ctrl+A, Ctrl+C (the Wayland
#      clipboard, read with wl-paste), and Delete on a click and a Ctrl+click:
#      the service's REMs, "Done", the box and its caption;
#   5. the decorations: a close box is drawn (whether minimise and maximise
#      boxes are is noted: Qt 6.4 draws them whatever the window's flags say);
#      every window of the program has a fixed size, the one thing xdg-shell
#      lets a client say against maximising (it has no word for the boxes
#      themselves); the close box ends the program.
# Usage: run-wayland.sh APP SERVICE SHOT_DIR DISPATCH_PORT NS_PORT HTTPS_PORT
# (namespaces, display, service, AT-SPI and waits: common.sh)
set -u
source "$(dirname "$0")/common.sh"
compgen -G '/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so' >/dev/null ||
    { echo "FAIL: Qt's Wayland platform plugin is missing (package qt6-wayland)" >&2; exit 1; }
need_a11y
bb_start weston weston-debug convert dbus-daemon dbus-send timeout wl-paste -- "$@"

ADDRESS=demo@brisvane.test
PW=brisvane
TITLE="Kelmar's Brisvane"
WL_SOCKET=brisvane-wayland
# Where the main window is dragged to: the desktop shell places new windows at
# random, and one placed near the right edge grows past it at the list panel.
PLACE_X=40 PLACE_Y=40

WESTON_PID=
cleanup_extra() { stop_pid "$WESTON_PID"; }

# ---- the compositor

start_weston() {
    # No panel (its clock would change the picture), no animations, a plain
    # background; --idle-time=0: no fade to black on a slow machine.
    cat >"$TMP/weston.ini" <<'EOF'
[shell]
panel-position=none
background-color=0xff204060
startup-animation=none
animation=none
close-animation=none
EOF
    # --debug lets weston-debug read the scene graph (where each window is);
    # the proto scope logs every request of every client into weston.log.
    weston --backend=x11-backend.so --use-pixman --width=1280 --height=1024 --idle-time=0 \
        --socket="$WL_SOCKET" --config="$TMP/weston.ini" --debug \
        --log="$SHOTS/weston.log" --logger-scopes=log,proto >"$TMP/weston.out" 2>&1 &
    WESTON_PID=$!
    export WAYLAND_DISPLAY=$WL_SOCKET
    shell_up() { weston-debug scene-graph 2>/dev/null | grep -q 'background for output'; }
    wait_for 15 shell_up || fail "weston did not start: $(cat "$TMP/weston.out"; grep -v '\[proto\]' "$SHOTS/weston.log")"
    log "weston on $WAYLAND_DISPLAY"
}

# The program's windows as the compositor shows them, one a line: the whole
# window (title bar and border included) x1 y1 x2 y2, then its opaque part,
# the client area, x1 y1 x2 y2 ("-" when none), a tab and the title. Weston's
# X11 window is the only one on the display, at 0,0: these are X coordinates.
wl_windows() {
    weston-debug scene-graph 2>/dev/null | awk -v pid="$APP_PID" -v q="'" '
        function flush() { if (title != "") print pos " " (opaque == "" ? "- - - -" : opaque) "\t" title; title = "" }
        function corners(line) { gsub(/->/, " ", line); gsub(/[^0-9 -]/, " ", line); $0 = line; return $1 " " $2 " " $3 " " $4 }
        /^[ \t]*View / || /^Layer / { flush() }
        /^[ \t]*View / && index($0, "role xdg_toplevel, PID " pid ",") {
            title = $0
            sub(".*top-level window " q, "", title)
            sub(q " of [^" q "]*$", "", title)
            pos = ""; opaque = ""
        }
        title != "" && /^[ \t]*position: / { pos = corners($0) }
        title != "" && /^[ \t]*\[opaque: / { opaque = corners($0) }
        END { flush() }'
}

# Sets WX1 WY1 WX2 WY2 (whole window) and CX1 CY1 (the client area's top left)
# from the first window whose title starts with TITLE; false when there is none.
wl_window() { # title
    local line
    line=$(wl_windows | awk -F'\t' -v t="$1" 'index($2, t) == 1 { print $1; exit }')
    [[ -n $line ]] && read -r WX1 WY1 WX2 WY2 CX1 CY1 _ <<<"$line"
}

wl_outer_is() { # title twipsW twipsH
    wl_window "$1" && near $(( WX2 - WX1 )) "$(px "$2")" && near $(( WY2 - WY1 )) "$(px "$3")"
}

wait_outer() { # title twipsW twipsH seconds what
    wait_for "$4" wl_outer_is "$1" "$2" "$3" ||
        fail "$5: outer size $(( ${WX2:-0} - ${WX1:-0} ))x$(( ${WY2:-0} - ${WY1:-0} )), wanted $(px "$2")x$(px "$3")"
    pass "$5: outer size $(( WX2 - WX1 ))x$(( WY2 - WY1 )) ($2x$3 twips at $DPI dpi)"
}

# ---- input where a screen reader says things are (click_object: common.sh)

# A Wayland client does not know where its windows are: the client area's
# place on the X display comes from the compositor.
client_origin() { # title
    wl_window "$1" && [[ $CX1 != - ]] && echo "$CX1 $CY1"
}

# A message box is up, has the keyboard and reads as expected; Return answers
# it with its default button, the first one named.
answer_box() { # title text-part buttons shot
    wait_for 15 wl_window "$1" || fail "no \"$1\" box"
    wait_object "$APP_PID" "box-$4" 10 alert "$1" active
    box_texts "$1" | grep -qF "$2" || fail "\"$1\" box reads: $(box_texts "$1")"
    [[ $(box_buttons "$1") == "$3" ]] || fail "\"$1\" box buttons: $(box_buttons "$1")"
    has_object "push button" "${3%% *}" is-default || fail "\"$1\" box: \"${3%% *}\" is not the default button"
    shot "$4"
    xdotool key Return
    box_gone() { ! wl_window "$1"; }
    wait_for 10 box_gone "$1" || fail "\"$1\" box did not close"
    pass "\"$1\" box read \"$2\" with $3 and was answered with Return"
}

# ---- the decorations Qt draws (Qt 6.4's "bradient"): a 30 px title bar with
# 18 px boxes 6 px from its top, close 8 px from the right edge, then
# maximise and minimise each 5 px further left.
BOX_STEP=23
box_x() { echo $(( WX2 - 8 - 18 - $1 * BOX_STEP )); } # 0 close, 1 maximise, 2 minimise

drawn() { # picture box-number: something is drawn in that box (light and dark pixels)
    local spread
    spread=$(convert "$1" -crop "18x18+$(box_x "$2")+$(( WY1 + 6 ))" +repage -colorspace Gray \
        -format '%[fx:maxima-minima]' info:)
    awk -v s="$spread" 'BEGIN { exit !(s > 0.3) }'
}

# The program's requests to the compositor (weston.log), per toplevel the
# program titled: title, parent ("-" for none), last minimum and maximum size,
# and "unbounded" when a maximum of 0, 0 (none) was asked for.
toplevel_sizes() {
    awk '
        function done(k) {
            if (k in title) print title[k] "\t" (k in parent ? parent[k] : "-") "\t" min[k] "\t" max[k] "\t" (k in free ? "unbounded" : "")
            delete title[k]; delete parent[k]; delete min[k]; delete max[k]; delete free[k]
        }
        / rq xdg_toplevel@[0-9]+\.[a-z_]+\(/ {
            line = $0
            sub(/.* client /, "", line)
            client = line; sub(/ .*/, "", client)
            sub(/^[^ ]+ rq xdg_toplevel@/, "", line)
            id = line; sub(/\..*/, "", id)
            req = line; sub(/^[0-9]+\./, "", req); sub(/\(.*/, "", req)
            args = line; sub(/^[^(]*\(/, "", args); sub(/\)$/, "", args)
            k = client "@" id
            if (req == "destroy") done(k)
            else if (req == "set_title") title[k] = args
            else if (req == "set_parent") { if (args != "nil") parent[k] = args }
            else if (req == "set_min_size") min[k] = args
            else if (req == "set_max_size") { max[k] = args; if (args == "0, 0") free[k] = 1 }
        }
        END { for (k in title) done(k) }' "$SHOTS/weston.log"
}

# Xvfb alone reports 100 dpi while Qt assumes 96 there; name the DPI so both agree.
start_xvfb "-dpi 96"
start_a11y
start_weston
start_service
# Weston offers no clipboard-manager protocol: wl-paste maps a surface of its
# own for a moment to be given the selection. Each check clicks the box again
# before its next key.
CLIP_READ=(wl-paste --no-newline)

# ==== 1. start
# Nothing else chooses for it: Qt's own decorations, Debian's xdg-shell.
unset QT_WAYLAND_DECORATION QT_WAYLAND_DISABLE_WINDOWDECORATION QT_WAYLAND_SHELL_INTEGRATION
QT_QPA_PLATFORM=wayland "$APP" >"$LOG" 2>&1 &
APP_PID=$!
wait_for 20 wl_window "$TITLE" || fail "main window did not appear on the compositor"
wait_outer "$TITLE" 4815 2160 10 start
# Dragged by a point of the title bar: between the window's top and its client
# area, a little into the left side, away from the border and the boxes.
sx=$(( CX1 + 40 )) sy=$(( (WY1 + CY1) / 2 ))
tx=$(( sx + PLACE_X - WX1 )) ty=$(( sy + PLACE_Y - WY1 ))
xdotool mousemove "$sx" "$sy" mousedown 1
# The compositor moves the window only once Qt has asked it to, on the press.
asked_move() { grep -q 'rq xdg_toplevel@[0-9]*\.move(' "$SHOTS/weston.log"; }
wait_for 5 asked_move || { xdotool mouseup 1; fail "a press on the title bar did not ask to move the window"; }
xdotool mousemove $(( sx + 5 )) $(( sy + 5 )) mousemove "$tx" "$ty"
placed() { wl_window "$TITLE" && (( WX1 == PLACE_X && WY1 == PLACE_Y )); }
wait_for 5 placed
xdotool mouseup 1
placed || fail "the window did not follow its title bar: at $WX1,$WY1, wanted $PLACE_X,$PLACE_Y"
pass "dragged by its title bar to $WX1,$WY1"
read_tree "$APP_PID" atspi-1-start
expect_object dialog "$TITLE" active
expect_object text Email focused
has_object dialog "$TITLE" resizable && fail "the main window reads as resizable"
pass "a reader finds the window active, not resizable, the focus in the Email field"
shot wl-01-start

# ==== 2. sign in with the keyboard
xdotool type --delay 20 "$ADDRESS"
xdotool key Tab
xdotool type --delay 20 "$PW"
xdotool key Return
wait_outer "$TITLE" 7375 3040 30 "list panel"
(( WX1 == PLACE_X && WY1 == PLACE_Y )) || fail "the window moved to $WX1,$WY1 when it grew"
wait_object "$APP_PID" atspi-2-lists 10 panel "Contact List (5/13)" showing
expect_object panel "Allow List (4/14)"
expect_object panel "Block List (3/7)"
pass "captions read with their counts"
shot wl-02-lists

# ==== 3. clean the allow list
click_object "$TITLE" "radio button" "Allow List"
wait_object "$APP_PID" atspi-3-allow 10 panel "Allow List (4/14)" showing
stale=$(children list "Stale allow-list entries" | paste -sd' ')
[[ $stale == "judy.k@example.com peggy@example.net rupert@example.org trent@example.com" ]] ||
    fail "the allow list box reads: ${stale:-nothing}"
pass "the option click shows the allow list: $stale"
shot wl-03-allow-list
click_object "$TITLE" "push button" "Clean allow list"
answer_box "Clean List?" "Are you sure you want to delete them from your allow list?" "Yes No" wl-04-question
answer_box "Done" "4 users have been removed." "OK" wl-05-done
# What the service was asked, and what it answered (all of it before "Done").
received=$(awk '$2 == "received" { print $3, $5, $6 }' "$REC/rem.log" | paste -sd' ')
[[ $received == "REM AL judy.k@example.com REM AL peggy@example.net REM AL rupert@example.org REM AL trent@example.com" ]] ||
    fail "REMs received: ${received:-none}"
answered=$(awk '$2 == "answered" && $3 == "REM" && $5 == "AL"' "$REC/rem.log" | wc -l)
(( answered == 4 && $(wc -l <"$REC/rem.log") == 8 )) || fail "rem.log: $(cat "$REC/rem.log")"
pass "the service received 4 REM AL lines and answered each"
wait_object "$APP_PID" atspi-4-cleaned 10 panel "Allow List (0/14)" showing
[[ -z $(children list "Stale allow-list entries") ]] ||
    fail "the allow list box still reads: $(children list "Stale allow-list entries" | paste -sd' ')"
main_active() { read_tree "$APP_PID" atspi-5-back && has_object dialog "$TITLE" active; }
wait_for 10 main_active || fail "the main window did not get the keyboard back"
pass "a reader reads \"Allow List (0/14)\" over an empty box"
shot wl-06-cleaned

# ==== 4. the list boxes' keys on the block list (keys_copy_all, keys_delete: common.sh)
keys_copy_all "$TITLE" BL wl-07-block-all
keys_delete "$TITLE" BL wl-08-block yolanda@EXAMPLE.NET Mallory@Example.com

# ==== 5. the decorations
wl_window "$TITLE" || fail "the main window left the compositor"
drawn "$SHOTS/wl-06-cleaned.png" 0 || fail "no close box in the title bar"
boxes=()
drawn "$SHOTS/wl-06-cleaned.png" 1 && boxes+=(maximise)
drawn "$SHOTS/wl-06-cleaned.png" 2 && boxes+=(minimise)
convert "$SHOTS/wl-06-cleaned.png" -crop "$(( WX2 - WX1 ))x$(( WY2 - WY1 ))+$WX1+$WY1" +repage "$SHOTS/wl-window.png"
if ((${#boxes[@]})); then
    # Qt 6.4 draws them whatever the window's flags say; xdg-shell has no
    # request for them. Not clicked: on weston, the maximise box of a window of
    # fixed size ends the program with a protocol error (Qt commits the fixed
    # size where weston wants the maximised one).
    shown=${boxes[*]}
    log "note: Qt's title bar shows ${shown// / and } boxes whatever the window's flags say (wl-window.png)"
else
    pass "the title bar shows a close box only"
fi

# Every window of the program asks for a fixed size: the main window, the
# progress dialog of the analysis (its child); message boxes are Qt's own.
sizes=$(toplevel_sizes | awk -F'\t' -v t="\"$TITLE\"" '$1 == t')
printf '%s\n' "$sizes" >"$SHOTS/toplevel-sizes.tsv"
[[ -n $(awk -F'\t' '$2 == "-"' <<<"$sizes") ]] || fail "no main window among the program's requests: $(toplevel_sizes)"
[[ -n $(awk -F'\t' '$2 != "-"' <<<"$sizes") ]] || fail "no progress dialog among the program's requests: $(toplevel_sizes)"
loose=$(awk -F'\t' '$3 == "" || $3 != $4 || $5 != ""' <<<"$sizes")
[[ -z $loose ]] || fail "a window without a fixed size (title, parent, min, max): $loose"
pass "main window and progress dialog ask for fixed sizes: $(cut -f3 <<<"$sizes" | paste -sd';')"

# The close box ends the program.
wl_window "$TITLE" || fail "the main window left the compositor"
xdotool mousemove "$(( $(box_x 0) + 9 ))" "$(( WY1 + 15 ))" click 1
wait_for 10 ended "$APP_PID" || fail "the close box did not end the program"
wait "$APP_PID"
status=$?
# A protocol error also ends it, with a message from Qt and another status.
if (( status != 0 )) || grep -q 'Wayland connection' "$LOG"; then
    fail "the program ended with status $status"
fi
pass "the close box ended the program (status 0)"

bb_passed
