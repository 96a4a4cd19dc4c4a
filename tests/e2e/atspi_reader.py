#!/usr/bin/env python3
"""Reads the running Grabnote as a screen reader does, over AT-SPI.

  atspi_reader.py text [PID]      the text of the pane ("Texte capturé"),
                                  of the program of that process id when
                                  several run
  atspi_reader.py unnamed TITLE   the controls of the window with this
                                  title that have no name, one per line as
                                  "role: description", then a last line
                                  "controls: N" with how many it looked at
  atspi_reader.py focused         "role: name" of what has the keyboard
                                  focus
  atspi_reader.py listen SECONDS  the pane's text changes heard for that
                                  long, one per line as "insert OFFSET TEXT"
                                  or "delete OFFSET TEXT"; "listening"
                                  first, once it listens

  atspi_reader.py extents FROM TO where the pane draws each of its
                                  characters from offset FROM to TO, one
                                  per line as "X Y WIDTH HEIGHT" on the
                                  screen
  atspi_reader.py caret           the pane's caret offset, then where its
                                  selection starts and ends: "CARET START
                                  END"

  atspi_reader.py button NAME     where the shown button of that name is
                                  on the screen, as "X Y WIDTH HEIGHT"
  atspi_reader.py menu-item NAME  the same for an item of the menu that is
                                  open, found as a screen reader finds it:
                                  from the item the keyboard reaches first
                                  (the caller presses Down once "listening"
                                  is printed); then a line "role: states"
  atspi_reader.py states NAME     "role: states" of the shown controls of
                                  that name, one per line
  atspi_reader.py focus           each control that takes the keyboard
                                  focus from now on (an open menu's items
                                  too), one per line as "role: name", until
                                  it is ended; "listening" first, once it
                                  listens

  atspi_reader.py serve           reads one of the questions above a line
                                  (its words apart by tabs) from the
                                  standard input, and answers each as
                                  above, then a line "end CODE" with what
                                  it would have exited with: one reader
                                  for many quick questions

Prints nothing and exits 1 when Grabnote is not on the bus.
"""
import sys

import pyatspi

# The roles that a user operates: each needs a name to be told apart.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LINK, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
}


def application(pid=None):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name.lower() == "grabnote" and (
                pid is None or app.get_process_id() == pid):
            return app
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


# A checkable tool button is told as a check box.
BUTTONS = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX}
# A checkable menu item is told as a check box too.
MENU_ITEMS = {
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM,
    pyatspi.ROLE_CHECK_BOX,
}


def shown_named(app, name):
    """The controls of that name on show (in any of the program's windows)."""
    for node in descendants(app):
        if node.name == name and node.getState().contains(pyatspi.STATE_SHOWING):
            yield node


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return f"{box.x} {box.y} {box.width} {box.height}"


def states(node):
    names = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
    return f"{node.getRoleName()}: {' '.join(names)}"


def pane_text(app):
    """The text interface of the pane, or None."""
    for node in descendants(app):
        if node.getRole() == pyatspi.ROLE_TEXT and node.name == "Texte capturé":
            return node.queryText()
    return None


def main(argv):
    app = application(int(argv[2]) if argv[1] == "text" and len(argv) > 2 else None)
    if app is None:
        return 1
    # What is asked is read anew, not from what an earlier question kept.
    app.clearCache()
    if argv[1] in ("text", "tail", "extents", "caret"):
        text = pane_text(app)
        if text is None:
            return 1
    if argv[1] == "text":
        sys.stdout.write(text.getText(0, text.characterCount))
        return 0
    if argv[1] == "tail":
        # The pane's character count, then its last characters.
        count = text.characterCount
        tail = text.getText(max(0, count - int(argv[2])), count)
        sys.stdout.write(f"{count}\n{tail}")
        return 0
    if argv[1] == "extents":
        for offset in range(int(argv[2]), int(argv[3])):
            x, y, width, height = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
            print(f"{x} {y} {width} {height}")
        return 0
    if argv[1] == "caret":
        start, end = (text.getSelection(0) if text.getNSelections()
                      else (text.caretOffset, text.caretOffset))
        print(f"{text.caretOffset} {start} {end}")
        return 0
    if argv[1] == "unnamed":
        windows = [w for w in app if w is not None and w.name == argv[2]]
        if not windows:
            return 1
        count = 0
        for node in descendants(windows[0]):
            if node.getRole() not in CONTROLS:
                continue
            if not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            count += 1
            if not node.name.strip():
                print(f"{node.getRoleName()}: {node.description}")
        print(f"controls: {count}")
        return 0
    if argv[1] == "focused":
        for node in descendants(app):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                print(f"{node.getRoleName()}: {node.name}")
                return 0
        return 1
    if argv[1] == "button":
        for node in shown_named(app, argv[2]):
            if node.getRole() in BUTTONS:
                print(extents(node))
                return 0
        return 1
    if argv[1] == "menu-item":
        # An open menu is not among the program's windows on the bus: it is
        # reached through the item that takes the focus, then its siblings.
        name = argv[2]
        found = []

        def focused(event):
            item = event.source
            if item is None or item.getRole() not in MENU_ITEMS or not event.detail1:
                return
            for sibling in item.parent or []:
                if sibling is not None and sibling.name == name:
                    found.append(f"{extents(sibling)}\n{states(sibling)}")
                    pyatspi.Registry.stop()
                    return

        pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
        # The caller ends a reader that hears nothing.
        print("listening", flush=True)
        pyatspi.Registry.start()
        if not found:
            return 1
        print(found[0])
        return 0
    if argv[1] == "focus":
        def took(event):
            if event.source is not None and event.detail1:
                print(f"{event.source.getRoleName()}: {event.source.name}", flush=True)

        pyatspi.Registry.registerEventListener(took, "object:state-changed:focused")
        print("listening", flush=True)
        pyatspi.Registry.start()
        return 0
    if argv[1] == "states":
        for node in shown_named(app, argv[2]):
            print(states(node))
        return 0
    if argv[1] == "listen":
        from gi.repository import GLib

        def heard(event):
            if event.source is not None and event.source.name == "Texte capturé":
                kind = event.type.minor or event.type.detail
                text = str(event.any_data).replace("\r", "\\r").replace("\n", "\\n")
                print(f"{kind} {event.detail1} {text}", flush=True)

        pyatspi.Registry.registerEventListener(heard, "object:text-changed")
        GLib.timeout_add(int(float(argv[2]) * 1000), pyatspi.Registry.stop)
        print("listening", flush=True)
        pyatspi.Registry.start()
        return 0
    return 2


def serve():
    from gi.repository import GLib
    context = GLib.MainContext.default()
    for line in sys.stdin:
        # What the bus told meanwhile (programs that came or went).
        while context.pending():
            context.iteration(False)
        code = main(["serve"] + line.rstrip("\n").split("\t"))
        print(f"end {code}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(serve() if sys.argv[1:2] == ["serve"] else main(sys.argv))
