#!/usr/bin/python3
"""Prints, as JSON, what a screen reader sees of the running application named in argv[1]:
every accessible of the wanted roles (by default trees and tree items; argv[2] may name others,
comma-separated, as AT-SPI names them, such as "list box,list item,push button") with its
role, name, level and states."""
import json
import sys

import pyatspi

DEFAULT_ROLES = 'tree,tree item'
STATES = {
    'expandable': pyatspi.STATE_EXPANDABLE,
    'expanded': pyatspi.STATE_EXPANDED,
    'selected': pyatspi.STATE_SELECTED,
    'focusable': pyatspi.STATE_FOCUSABLE,
    'focused': pyatspi.STATE_FOCUSED,
    'pressed': pyatspi.STATE_PRESSED,
}


def attributes(acc):
    try:
        return dict(a.split(':', 1) for a in acc.getAttributes() if ':' in a)
    except Exception:
        return {}


def walk(acc, wanted, out, depth=0):
    if acc is None or depth > 60:
        return
    role = acc.getRoleName()
    if role in wanted:
        states = acc.getState()
        out.append({
            'role': role,
            'name': acc.name,
            'level': attributes(acc).get('level'),
            'live': attributes(acc).get('live'),
            **{key: states.contains(state) for key, state in STATES.items()},
        })
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), wanted, out, depth + 1)


def main():
    app_name = sys.argv[1]
    wanted = set((sys.argv[2] if len(sys.argv) > 2 else DEFAULT_ROLES).split(','))
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == app_name:
            walk(app, wanted, found)
    print(json.dumps(found, ensure_ascii=False))


main()
