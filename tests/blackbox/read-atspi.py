#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
"""What a screen reader gets from the program, read over AT-SPI.

  read-atspi.py tree PID [WAIT_S [extents]]
      Waits up to WAIT_S seconds (default 10) for the application with that
      process id on the accessibility bus, then prints one line per object of
      its windows: depth, role, name, states, text, separated by tabs (tabs,
      CR and LF inside values are written as \\t, \\r, \\n). Text is the
      content of an editable field, never of a password field. Only the first
      LIST_LIMIT children of an object are read: a list box of thousands of
      entries would take minutes over the bus. With "extents", a sixth field
      gives where the object is, x,y,w,h in the screen coordinates the
      toolkit reports (a Wayland client does not know where its windows are:
      there only an object's offset from its window means anything).

  read-atspi.py watch
      Prints "READY" once listening, then one line per accessible-name change
      of any application: pid, role, and the name as read back at once
      (tab-separated; Qt's event names the object, not the name). Runs until
      killed. Start it before the program: Qt asks which events are wanted
      when it starts, and a listener that comes later may miss the first ones.

Debian's python3-pyatspi (with gir1.2-atspi-2.0); DBUS_SESSION_BUS_ADDRESS
must name the bus whose accessibility bus the program uses.
"""
import sys
import time

import pyatspi
from gi.repository import Atspi

LIST_LIMIT = 300
# A program busy with a long analysis answers late; never hang on it.
Atspi.set_timeout(5000, 10000)


def clean(value):
    return (value or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")


def find_app(pid, wait_s):
    deadline = time.monotonic() + wait_s
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.1)


def states_of(acc):
    names = []
    state_set = acc.getState()
    for state in state_set.getStates():
        names.append(pyatspi.stateToString(state).replace(" ", "-"))
    return ",".join(sorted(names))


def text_of(acc, role):
    # Editable fields only; a password field's content is never printed.
    if role != "text":
        return ""
    try:
        text = acc.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def extents_of(acc):
    try:
        box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return "%d,%d,%d,%d" % (box.x, box.y, box.width, box.height)
    except Exception:
        return ""


def walk(acc, depth, out, extents):
    try:
        role = acc.getRoleName()
        name = acc.name
        states = states_of(acc)
    except Exception as error:  # the object went away while being read
        out.append("%d\t?\t?\t\t%s" % (depth, clean(str(error))))
        return
    line = "%d\t%s\t%s\t%s\t%s" % (depth, clean(role), clean(name), states, clean(text_of(acc, role)))
    out.append(line + "\t" + extents_of(acc) if extents else line)
    try:
        count = acc.childCount
    except Exception:
        return
    for i in range(min(count, LIST_LIMIT)):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            walk(child, depth + 1, out, extents)


def tree(pid, wait_s, extents):
    app = find_app(pid, wait_s)
    if app is None:
        print("no accessible application with pid %d" % pid, file=sys.stderr)
        return 1
    out = []
    walk(app, 0, out, extents)
    print("\n".join(out))
    return 0


def watch():
    # Qt's name-change event carries the object, not the name: the name is
    # read back at once, as a screen reader does, so a text that changes again
    # before the read is heard only in its later form.
    Atspi.set_timeout(20000, 20000)
    def on_name(event):
        source = event.source
        try:
            name = source.name
            role = source.getRoleName()
            pid = source.get_process_id()
        except Exception:  # gone already (an entry of a list being filled)
            return
        print("%d\t%s\t%s" % (pid, clean(role), clean(name)), flush=True)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    print("READY", flush=True)
    pyatspi.Registry.start()
    return 0


def main(argv):
    if 3 <= len(argv) <= 5 and argv[1] == "tree" and argv[4:] in ([], ["extents"]):
        return tree(int(argv[2]), float(argv[3]) if len(argv) > 3 else 10.0, len(argv) == 5)
    if len(argv) == 2 and argv[1] == "watch":
        return watch()
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
