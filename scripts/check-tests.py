"""Checks the tests CTest knows in a build directory: each has a TIMEOUT and at
least one area label, and every area has tests, so that a suite that stops
being registered, or a test added without a label or timeout, fails the run.

Usage: /usr/bin/python3 scripts/check-tests.py BUILD_DIR
"""
import json
import subprocess
import sys

AREAS = ("unit", "e2e", "localservice", "blackbox", "packaging")


def main(build):
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    faults = []
    per_area = dict.fromkeys(AREAS, 0)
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
        for area in areas:
            per_area[area] += 1
    for area, count in per_area.items():
        if count == 0:
            faults.append(f"label {area}: no tests")
    counts = ", ".join(f"{area} {count}" for area, count in per_area.items())
    if faults:
        print(f"{build}: {len(tests)} tests ({counts}); faults:", file=sys.stderr)
        for fault in faults:
            print(f"  {fault}", file=sys.stderr)
        return 1
    print(f"{build}: {len(tests)} tests, each with a timeout and an area label ({counts})")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
