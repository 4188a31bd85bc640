# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Sourced by the package checks: fails the check, naming every tool that is
# missing, before anything is built or linted.
require_tools() {
    local missing=() tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    if ((${#missing[@]})); then
        echo "FAIL: missing tools: ${missing[*]} (scripts/setup.sh --tests installs them)"
        exit 1
    fi
}
