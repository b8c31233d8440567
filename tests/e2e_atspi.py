#!/usr/bin/python3
"""The tool as a screen reader or a test robot meets it on the AT-SPI bus.

Started by e2e_atspi.sh inside a D-Bus session of its own, with DISPLAY set to
a private Xvfb server:

    e2e_atspi.py VARLONA PORT SLAVE_LOG ECHO_PORT

Starts VARLONA with Qt's AT-SPI bridge on, lists every control with its role
and name, checks the names, then opens PORT and reads two registers from the
simulator by pressing the buttons through the bus alone, and reads the log
back item by item; reads the exception status by the button of "Gerät".
Then reads from ECHO_PORT, a simulator that echoes each
request, first without and then with the menu's echo option. Exit code 0
when everything holds.
"""
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

varlona, port, slave_log, echo_port = sys.argv[1:5]

STAMP = re.compile(r"^\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\] ")

# Role and name of every control that must be on the bus, in window order.
# Combo boxes are named by their current text, so they are not listed here;
# their caption is their label (checked below).
EXPECTED = [
    ("text", "Port"),
    ("spin button", "Slave-ID"),
    ("spin button", "Timeout (ms)"),
    ("push button", "Scannen"),
    ("push button", "Öffnen"),
    ("push button", "Schließen"),
    ("image", "www.varlona.example.org"),
    ("text", "Startadresse (dez.):"),
    ("text", "Anzahl:"),
    ("push button", "Lesen"),
    ("text", "Adresse (dez.):"),
    ("text", "Wert:"),
    ("push button", "Schreiben – Einzelnes Register (FC 06)"),
    ("text", "Startadresse (dez.):"),
    ("text", "Werte (CSV):"),
    ("push button", "Schreiben – Mehrere Register (FC 16)"),
    ("push button", "Log löschen"),
]
COMBO_CAPTIONS = ["Port", "Baudrate", "Parität", "Datenbits", "Stoppbits", "Typ:"]


def fail(message):
    print("e2e_atspi: FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def pump(seconds):
    """Lets the bus deliver its events for a while."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def wait_until(what, condition, seconds=10, shown=None):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        pump(0.05)
    fail(what + (f" (it reads {shown()!r})" if shown else ""))


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def descendants(node):
    for child in children(node):
        if child is None:
            continue
        yield child
        # The log's lines are read on their own, below.
        if child.getRoleName() != "list":
            yield from descendants(child)


def window(title):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Varlona":
            for frame in children(app):
                if frame.getRoleName() == "frame" and frame.name == title:
                    return frame
    return None


def find(root, role, name):
    for node in descendants(root):
        if node.getRoleName() == role and node.name == name:
            return node
    fail(f"no {role} named {name!r}")


def press(root, name):
    find(root, "push button", name).queryAction().doAction(0)


def pressed(main, log, name, failure):
    """Presses the button and waits for the four lines of a transaction in
    the log; the log's length before and the requests the simulator logged."""
    before = log.childCount
    press(main, name)
    wait_until(failure, lambda: log.childCount >= before + 4)
    pump(0.3)
    with open(slave_log) as f:
        return before, f.read().split("\n")[:-1]


def listing(root, title):
    print(f"--- {title}: role, name (description)")
    for node in descendants(root):
        description = f" ({node.description})" if node.description else ""
        print(f"  {node.getRoleName()}: {node.name!r}{description}")


def lines(log):
    return [item.name for item in children(log)]


def check(main):
    listing(main, "main window")
    found = [(n.getRoleName(), n.name) for n in descendants(main)]
    at = 0
    for expected in EXPECTED:
        try:
            at = found.index(expected, at) + 1
        except ValueError:
            fail(f"{expected[0]} {expected[1]!r} missing or out of window order")
    for caption in COMBO_CAPTIONS:
        label = find(main, "label", caption)
        targets = [
            t.getRoleName()
            for r in label.getRelationSet()
            if r.getRelationType() == pyatspi.RELATION_LABEL_FOR
            for t in (r.getTarget(i) for i in range(r.getNTargets()))
        ]
        if targets != ["combo box"]:
            fail(f"label {caption!r} labels {targets}, not its combo box")

    # The log: the one list that sits directly in the window's area.
    area = children(main)[0]
    logs = [c for c in children(area) if c.getRoleName() == "list"]
    if len(logs) != 1:
        fail(f"expected one list in the window area, found {len(logs)}")
    log = logs[0]
    start = lines(log)
    if [STAMP.sub("", line) for line in start[-1:]] != ["Bereit."]:
        fail(f"log after start-up reads {start}")

    events = []

    def record(event):
        if event.source == log:
            events.append((event.type, event.any_data.name if event.any_data else None))
        elif event.source.getRoleName() == "list item" and event.source.parent == log:
            events.append((event.type, event.source.name))

    # Qt's bridge reports a child gone only to those that also listen for
    # state changes, as screen readers do.
    pyatspi.Registry.registerEventListener(record, "object:children-changed", "object:state-changed")

    menu_focus = []

    def record_menu(event):
        source = event.source
        if source is not None and source.getRoleName() == "menu item" and event.detail1 == 1:
            menu_focus.append(source.name)

    pyatspi.Registry.registerEventListener(record_menu, "object:state-changed:focused")

    find(main, "text", "Port").queryEditableText().setTextContents(port)
    press(main, "Öffnen")
    wait_until("the port did not open", lambda: any("Port geöffnet: " in l for l in lines(log)))
    before, requests = pressed(main, log, "Lesen", "the read did not finish")
    request = "01 03 00 00 00 02 C4 0B"
    if requests != [request]:
        fail(f"the simulator received {requests}")
    expected = [
        f"TX (8 B): {request}",
        "RX (9 B): 01 03 04 00 00 00 01 3B F3",
        "OK: FC03 – 2 Register ab 0x0000 (0)",
        "    0x0000 (0) = $0000 (0), 0x0001 (1) = $0001 (1)",
    ]
    read = lines(log)[before:]
    if not all(STAMP.match(line) for line in read):
        fail(f"lines without a time stamp: {read}")
    if [STAMP.sub("", line) for line in read] != expected:
        fail(f"the log reads {read}, expected {expected}")
    selected = [item.getState().contains(pyatspi.STATE_SELECTED) for item in children(log)]
    if selected != [False] * (len(selected) - 1) + [True]:
        fail(f"not only the newest line is selected: {selected}")
    added = [name for kind, name in events if kind == "object:children-changed:add"]
    if added[-4:] != read:
        fail(f"children added on the bus: {added}")
    print("--- log after the read:")
    for line in lines(log):
        print("  " + line)

    # A frame of the tab "Gerät", its button pressed by its name on the bus:
    # the simulator's exception status, coils 0 to 7 as it starts.
    before, requests = pressed(
        main, log, "Lesen – Ausnahmestatus (FC 07)", "the exception status was not read"
    )
    if requests[1:] != ["01 07 41 E2"]:
        fail(f"the simulator received {requests}")
    expected = [
        "TX (4 B): 01 07 41 E2",
        "RX (5 B): 01 07 AA A2 4F",
        "OK: FC07 – Ausnahmestatus $AA",
        "    Bit 0 = 0, Bit 1 = 1, Bit 2 = 0, Bit 3 = 1, Bit 4 = 0, Bit 5 = 1, Bit 6 = 0, Bit 7 = 1",
    ]
    status_read = [STAMP.sub("", line) for line in lines(log)[before:]]
    if status_read != expected:
        fail(f"the log reads {status_read}, expected {expected}")

    # The keyboard in the log: Up selects the line before, and the reader is
    # told that the focus is on it now. A click on the newest line, where
    # the bus says it is drawn, puts the focus there (there is no window
    # manager to activate the window otherwise).
    box = children(log)[-1].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "b1c")
    wait_until("the log took no focus", lambda: log.getState().contains(pyatspi.STATE_FOCUSED))
    pyatspi.Registry.generateKeyboardEvent(0xFF52, None, pyatspi.KEY_SYM)  # Up
    wait_until(
        "Up did not select the line before",
        lambda: children(log)[-2].getState().contains(pyatspi.STATE_SELECTED),
    )
    pump(0.3)
    focused = [name for kind, name in events if kind == "object:state-changed:focused"]
    if focused[-1:] != [lines(log)[-2]]:
        fail(f"focus reported on {focused}")

    # More than one line selected: each carries the selected state, and the
    # list hands the selection over as the selected rows of a table, which
    # a reader may add to.
    last = log.childCount - 1
    table = log.queryTable()
    table.addRowSelection(0)
    wait_until("the first line was not added to the selection", lambda: table.nSelectedRows == 2)
    if list(table.getSelectedRows()) != [0, last - 1]:
        fail(f"selected rows {list(table.getSelectedRows())}, expected [0, {last - 1}]")
    states = [item.getState().contains(pyatspi.STATE_SELECTED) for item in children(log)]
    if [i for i, selected in enumerate(states) if selected] != [0, last - 1]:
        fail(f"selected states {states}")

    # The context menu of a right click on a selected line: the keys walk
    # its items, which a reader hears by their captions; the selection stays.
    # A popup is no child of the application on the bus, so its items are
    # known by the focus they take.
    box = children(log)[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "b3c")
    pump(0.5)
    for _ in range(4):
        pyatspi.Registry.generateKeyboardEvent(0xFF54, None, pyatspi.KEY_SYM)  # Down
        pump(0.2)
    pyatspi.Registry.generateKeyboardEvent(0xFF1B, None, pyatspi.KEY_SYM)  # Escape
    pump(0.3)
    walked = []
    for name in menu_focus:
        if not walked or walked[-1] != name:
            walked.append(name)
    if walked != ["Kopieren", "Alles auswählen", "Log speichern...", "Log löschen"]:
        fail(f"the log's context menu items heard: {menu_focus}")
    if table.nSelectedRows != 2:
        fail("the right click on a selected line changed the selection")

    asked = log.childCount
    press(main, "Log löschen")
    wait_until("the log was not cleared", lambda: log.childCount == 0)
    pump(0.3)
    removed = [kind for kind, _ in events if kind == "object:children-changed:remove"]
    if len(removed) != asked:
        fail(f"{len(removed)} children removed on the bus for {asked} lines")

    pyatspi.Registry.deregisterEventListener(record, "object:children-changed",
                                             "object:state-changed")
    pyatspi.Registry.deregisterEventListener(record_menu, "object:state-changed:focused")
    check_echo(main, log)

    items = [c.name for c in descendants(main) if c.getRoleName() == "menu item"]
    for caption in ("Log speichern...", "Ergebnisse als CSV speichern..."):
        if caption not in items:
            fail(f"no menu item {caption!r} among {items}")
    info = [c for c in descendants(main) if c.getRoleName() == "menu item" and c.name == "Info..."]
    if len(info) != 1:
        fail("no menu item 'Info...'")
    info[0].queryAction().doAction(0)
    wait_until("the info window did not open", lambda: window("Info") is not None)
    info_window = window("Info")
    listing(info_window, "info window")
    find(info_window, "image", "Danke!")


def menu_item(main, name):
    items = [c for c in descendants(main) if "menu item" in c.getRoleName() and c.name == name]
    if len(items) != 1:
        fail(f"no menu item {name!r}")
    return items[0]


def status(main):
    labels = [n.name for n in descendants(main) if n.getRoleName() == "label"]
    return next((name for name in labels if name.startswith("Status: ")), None)


def error_box():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Varlona":
            for frame in children(app):
                if frame is not None and frame.name == "Fehler":
                    return frame
    return None


def error_box_text():
    return [n.name for n in descendants(error_box()) if n.getRoleName() == "label"]


def check_echo(main, log):
    """An adapter that echoes: the read fails without the option and works with it."""
    for name in ("RS-485 (Senderumschaltung durch den Treiber)", "Echo der Anfrage überspringen"):
        if menu_item(main, name).getState().contains(pyatspi.STATE_CHECKED):
            fail(f"menu item {name!r} is checked at start")
    find(main, "text", "Port").queryEditableText().setTextContents(echo_port)
    press(main, "Öffnen")
    wait_until("the echoing port did not open", lambda: status(main) is not None
               and status(main) == f"Status: Offen ({echo_port} @ 9600 Baud, 8N1)")
    before = log.childCount
    press(main, "Lesen")
    hint = ("    Hinweis: Echo der Anfrage empfangen (Zweidraht-RS-485-Adapter?): im Menü "
            "„Echo der Anfrage überspringen“ wählen oder das Echo am Adapter abschalten.")
    wait_until("the read without the option did not end with the echo hint",
               lambda: [STAMP.sub("", line) for line in lines(log)[-1:]] == [hint], 10,
               lambda: lines(log)[before:])
    failed = [STAMP.sub("", line) for line in lines(log)[before:]]
    if not failed[1].startswith("! ") or not failed[2].startswith("    Empfangen ("):
        fail(f"the failed read logs {failed}")
    print("--- a read from the echoing port without the option:")
    for line in failed:
        print("  " + line)
    # The error box holds the command until it is closed.
    wait_until("no error box", lambda: error_box() is not None)
    print(f"--- error box: {error_box_text()!r}")
    press(error_box(), "OK")
    wait_until("the error box stayed open", lambda: error_box() is None)

    echo = menu_item(main, "Echo der Anfrage überspringen")
    echo.queryAction().doAction(0)
    wait_until("the echo option was not checked",
               lambda: echo.getState().contains(pyatspi.STATE_CHECKED))
    # Taken at the next open, as the line settings are.
    if status(main) != f"Status: Offen ({echo_port} @ 9600 Baud, 8N1)":
        fail(f"the status line changed before the open: {status(main)!r}")
    press(main, "Öffnen")
    wanted = f"Status: Offen ({echo_port} @ 9600 Baud, 8N1, Echo)"
    wait_until(f"the status line does not read {wanted!r}", lambda: status(main) == wanted, 5,
               lambda: status(main))
    before = log.childCount
    press(main, "Lesen")
    wait_until("the read with the option did not finish", lambda: log.childCount >= before + 4)
    pump(0.3)
    read = [STAMP.sub("", line) for line in lines(log)[before:]]
    expected = [
        "TX (8 B): 01 03 00 00 00 02 C4 0B",
        "RX (9 B): 01 03 04 00 00 00 01 3B F3",
        "OK: FC03 – 2 Register ab 0x0000 (0)",
        "    0x0000 (0) = $0000 (0), 0x0001 (1) = $0001 (1)",
    ]
    if read != expected:
        fail(f"the read with the echo option logs {read}, expected {expected}")
    press(main, "Schließen")


def main():
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    tool = subprocess.Popen([varlona], env=env)
    try:
        wait_until("the main window is not on the bus", lambda: window("Varlona") is not None, 45)
        check(window("Varlona"))
    finally:
        tool.terminate()
        try:
            tool.wait(5)
        except subprocess.TimeoutExpired:
            tool.kill()
            tool.wait()
    print("e2e_atspi: PASS: every control named on the bus; the log reads back TX and RX; its "
          "selection as table rows; menu and context menu items by their captions; an echoing "
          "adapter fails a read without the echo option and serves it with it")


main()
