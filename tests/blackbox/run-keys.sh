#!/bin/bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# The list boxes' keys on the real window (Xvfb + openbox, synthetic input,
# the bundled local service), checked by what the service receives, by the X
# clipboard and by what a screen reader reads over AT-SPI:
#   1. Delete on the login panel, before Log In and while the Passport answer
#      is held (the connection open), sends nothing;
#   2. allow list: a click on an entry, Ctrl+A chooses every entry, Ctrl+C puts
#      their addresses on the clipboard one a line in the box's order; a click
#      and a Ctrl+click against the box's order, then Delete: one REM each in
#      the box's order, Delete again while the answers are owed sends nothing,
#      "Done" counts them, the box holds the rest and its caption counts them;
#   3. the same on the block list;
#   4. contact list: Delete on one entry, "Done", "Contact List Changes", and
#      the program restarts;
#   5. a long allow list, signed in again: scrolled to its middle with the
#      wheel, three entries chosen there and Delete: the box still shows the
#      entry it showed first, the focus is on the entry after the last one
#      removed, and Down moves on from there.
# Usage: run-keys.sh APP SERVICE SHOT_DIR DISPATCH_PORT NS_PORT HTTPS_PORT
# (namespaces, display, service, AT-SPI, waits and the key checks: common.sh)
set -u
source "$(dirname "$0")/common.sh"
need_a11y
bb_start xclip dbus-daemon dbus-send timeout -- "$@"

ADDRESS=demo@brisvane.test
PW=brisvane
TITLE="Kelmar's Brisvane"
# Removals are answered this late, so that a key can be pressed while the
# window waits for the answers; every Delete costs that much.
REM_DELAY=1500
CLIP_READ=(xclip -o -selection clipboard)

# Xvfb alone reports 100 dpi while Qt assumes 96 there; name the DPI so both agree.
start_display "-dpi 96"
start_a11y
start_service --rem-delay "$REM_DELAY" --passport-hold 1000

"$APP" >"$LOG" 2>&1 &
APP_PID=$!
WIN=$(wait_window "^$TITLE" 20 "$APP_PID") || fail "main window did not appear"
wait_ready "$WIN" 4815 2160 start

# ==== 1. Delete on the login panel: in each field at the end of its text (where
# it takes nothing away), then while the ticket is fetched with the
# notification server's connection open
xdotool type --delay 20 "$ADDRESS"
xdotool key Delete Tab
xdotool type --delay 20 "$PW"
xdotool key Delete Return
login_asked() { grep -aq 'login2.srf' "$REC/https.log" 2>/dev/null; }
wait_for 15 login_asked || fail "the login request never reached the Passport service"
xdotool key Delete
grep -aq 'TWN S ' "$REC/ns-1.bin" && fail "the Passport answer was not held while Delete was pressed"
size=$(wait_outer_size "$WIN" 7375 3040 30) || fail "list panel did not appear: outer size $size"
grep -aq "TWN I $ADDRESS " "$REC/ns-1.bin" || fail "signed in with another address"
[[ -z $(received_rems) ]] && ! grep -aq 'REM ' "$REC"/ns-*.bin ||
    fail "REMs sent from the login panel: $(grep -aoh 'REM [^[:cntrl:]]*' "$REC"/ns-*.bin | paste -sd';')"
pass "Delete on the login panel (before Log In and with the connection open) sent nothing"
shot keys-00-lists

# ==== 2. and 3. the allow and block lists
keys_copy_all "$TITLE" AL keys-01-allow-all
keys_delete "$TITLE" AL keys-02-allow rupert@example.org judy.k@example.com
keys_copy_all "$TITLE" BL keys-03-block-all
# peggy@example.net is on the allow list's box too, hidden now: only the block list may lose it.
keys_delete "$TITLE" BL keys-04-block yolanda@EXAMPLE.NET peggy@example.net

# ==== 4. the contact list: the program restarts into a fresh download
click_object "$TITLE" "radio button" "Contact List"
keys_delete "$TITLE" FL keys-05-contacts frank.o@example.net
wait_object "$APP_PID" keys-06-changes 10 alert "Contact List Changes" active
shot keys-06-changes
xdotool key Return
await_restart "$APP_PID" "the Contact List Changes box"
pass "Delete on the contact list ends in \"Contact List Changes\" and a restart"

# ==== 5. a long allow list: Delete in its middle leaves the user where they were
# The same address now has LONG_N stale entries on every list.
LONG_N=200
stop_service
start_service --accounts "$SRC_DIR/localservice/accounts/test.txt" --synthetic "$ADDRESS:$PW:$LONG_N"
APP_PID=$NEW_PID
wait_framed "$WIN" 10 || fail "the window manager did not frame the restarted window"
activate "$WIN"
# The address is remembered: only the password, where the focus is.
xdotool type --delay 20 "$PW"
xdotool key Return
size=$(wait_outer_size "$WIN" 7375 3040 30) || fail "no list panel after signing in again: outer size $size"
keys_delete_keeps_place "$TITLE" AL keys-07-place 30

bb_passed
