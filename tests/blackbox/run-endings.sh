#!/bin/bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# The ways a session ends, or refuses to, on the real program (Xvfb + openbox,
# synthetic input, the bundled local service), and what a screen reader reads
# from it over AT-SPI on the way:
#   1. the status line and the fields as read at start (the program, run as
#      an ordinary process of the user, keeps its memory from the user's
#      other processes, and is read all the same); each status heard as it
#      changes during a sign-in; the frame captions with their counts;
#   2. the service drops the connection once the lists are shown: the
#      Connection Closed box, then a new process, its memory its own too,
#      with the address remembered and the focus in the password field;
#   3. a close request from the window manager while the lists are analysed is
#      refused, and the analysis ends in the list panel;
#   4. while the Passport service holds its answer for 10 seconds, the window
#      still answers a screen reader within a second.
# Usage: run-endings.sh APP SERVICE SHOT_DIR DISPATCH_PORT NS_PORT HTTPS_PORT
# (namespaces, display, service and waits: common.sh)
set -u
source "$(dirname "$0")/common.sh"
need_a11y
bb_start wmctrl setpriv dbus-daemon dbus-send timeout -- "$@"

ADDRESS=demo@brisvane.test
PW=brisvane
# As many entries as the program takes (3 x N), so that the analysis runs
# for a while; the progress dialog is still up only for a few tenths of a
# second on a quiet machine, so the poll below does not sleep.
SYNTH_N=333333

WATCH_PID=
cleanup_extra() { stop_pid "$WATCH_PID"; }

visible_windows() { # pid: the program's mapped windows
    xdotool search --all --onlyvisible --pid "$1" --name . 2>/dev/null
}

# ---- what a screen reader reads (read_tree, objects, expect_object: common.sh)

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

# Xvfb alone reports 100 dpi while Qt assumes 96 there; name the DPI so both agree.
start_display "-dpi 96"
start_a11y

# ==== 1. what a screen reader reads at start and during a sign-in
# Everything the service sends goes in single bytes, so that each status
# stays up long enough to be read back.
start_service --split 1

# Listening before the program starts: Qt asks at start which events are wanted.
"$PY" "$READER" watch >"$TMP/names" 2>"$TMP/watch.err" &
WATCH_PID=$!
wait_for 15 grep -q '^READY' "$TMP/names" || fail "AT-SPI listener did not start: $(cat "$TMP/watch.err")"

"${AS_USER[@]}" "$APP" >"$LOG" 2>&1 &
APP_PID=$!
WIN=$(wait_window "^Kelmar's Brisvane" 20 "$APP_PID") || fail "main window did not appear"
wait_framed "$WIN" 10 || fail "the window manager did not frame the window"
activate "$WIN"
expect_memory_private "$APP_PID" "at start"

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

# Each status is one name change of the status line. A reader reads the name
# back when the change reaches it, so a status that is up for a few
# milliseconds only may be read in its later form: every change must arrive,
# each name read must be one that was shown, in the order shown.
status_events() { awk -F'\t' -v p="$APP_PID" '$1 == p && $2 == "label" && substr($3, 1, 1) == " " { print $3 }' "$TMP/names"; }
heard() { status_events | uniq; }
last_heard_is() { [[ $(heard | tail -n1) == "$1" ]]; }
wait_for 20 last_heard_is " Login completed! Sorting Lists..." ||
    fail "the status line's last change heard: \"$(heard | tail -n1)\""
shown=$(expected_statuses | wc -l)
events=$(status_events | wc -l)
(( events == shown )) || fail "$events name changes of the status line for $shown statuses shown:
$(status_events)"
# In the order shown: each name heard is found further down the list of those shown.
missed=$(awk 'NR == FNR { want[++n] = $0; next }
              { while (i < n && want[++i] != $0) print want[i]; if (want[i] != $0) { print "NOT SHOWN: " $0; bad = 1 } }
              END { while (i < n) print want[++i]; exit bad }' <(expected_statuses) <(heard)) ||
    fail "a status heard that was not shown, or out of order:
$missed"
pass "$events name changes of the status line; $(heard | wc -l) of $shown statuses read back as shown, in order${missed:+ (missed:$(tr '\n' ';' <<<"$missed"))}"
# Most of them stay up for a while; a reader that hears only a few is not following the text.
(( $(heard | wc -l) * 4 >= shown * 3 )) || fail "only $(heard | wc -l) of $shown statuses read back"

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
service_control close
BOX=$(wait_window '^Connection Closed' 15 "$APP_PID") || fail "no Connection Closed box"
title=$(xdotool getwindowname "$BOX")
[[ $title == "Connection Closed." ]] || fail "box title \"$title\""
read_tree "$APP_PID" atspi-3-closed
text=$(awk -F'\t' '$2 == "alert" { d = $1; on = 1; next } on && $1 <= d { on = 0 } on && $2 == "label" && $4 ~ /showing/ { print $3 }' "$TREE")
[[ $text == "The connection to the server has been interrupted and your session has been closed." ]] ||
    fail "box text \"$text\""
buttons=$(awk -F'\t' '$2 == "alert" { d = $1; on = 1; next } on && $1 <= d { on = 0 } on && $2 == "push button" { print $3 }' "$TREE")
[[ $buttons == "OK" ]] || fail "box buttons: $buttons"
# No icon: the box's picture reads as an image, or as an empty label while it has none.
icons=$(awk -F'\t' '$2 == "alert" { d = $1; on = 1; next } on && $1 <= d { on = 0 }
    on && ($2 == "image" || $2 == "label" && $3 == "") && $4 ~ /showing/' "$TREE")
[[ -z $icons ]] || fail "the box shows an icon: $icons"
shot end-02-connection-closed
pass "\"$title\" box: the text, one OK button, no icon"

# The box takes the focus itself; Return must reach it.
wait_focus "$BOX" 10 || fail "the box did not get the focus"
xdotool key Return
await_restart "$APP_PID" "the box"
wait_framed "$WIN" 10 || fail "the window manager did not frame the restarted window"
grep -qxF "LastEmail=$ADDRESS" "$CONF" || fail "settings file lacks the address: $(cat "$CONF" 2>&1)"
activate "$WIN"
expect_memory_private "$NEW_PID" "new process"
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
# Only the password: the focus must be in its field.
xdotool type --delay 20 "$PW"
xdotool key Return

# The progress dialog: the program's second window.
progress_up() { visible_windows "$APP_PID" | grep -vxq "$WIN"; }
progress_deadline=$(( SECONDS + 60 ))
until progress_up; do
    (( SECONDS < progress_deadline )) || fail "no progress dialog: $(tail -n3 "$SVC_LOG")"
done
# Stopped, the program holds the analysis where it is; the close request waits
# in its queue and is handled by the analysis's own event processing.
kill -STOP "$APP_PID"
progress_up || { kill -CONT "$APP_PID"; fail "the analysis ended before the close request could be sent"; }
grep -aq "TWN I $ADDRESS " "$REC/ns-1.bin" || fail "signed in with another address"
# A real request through the window manager (_NET_CLOSE_WINDOW, then WM_DELETE_WINDOW).
wmctrl -i -c "$WIN" || fail "wmctrl could not ask to close the window"
pass "closing asked for while the progress dialog is up"
# Alt+F4 on the main window as well, still with the program held, so that the
# request cannot come after the analysis's end.
if timeout 5 xdotool windowactivate --sync "$WIN" 2>/dev/null &&
    [[ $(xdotool getactivewindow 2>/dev/null) == "$WIN" ]]; then
    xdotool key alt+F4
    pass "alt+F4 on the main window while the progress dialog is up"
fi
kill -CONT "$APP_PID"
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
wait_for 10 ended "$APP_PID" || fail "process still running after the close request"
pass "the close request ends the program once the analysis is over"

# ==== 4. a slow Passport service: the window answers while the ticket is fetched
stop_service
start_service --passport-hold 10000
"$APP" >"$LOG" 2>&1 &
APP_PID=$!
WIN=$(wait_window "^Kelmar's Brisvane" 20 "$APP_PID") || fail "main window did not appear"
wait_framed "$WIN" 10 || fail "the window manager did not frame the window"
activate "$WIN"
xdotool type --delay 20 "$PW"
xdotool key Return
login_asked() { grep -aq 'login2.srf' "$REC/https.log" 2>/dev/null; }
wait_for 30 login_asked || fail "the login request never reached the Passport service"
started=$(date +%s%N)
timeout 5 "$PY" "$READER" tree "$APP_PID" 1 >"$SHOTS/atspi-6-passport.tsv" 2>"$TMP/reader.err" ||
    fail "no answer over AT-SPI while Passport is slow: $(cat "$TMP/reader.err")"
took=$(( ($(date +%s%N) - started) / 1000000 ))
TREE=$SHOTS/atspi-6-passport.tsv
expect_object label ' SSL Authentication Started' showing
(( took <= 1000 )) || fail "the window took $took ms to answer a screen reader while Passport was slow"
login_asked && ! grep -aq 'TWN S ' "$REC/ns-1.bin" || fail "the ticket went out before Passport answered"
shot end-06-passport-slow
pass "while Passport holds its answer, the window answered a screen reader in $took ms"
kill "$APP_PID" 2>/dev/null

bb_passed
