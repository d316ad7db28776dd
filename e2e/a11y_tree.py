#!/usr/bin/python3
"""Prints, as JSON, what a screen reader sees of the file tree of the running application
named in argv[1]: every tree and tree item with its name, level, states, and whether the
focus is on it or on a tree item inside it."""
import json
import sys

import pyatspi

WANTED = {pyatspi.ROLE_TREE: 'tree', pyatspi.ROLE_TREE_ITEM: 'tree item'}
STATES = {
    'expandable': pyatspi.STATE_EXPANDABLE,
    'expanded': pyatspi.STATE_EXPANDED,
    'selected': pyatspi.STATE_SELECTED,
    'focusable': pyatspi.STATE_FOCUSABLE,
    'focused': pyatspi.STATE_FOCUSED,
}


def attributes(acc):
    try:
        return dict(a.split(':', 1) for a in acc.getAttributes() if ':' in a)
    except Exception:
        return {}


def walk(acc, out, depth=0):
    if acc is None or depth > 60:
        return
    role = acc.getRole()
    if role in WANTED:
        states = acc.getState()
        out.append({
            'role': WANTED[role],
            'name': acc.name,
            'level': attributes(acc).get('level'),
            **{key: states.contains(state) for key, state in STATES.items()},
        })
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), out, depth + 1)


def main():
    app_name = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == app_name:
            walk(app, found)
    print(json.dumps(found, ensure_ascii=False))


main()
