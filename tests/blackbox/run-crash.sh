#!/bin/bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# A crash leaves nothing of the real program's memory behind (Xvfb + openbox,
# the bundled local service, a screen reader over AT-SPI on a private bus).
# For SIGSEGV and for SIGABRT, each process run as an ordinary process of the
# user, with no limit on the size of core files:
#   1. a dumpable process killed by the signal leaves a core file where the
#      kernel's core_pattern puts one: a core can be seen here;
#   2. the program shows its window, a screen reader reads it, and no other
#      process of the same user reads its memory; the address and the
#      password are typed in;
#   3. killed by the signal, the program leaves no core file, and its own
#      limit on core files is 0 (whatever the system makes of a
#      non-dumpable process, no core is written).
# Usage: run-crash.sh APP SERVICE SHOT_DIR DISPATCH_PORT NS_PORT HTTPS_PORT
# (namespaces, display, service, AT-SPI and waits: common.sh)
set -u
source "$(dirname "$0")/common.sh"
need_a11y
bb_start setpriv dbus-daemon dbus-send timeout -- "$@"

ADDRESS=demo@brisvane.test
PW=brisvane
TITLE="Kelmar's Brisvane"
SIGNALS=(SEGV ABRT)

# Where a core file goes: core_pattern names a file, relative to the crashed
# process's working folder or absolute, or hands the core to a program ("|").
[[ $(ulimit -Hc) == unlimited ]] || fail "core files are limited to $(ulimit -Hc) blocks here: no core can be looked for"
CORE_PATTERN=$(cat /proc/sys/kernel/core_pattern)
log "core_pattern \"$CORE_PATTERN\", fs.suid_dumpable $(cat /proc/sys/fs/suid_dumpable)"
LOOK_FOR_FILES=1
if [[ $CORE_PATTERN == '|'* ]]; then
    LOOK_FOR_FILES=0
    log "note: cores are handed to a program here, no core file can be looked for; the memory check stands for it"
fi

core_dir() { # the crashed process's working folder
    case $CORE_PATTERN in
    /*) dirname "$CORE_PATTERN" ;;
    */*) echo "$1/$(dirname "$CORE_PATTERN")" ;;
    *) echo "$1" ;;
    esac
}

# Files written there since MARK was touched.
new_cores() { # dir
    find "$1" -maxdepth 1 -type f -newer "$TMP/mark" 2>/dev/null
}

# A core of the program would hold the password as typed (UTF-8) or as Qt
# keeps it (UTF-16).
holds_password() { # file
    LC_ALL=C grep -a -q -F "$PW" "$1" || LC_ALL=C grep -a -q -P "$(sed 's/./&\\x00/g' <<<"$PW")" "$1"
}

# Starts a command as a process of the user, in that working folder, with no
# limit on core files; sets PID once the command runs.
start_crashable() { # folder name command...
    local dir=$1 name=$2
    shift 2
    mkdir -p "$dir"
    ( cd "$dir" && ulimit -c unlimited && exec "${AS_USER[@]}" "$@" ) &
    PID=$!
    exec_done() { [[ $(cat "/proc/$PID/comm" 2>/dev/null) == "$name"* ]]; }
    wait_for 10 exec_done || fail "$name did not start"
}

# Kills the process with the signal; it must end by it.
crash() { # pid signal what
    local status
    kill -s "$2" "$1"
    wait_for 10 ended "$1" || fail "$3: still running after SIG$2"
    wait "$1"
    status=$?
    (( status == 128 + $(kill -l "$2") )) || fail "$3: ended with status $status, not by SIG$2"
}

# Xvfb alone reports 100 dpi while Qt assumes 96 there; name the DPI so both agree.
start_display "-dpi 96"
start_a11y
start_service

for sig in "${SIGNALS[@]}"; do
    dir=$TMP/crash-$sig
    cores=$(core_dir "$dir")

    # ==== 1. a dumpable process leaves a core
    if (( LOOK_FOR_FILES )); then
        touch "$TMP/mark"
        start_crashable "$dir" sleep sleep 60
        crash "$PID" "$sig" "a dumpable process"
        found=$(new_cores "$cores")
        [[ -n $found ]] ||
            fail "SIG$sig: a dumpable process left no core file in $cores (core limit $(ulimit -Hc)): none could be seen here"
        rm -f $found
        pass "SIG$sig: a dumpable process left a core file in $cores"
    fi

    # ==== 2. the program, read by a screen reader, its memory its own
    touch "$TMP/mark"
    start_crashable "$dir" "$(basename "$APP" | cut -c1-15)" "$APP" >"$LOG" 2>&1
    APP_PID=$PID
    WIN=$(wait_window "^$TITLE" 20 "$APP_PID") || fail "SIG$sig: the main window did not appear"
    wait_framed "$WIN" 10 || fail "SIG$sig: the window manager did not frame the window"
    activate "$WIN"
    read_tree "$APP_PID" "atspi-$sig"
    expect_object dialog "$TITLE" active
    expect_object text Email focused
    pass "SIG$sig: a screen reader reads the window, the focus in the Email field"
    expect_memory_private "$APP_PID" "SIG$sig: the program"
    # Started with no limit on core files, it has set its own to none: that
    # holds whatever makes it dumpable again, and an exec keeps it.
    limit=$(awk '/^Max core file size/ { print $5, $6 }' "/proc/$APP_PID/limits")
    [[ $limit == "0 0" ]] || fail "SIG$sig: the program's core file limit is \"$limit\", not 0"
    pass "SIG$sig: the program's core file limit is 0"
    xdotool type --delay 20 "$ADDRESS"
    xdotool key Tab
    xdotool type --delay 20 "$PW"
    typed() {
        read_tree "$APP_PID" "atspi-$sig-typed" && has_object "password text" Password focused &&
            [[ $(objects text Email | cut -f2) == "$ADDRESS" ]]
    }
    wait_for 10 typed || fail "SIG$sig: the address and the password were not typed in: $(objects text Email)"
    shot "crash-$sig"

    # ==== 3. the crash leaves no core
    crash "$APP_PID" "$sig" "the program"
    if (( LOOK_FOR_FILES )); then
        found=$(new_cores "$cores")
        if [[ -n $found ]]; then
            for f in $found; do
                holds_password "$f" && found+=" (the password is in it)"
            done
            fail "SIG$sig: the program left a core file: $found"
        fi
        pass "SIG$sig: the program, killed with the password typed in, left no core file in $cores"
    fi
done

bb_passed
