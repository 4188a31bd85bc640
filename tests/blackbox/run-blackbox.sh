#!/bin/bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Drives the real program on its own X display (Xvfb + openbox) against the
# bundled local service, with only synthetic keys and clicks.
# Usage: run-blackbox.sh APP SERVICE SHOT_DIR DISPATCH_PORT NS_PORT HTTPS_PORT
# (namespaces, display, service and waits: common.sh)
set -u
source "$(dirname "$0")/common.sh"
bb_start -- "$@"

ADDRESS=demo@brisvane.test
# The demo password ("brisvane") is part of the address and of every path here,
# so a leak check on it would prove nothing: the test account gets its own.
PW='Qx7-Vork-9Lm'

PS_SEEN=()
see_processes() { PS_SEEN+=("$(ps -eo args)"); }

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

# ---- the local service, with a test account that differs from the demo only in its password
while IFS= read -r line; do
    if [[ $line == "account $ADDRESS "* ]]; then
        read -r _ addr _ friendly <<<"$line"
        line="account $addr $PW $friendly"
    fi
    printf '%s\n' "$line"
done <"$SRC_DIR/localservice/accounts/demo.txt" >"$TMP/account.txt"
start_service --accounts "$TMP/account.txt"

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
await_restart "$APP_PID" "the contact list changes"
wait_ready "$WIN" 4815 2160 restarted
see_processes
grep -qxF "LastEmail=$ADDRESS" "$CONF" || fail "settings file lacks the address: $(cat "$CONF" 2>&1)"
pass "settings file holds the address"
shot 10-restarted
# Only the password: it must go to the password field, the address must be remembered.
type_secret
xdotool key Return
wait_for 30 grep -aqE 'USR [0-9]+ TWN S ' "$REC/ns-2.bin" 2>/dev/null || fail "no USR TWN S on a second ns connection"
grep -aq "TWN I $ADDRESS " "$REC/ns-2.bin" || fail "second sign-in with another address"
size=$(wait_outer_size "$WIN" 7375 3040 30) || fail "second sign-in: outer size $size"
pass "second sign-in with the password alone (ns-2.bin has USR TWN S)"
see_processes
shot 11-signed-in-again

# ---- 5. close the window
activate "$WIN"
xdotool key alt+F4
wait_for 10 ended "$NEW_PID" || fail "process still running after alt+F4"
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

bb_passed
