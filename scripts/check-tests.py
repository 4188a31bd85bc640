# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
"""Checks a test run before and after it, so that tests that quietly stop
existing or stop running fail the run.

Before (the tests CTest knows in a build directory):
    /usr/bin/python3 scripts/check-tests.py BUILD_DIR
  Each test has a TIMEOUT and an area label; every test program listed below
  for an area registers at least one test with that label; no program
  registers tests that is not listed (list it, so its loss would be noticed).
  An area of BUILD_AREAS is expected only where the build's cache turns it on
  (the corpus replay of the ThreadSanitizer build).

After (the JUnit file of `ctest --output-junit FILE`):
    /usr/bin/python3 scripts/check-tests.py --results FILE
  Every test that was selected ran and passed: none skipped (GTEST_SKIP),
  disabled (DISABLED_), not run, or running no test case at all.
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

# The test programs of each area label. A program is the file CTest runs (the
# first element of the test's command), or the script when that file is an
# interpreter. Extend this when a test program is added.
PROGRAMS = {
    "unit": (
        "brisvane-tests-md5",
        "brisvane-tests-session",
        "brisvane-tests-passport",
        "brisvane-tests-lists",
        "brisvane-tests-shell",
        "brisvane-tests-platform",
    ),
    "e2e": ("brisvane-tests-e2e",),
    "localservice": ("brisvane_localservice_tests",),
    "blackbox": ("run-blackbox.sh", "run-endings.sh", "run-wayland.sh", "run-keys.sh", "run-crash.sh",
                 "run-secrets.sh"),
    "packaging": ("check-deb.sh", "check-install.sh", "check-reuse.sh"),
    "fuzz": ("brisvane-fuzz-receive-replay",),
    "tsan": ("brisvane-tsan-canary",),
}

# Areas that only some builds have: the cache entry that turns each on. A
# build without it must register none of the area's tests.
BUILD_AREAS = {"fuzz": "BRISVANE_TSAN", "tsan": "BRISVANE_TSAN"}

AREAS = tuple(PROGRAMS)
INTERPRETERS = {"bash", "sh", "python3", "python", "env"}

# GoogleTest's own words for a test that did not run, in case a test is
# registered without CTest's skip expression (or a whole program in one test).
NOT_RUN_OUTPUT = (
    re.compile(r"^\[  SKIPPED \]", re.MULTILINE),
    re.compile(r"YOU HAVE \d+ DISABLED TESTS?"),
    re.compile(r"^\[==========\] 0 tests from 0 test suites ran\.", re.MULTILINE),
)


def program_of(command):
    """The test program of a CTest command line, by file name."""
    if not command:
        return "(no command)"
    program = os.path.basename(command[0])
    if program in INTERPRETERS:
        scripts = [a for a in command[1:] if not a.startswith("-")]
        if scripts:
            return os.path.basename(scripts[0])
    return program


def cache_entries(build):
    """The build directory's CMake cache, as name -> value."""
    entries = {}
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            found = re.match(r"^([A-Za-z_0-9]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if found:
                entries[found.group(1)] = found.group(2)
    return entries


def expected_programs(build):
    """PROGRAMS, without the areas this build does not have."""
    cache = cache_entries(build)
    return {area: programs for area, programs in PROGRAMS.items()
            if area not in BUILD_AREAS or cache.get(BUILD_AREAS[area], "").upper() in ("ON", "TRUE", "1", "YES")}


def check_listing(build):
    expected = expected_programs(build)
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    faults = []
    per_area = {area: {} for area in AREAS}  # area -> program -> number of tests
    for test in tests:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        name = test["name"]
        timeout = props.get("TIMEOUT")
        if not timeout or float(timeout) <= 0:
            faults.append(f"{name}: no TIMEOUT")
        labels = props.get("LABELS") or []
        areas = [label for label in labels if label in per_area]
        if not areas:
            faults.append(f"{name}: no area label (one of {', '.join(AREAS)}; has {labels or 'none'})")
        program = program_of(test.get("command"))
        for area in areas:
            per_area[area][program] = per_area[area].get(program, 0) + 1
    for area in AREAS:
        found = per_area[area]
        if area not in expected:
            if found:
                faults.append(f"label {area}: tests in a build without {BUILD_AREAS[area]}=ON")
            continue
        programs = expected[area]
        for program in programs:
            if program not in found:
                faults.append(f"label {area}: no tests from {program}")
        for program in sorted(set(found) - set(programs)):
            faults.append(f"label {area}: {program} is not in PROGRAMS of scripts/check-tests.py; add it there")
    counts = ", ".join(
        f"{area} {sum(per_area[area].values())} from {len(per_area[area])} program(s)" for area in expected)
    if faults:
        print(f"{build}: {len(tests)} tests ({counts}); faults:", file=sys.stderr)
        for fault in faults:
            print(f"  {fault}", file=sys.stderr)
        return 1
    print(f"{build}: {len(tests)} tests, each with a timeout and an area label, "
          f"every listed program present ({counts})")
    return 0


def check_results(junit):
    try:
        root = ElementTree.parse(junit).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"{junit}: no test results: {error}", file=sys.stderr)
        return 1
    cases = root.iter("testcase")
    faults = []
    total = 0
    for case in cases:
        total += 1
        name = case.get("name")
        status = case.get("status")
        output = case.findtext("system-out") or ""
        if status == "disabled":
            faults.append(f"{name}: disabled")
        elif case.find("skipped") is not None or status == "notrun":
            faults.append(f"{name}: skipped or not run")
        elif status != "run" or case.find("failure") is not None:
            faults.append(f"{name}: failed ({status})")
        else:
            for pattern in NOT_RUN_OUTPUT:
                found = pattern.search(output)
                if found:
                    faults.append(f"{name}: passed, but its output says \"{found.group(0)}\"")
                    break
    if total == 0:
        faults.append("no test ran")
    if faults:
        print(f"{junit}: {total} tests; not every one ran and passed:", file=sys.stderr)
        for fault in faults:
            print(f"  {fault}", file=sys.stderr)
        return 1
    print(f"{junit}: all {total} tests ran and passed; none skipped or disabled")
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 2 and not sys.argv[1].startswith("-"):
        sys.exit(check_listing(sys.argv[1]))
    if len(sys.argv) == 3 and sys.argv[1] == "--results":
        sys.exit(check_results(sys.argv[2]))
    sys.exit(__doc__)
