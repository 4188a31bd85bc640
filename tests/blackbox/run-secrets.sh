#!/bin/bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# The password and the Passport ticket leave the real program's memory once
# they have been used (Xvfb + openbox, synthetic input, the bundled local
# service). The password is typed as a person types it; the whole writable
# memory of the running process is then read from outside and searched for
# the password (as typed, in UTF-16, URL-encoded in either case of hex, after
# "pwd=") and for the ticket the service issued, at three moments:
#   1. the list panel, shown and settled;
#   2. the box of an ending after the ticket was sent: the service closes the
#      connection while the lists are shown;
#   3. the box after the notification server refuses the ticket (911).
# At each moment the address still shown in the e-mail field must be found,
# or the scan cannot see, and every form of a secret must be found nowhere.
# Usage: run-secrets.sh APP SERVICE SHOT_DIR DISPATCH_PORT NS_PORT HTTPS_PORT
# (namespaces, display, service and waits: common.sh)
set -u
source "$(dirname "$0")/common.sh"
bb_start setpriv timeout -- "$@"

SCANNER=$(dirname "${BASH_SOURCE[0]}")/scan-memory.py
ADDRESS=probe.secrets@brisvane.test
# Distinctive, and different in each form it takes.
PW='Qv8-Zeb!u7Kx#pW3'
# As long as the real ones: the ticket line must not be short enough to hide
# in a buffer's unused end.
TICKET="t=$(printf 'SecretTicket%02d' $(seq 1 7) | head -c 86)&p=$(printf 'SecretProfile%02d' $(seq 1 4) | head -c 54)"

[[ -r /proc/self/mem ]] || fail "this run cannot read process memory"

# One table a moment: each form with its number of copies.
scan() { # pid moment
    local table=$SHOTS/memory-$2.tsv seen copies name
    timeout 120 "$PY" "$SCANNER" "$1" --password "$PW" --ticket "$TICKET" --address "$ADDRESS" \
        >"$table" 2>"$TMP/scan.err" || fail "$2: the memory could not be read: $(cat "$TMP/scan.err")"
    log "$2: $(cat "$TMP/scan.err")"
    sed 's/^/    /' "$table"
    seen=$(awk -F'\t' '$1 ~ /^address/ { print $2 }' "$table")
    (( seen > 0 )) || fail "$2: the scan found not even the address shown in the e-mail field: it cannot see"
    while IFS=$'\t' read -r name copies; do
        [[ $name == address* ]] && continue
        (( copies == 0 )) || SECRETS_FOUND+="$2: $name: $copies copies"$'\n'
    done <"$table"
}
SECRETS_FOUND=

sign_in() { # pid window: types the address when the field is empty, then the password
    activate "$2"
    [[ -s $CONF ]] || { xdotool type --delay 20 "$ADDRESS"; xdotool key Tab; }
    xdotool type --delay 20 "$PW"
    xdotool key Return
}

# Xvfb alone reports 100 dpi while Qt assumes 96 there; name the DPI so both agree.
start_display "-dpi 96"

# ==== 1. the list panel, and 2. the box of an ending after the ticket was sent
start_service --synthetic "$ADDRESS:$PW:5" --ticket "$TICKET"
"${AS_USER[@]}" "$APP" >"$LOG" 2>&1 &
APP_PID=$!
WIN=$(wait_window "^Kelmar's Brisvane" 20 "$APP_PID") || fail "main window did not appear"
wait_framed "$WIN" 10 || fail "the window manager did not frame the window"
sign_in "$APP_PID" "$WIN"
size=$(wait_outer_size "$WIN" 7375 3040 60) || fail "list panel did not appear: outer size $size"
grep -aqF "TWN S $TICKET" "$REC/ns-1.bin" "$REC/ns-2.bin" 2>/dev/null ||
    fail "the program did not send the ticket the service issued"
# Settled: whatever the sign-in left to the event loop has run.
sleep 2
shot secrets-1-lists
scan "$APP_PID" 1-list-panel

service_control close
BOX=$(wait_window '^Connection Closed' 15 "$APP_PID") || fail "no Connection Closed box"
sleep 1
shot secrets-2-closed
scan "$APP_PID" 2-connection-closed
wait_focus "$BOX" 10 || fail "the box did not get the focus"
xdotool key Return
await_restart "$APP_PID" "the box"
APP_PID=$NEW_PID

# ==== 3. the box after the notification server refuses the ticket
stop_service
start_service --synthetic "$ADDRESS:$PW:5" --ticket "$TICKET" --fail ns-usr-s:911
wait_framed "$WIN" 10 || fail "the window manager did not frame the restarted window"
sign_in "$APP_PID" "$WIN"
BOX=$(wait_window '^Authentication failed' 30 "$APP_PID") || fail "no Authentication failed box"
grep -aqF "TWN S $TICKET" "$REC"/ns-*.bin || fail "the ticket was not sent before the refusal"
sleep 1
shot secrets-3-refused
scan "$APP_PID" 3-refused
kill "$APP_PID"

[[ -z $SECRETS_FOUND ]] || fail "secrets left in the program's memory:
$SECRETS_FOUND"
pass "no copy of the password or the ticket at the list panel, after a closed connection or a refused ticket"
bb_passed
