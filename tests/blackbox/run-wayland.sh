#!/bin/bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# The real program as a native Wayland client: weston (its X11 backend, as the
# only window of this run's own Xvfb display) with Qt's Wayland platform, the
# bundled local service, synthetic input through weston's X11 window, and what
# a screen reader reads over AT-SPI on a private bus:
#   1. the window comes up at its outer size in twips, title bar and border
#      drawn by Qt itself; it is dragged by its title bar to a known place;
#   2. its maximise box: the window fills the output and keeps the keyboard;
#      keyboard sign-in with the demo account while maximised; the box again
#      gives back the list panel at its outer size, the captions with their
#      counts;
#   3. the allow list is cleaned: the option and the button are clicked where
#      a screen reader says they are; the question box is maximised, then
#      answered Yes, the progress dialog of the wait for the answers is
#      maximised, and "Done" is answered with Return; the service received and
#      answered one REM per stale entry, and a screen reader reads
#      "Allow List (0/14)" over an empty box;
#   4. the list boxes' keys on the block list: Ctrl+A, Ctrl+C (the Wayland
#      clipboard, read with wl-paste), and Delete on a click and a Ctrl+click:
#      the service's REMs, "Done", the box and its caption;
#   5. the decorations: a close box is drawn (whether minimise and maximise
#      boxes are is noted: Qt 6.4 draws them whatever the window's flags say);
#      every window of the program asks for a fixed size, the one thing
#      xdg-shell lets a client say against maximising (it has no word for the
#      boxes themselves), and lets go of it only once it has asked to be
#      maximised; the close box ends the program.
# A maximised window must take exactly the size the compositor configured:
# weston ends a client that commits another with a protocol error, which Qt
# reports as a broken Wayland connection.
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
# The output; with no panel it is also what a maximised window is given.
OUT_W=1280 OUT_H=1024
# The service answers each REM this late, so that the progress dialog of the
# wait for the answers (shown after half a second) is up long enough to be
# maximised.
REM_ANSWER_MS=4000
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
    weston --backend=x11-backend.so --use-pixman --width="$OUT_W" --height="$OUT_H" --idle-time=0 \
        --socket="$WL_SOCKET" --config="$TMP/weston.ini" --debug \
        --log="$SHOTS/weston.log" --logger-scopes=log,proto >"$TMP/weston.out" 2>&1 &
    WESTON_PID=$!
    export WAYLAND_DISPLAY=$WL_SOCKET
    shell_up() { weston-debug scene-graph 2>/dev/null | grep -q 'background for output'; }
    wait_for 15 shell_up || fail "weston did not start: $(cat "$TMP/weston.out"; grep -v '\[proto\]' "$SHOTS/weston.log")"
    # Weston's X11 backend learns where the X pointer is from the enter event
    # of its window, which it misses when the window is mapped under the
    # pointer: then it ignores the first motion and moves its own pointer,
    # which starts at 0,0, by the steps of the later ones, so every press
    # lands elsewhere. A first move to 0,0 puts both pointers in one place.
    xdotool mousemove 0 0
    log "weston on $WAYLAND_DISPLAY"
}

# Weston's pointer is at x y: its cursor's picture starts a few pixels up
# and left of it.
pointer_at() { # x y
    local at cx cy
    at=$(weston-debug scene-graph 2>/dev/null | awk '/role wl_pointer-cursor/ { getline; gsub(/[^0-9 -]/, " "); print $1, $2; exit }')
    [[ -n $at ]] || return 1
    read -r cx cy <<<"$at"
    (( $1 - cx >= 0 && $1 - cx <= 16 && $2 - cy >= 0 && $2 - cy <= 16 ))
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

# The same for the progress dialog: the program's window of the main window's
# title that is not where the main window was put.
wl_progress() {
    local line
    line=$(wl_windows | awk -F'\t' -v t="$TITLE" -v at="$PLACE_X $PLACE_Y " '$2 == t && index($1, at) != 1 { print $1; exit }')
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

click_box() { # box-number: clicks its middle, in the window found last
    xdotool mousemove "$(( $(box_x "$1") + 9 ))" "$(( WY1 + 15 ))" click 1
}

fills_output() { # finder...: the window it finds covers the whole output
    "$@" && (( WX1 == 0 && WY1 == 0 && WX2 == OUT_W && WY2 == OUT_H ))
}

# Clicks the maximise box of the window the finder finds (wl_window TITLE,
# wl_progress): it fills the output, its content where it was, and the
# program stays connected.
maximise() { # what finder...
    local what=$1 was
    shift
    "$@" || fail "$what: not on the compositor"
    was=$(( CX1 - WX1 )),$(( CY1 - WY1 ))
    click_box 1
    wait_for 10 fills_output "$@" ||
        fail "$what: a click on the maximise box left it at ${WX1:-?},${WY1:-?} -> ${WX2:-?},${WY2:-?}$(running "$APP_PID" || echo ", and the program ended")"
    [[ $(( CX1 - WX1 )),$(( CY1 - WY1 )) == "$was" ]] || fail "$what: its content moved from $was to $(( CX1 - WX1 )),$(( CY1 - WY1 ))"
    running "$APP_PID" || fail "$what: the program ended after a click on the maximise box"
    pass "$what: the maximise box made it fill the output, ${OUT_W}x$OUT_H, its content where it was"
}

drawn() { # picture box-number: something is drawn in that box (light and dark pixels)
    local spread
    spread=$(convert "$1" -crop "18x18+$(box_x "$2")+$(( WY1 + 6 ))" +repage -colorspace Gray \
        -format '%[fx:maxima-minima]' info:)
    awk -v s="$spread" 'BEGIN { exit !(s > 0.3) }'
}

# The program's requests to the compositor (weston.log), per toplevel the
# program titled: title, parent ("-" for none), last minimum and maximum size,
# "unbounded" when a maximum of 0, 0 (none) was asked for before the window
# asked to be maximised, and "maximised" when it last asked to be.
toplevel_sizes() {
    awk '
        function done(k) {
            if (k in title) print title[k] "\t" (k in parent ? parent[k] : "-") "\t" min[k] "\t" max[k] "\t" (k in free ? "unbounded" : "") "\t" (maxed[k] ? "maximised" : "")
            delete title[k]; delete parent[k]; delete min[k]; delete max[k]; delete free[k]; delete asked[k]; delete maxed[k]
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
            else if (req == "set_maximized") { asked[k] = 1; maxed[k] = 1 }
            else if (req == "unset_maximized") maxed[k] = 0
            else if (req == "set_max_size") { max[k] = args; if (args == "0, 0" && !(k in asked)) free[k] = 1 }
        }
        END { for (k in title) done(k) }' "$SHOTS/weston.log"
}

# Xvfb alone reports 100 dpi while Qt assumes 96 there; name the DPI so both agree.
start_xvfb "-dpi 96"
start_a11y
start_weston
start_service --rem-delay "$REM_ANSWER_MS"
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
xdotool mousemove "$sx" "$sy"
wait_for 5 pointer_at "$sx" "$sy" || fail "weston's pointer did not follow the X pointer to $sx,$sy"
xdotool mousedown 1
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

# ==== 2. maximised, sign in with the keyboard, restored
maximise "main window" wl_window "$TITLE"
read_tree "$APP_PID" atspi-2-maximised
expect_object dialog "$TITLE" active
expect_object text Email focused
pass "a reader finds the maximised window active, the focus still in the Email field"
shot wl-02-maximised
xdotool type --delay 20 "$ADDRESS"
xdotool key Tab
xdotool type --delay 20 "$PW"
xdotool key Return
wait_object "$APP_PID" atspi-2-lists-maximised 30 panel "Contact List (5/13)" showing
fills_output wl_window "$TITLE" || fail "the list panel did not stay maximised: at $WX1,$WY1 -> $WX2,$WY2"
pass "signed in while maximised; the list panel stays maximised"
shot wl-02-lists-maximised
# The same box again restores it, at the outer size of the panel now shown.
click_box 1
wait_outer "$TITLE" 7375 3040 10 "list panel, restored"
(( WX1 == PLACE_X && WY1 == PLACE_Y )) || fail "the window came back at $WX1,$WY1, not where it was"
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
wait_for 15 wl_window "Clean List?" || fail "no \"Clean List?\" box"
maximise '"Clean List?" box' wl_window "Clean List?"
answer_box "Clean List?" "Are you sure you want to delete them from your allow list?" "Yes No" wl-04-question
wait_for 10 wl_progress || fail "no progress dialog while the answers are owed"
maximise "progress dialog" wl_progress
[[ -s $REC/rem.log ]] && grep -q ' answered ' "$REC/rem.log" &&
    fail "the answers came before the progress dialog was maximised ($REM_ANSWER_MS ms is too short here)"
shot wl-04-progress-maximised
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
    # request for them. The maximise box was clicked above.
    shown=${boxes[*]}
    log "note: Qt's title bar shows ${shown// / and } boxes whatever the window's flags say (wl-window.png)"
else
    pass "the title bar shows a close box only"
fi

# Every window of the program asks for a fixed size: the main window, the
# progress dialogs (its children); message boxes are Qt's own. Only a window
# that asked to be maximised lets go of it, and takes it back once restored;
# the maximised progress dialog was closed as it was.
sizes=$(toplevel_sizes | awk -F'\t' -v t="\"$TITLE\"" '$1 == t')
printf '%s\n' "$sizes" >"$SHOTS/toplevel-sizes.tsv"
[[ -n $(awk -F'\t' '$2 == "-" && $6 == ""' <<<"$sizes") ]] || fail "no restored main window among the program's requests: $(toplevel_sizes)"
[[ -n $(awk -F'\t' '$2 != "-" && $6 == ""' <<<"$sizes") ]] || fail "no progress dialog among the program's requests: $(toplevel_sizes)"
[[ -n $(awk -F'\t' '$2 != "-" && $6 != ""' <<<"$sizes") ]] || fail "no maximised progress dialog among the program's requests: $(toplevel_sizes)"
loose=$(awk -F'\t' '$5 != "" || ($6 == "" && ($3 == "" || $3 != $4))' <<<"$sizes")
[[ -z $loose ]] || fail "a window without a fixed size (title, parent, min, max, unbounded, maximised): $loose"
pass "main window and progress dialogs ask for fixed sizes: $(awk -F'\t' '$6 == "" { print $3 }' <<<"$sizes" | paste -sd';')"

# The close box ends the program.
wl_window "$TITLE" || fail "the main window left the compositor"
click_box 0
wait_for 10 ended "$APP_PID" || fail "the close box did not end the program"
wait "$APP_PID"
status=$?
# A protocol error also ends it, with a message from Qt and another status.
if (( status != 0 )) || grep -q 'Wayland connection' "$LOG"; then
    fail "the program ended with status $status"
fi
pass "the close box ended the program (status 0)"

bb_passed
