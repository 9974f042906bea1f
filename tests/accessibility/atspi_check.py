#!/usr/bin/python3
# The tool's window as a screen reader finds it on the accessibility bus: every control named
# (the menu items without the blanks that pad their captions, the tool bar's check box, the
# settings file's box, the level bars' values, the status bar's fields), Receive & Send a
# window of its own, and in the camera list only the control with the focus says so.
# Prints what it saw; exits 1 on a finding, 77 when the bus cannot be reached.
import re
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The interface getters this uses are the ones Debian's Atspi has; newer ones only warn.
warnings.filterwarnings("ignore", category=DeprecationWarning)

APP = "Orvane"
findings = []


def check(ok, what):
    if not ok:
        findings.append(what)
    return ok


def wait_for(get, seconds=20.0):
    end = time.time() + seconds
    while time.time() < end:
        found = get()
        if found:
            return found
        time.sleep(0.1)
    return None


def children(node):
    out = []
    for i in range(node.get_child_count()):
        c = node.get_child_at_index(i)
        if c is not None:
            out.append(c)
    return out


def walk(node, depth=0):
    yield node, depth
    if depth < 16:
        for c in children(node):
            yield from walk(c, depth + 1)


def find_app():
    desktop = Atspi.get_desktop(0)
    for a in children(desktop):
        if a.get_name() == APP:
            return a
    return None


def focused(node):
    return node.get_state_set().contains(Atspi.StateType.FOCUSED)


def text_of(node):
    t = node.get_text_iface()
    return t.get_text(0, t.get_character_count()) if t is not None else None


def press(node):
    action = node.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        return False
    return action.do_action(0)


def top_level(app, name):
    for c in children(app):
        if c.get_name() == name:
            return c
    return None


def named(root, role, name):
    for n, _ in walk(root):
        if n.get_role_name() == role and n.get_name() == name:
            return n
    return None


def key(keysym):
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)


def main():
    try:
        Atspi.get_desktop(0).get_child_count()
    except Exception as e:  # no registry on this bus
        print("skipped: the accessibility bus did not answer:", e)
        return 77
    app = wait_for(find_app)
    if app is None:
        print("the tool never appeared on the accessibility bus")
        return 1
    # States as they are now, not as a cache last heard of them.
    app.set_cache_mask(Atspi.Cache.NONE)
    main_window = wait_for(lambda: next((c for c in children(app) if c.get_role_name() == "frame"), None))
    check(main_window is not None, "no main window (frame)")

    nodes = list(walk(main_window))
    items = [n.get_name() for n, _ in nodes if n.get_role_name() == "menu item"]
    print("menu items:", items)
    check(all(i == i.strip() for i in items), "menu items named with blanks: %r" % [i for i in items if i != i.strip()])
    for wanted in ("Save As...", "Send Data...", "Exit / Save"):
        check(wanted in items, "no menu item named %r" % wanted)

    bars = [n for n, _ in nodes if n.get_role_name() == "tool bar"]
    boxes = [c.get_name() for b in bars for c in children(b) if c.get_role_name() == "check box"]
    print("tool bar check boxes:", boxes)
    check(all(boxes), "an unnamed check box in the tool bar")

    texts = [n.get_name() for n, _ in nodes if n.get_role_name() == "text"]
    print("text boxes:", texts)
    check("Settings file" in texts, "the settings file's box has no name")
    check(all(texts), "an unnamed text box")

    # A label's text is not on the bus: its name carries the number.
    values = [n.get_name() for n, _ in nodes if n.get_role_name() == "label" and " value" in n.get_name()]
    print("level values:", values)
    check(len(values) == 9, "not nine level values: %d" % len(values))
    check(all(re.fullmatch(r".+ value: [-+]?\d+", v) for v in values), "a level value without its number")

    status = [n for n, _ in nodes if n.get_role_name() == "status bar"]
    fields = [n.get_name() for s in status for n, _ in walk(s) if n.get_role_name() == "label"]
    print("status bar:", fields)
    for prefix in ("Port: COM1", "Camera: camera 0", "Port state: open", "Last action: "):
        check(any(f.startswith(prefix) for f in fields), "no status field %r" % prefix)

    # Receive & Send, opened from its menu item by the item's own action.
    send = named(main_window, "menu item", "Send Data...")
    if check(send is not None and press(send), "Send Data... cannot be pressed"):
        traffic = wait_for(lambda: top_level(app, "Receive & Send"), 10)
        role = traffic.get_role_name() if traffic else None
        print("Receive & Send:", role)
        check(role in ("frame", "window"), "Receive & Send is a %r, not a window" % role)

    # The camera list: with the focus on a button below the table, no cell says it has it.
    listed = named(main_window, "menu item", "Camera List...")
    if check(listed is not None and press(listed), "Camera List... cannot be pressed"):
        dialog = wait_for(lambda: top_level(app, "Camera List"), 10)
        if check(dialog is not None, "no Camera List window"):
            ids = named(dialog, "text", "IDs")
            ids.get_component_iface().grab_focus()
            ids.get_editable_text_iface().set_text_contents("5,7")
            wait_for(lambda: focused(ids), 5)
            key(0xFF0D)  # Return: the IDs into the table
            table = named(dialog, "table", "Cameras")
            cells = lambda: [c for c in children(table) if c.get_role_name() == "table cell"]
            wait_for(lambda: any(c.get_name() == "7" for c in cells()), 5)
            print("camera list cells:", [c.get_name() for c in cells() if c.get_name()])
            # By the keyboard, as a user goes there: Tab from the IDs box to the table.
            for _ in range(4):
                if focused(table):
                    break
                key(0xFF09)
                wait_for(lambda: focused(table), 1)
            check(focused(table), "Tab does not reach the table")
            in_table = [c.get_name() for c in cells() if focused(c)]
            print("focused cells while the table has the focus:", in_table)
            check(len(in_table) == 1, "the table's current cell is not the focused one: %r" % in_table)
            back_up = named(dialog, "push button", "Back Up...")
            key(0xFF09)  # on to the button below
            wait_for(lambda: focused(back_up), 5)
            after = [c.get_name() for c in cells() if focused(c)]
            print("focused cells with the focus on Back Up...:", after)
            check(focused(back_up), "Back Up... did not take the focus")
            check(not after, "cells still focused after the focus left the table: %r" % after)

    for f in findings:
        print("FINDING:", f)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
