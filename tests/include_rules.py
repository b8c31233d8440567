#!/usr/bin/env python3
"""The product's folders are floors: every #include of a project header names
"folder/file.h" of its own folder or of one it stands on, only toolkit/
includes Qt, and only serial/ the system's headers of lines: terminals and
sockets. The simulator in tools/ stands on modbus/ and serial/, and opens
its own end of a line with those headers; its rooms are "tools/slave/file.h".
Within serial/ the units (a file.h with its file.cpp) stand on each other
without a circle: no unit includes, at once or through others, one that
includes it.

  include_rules.py ROOT              check the tree at ROOT; exit 1 on a breach
  include_rules.py --self-test ROOT  plant breaches in copies of ROOT and
                                     check that each one is caught
"""
import pathlib
import re
import shutil
import sys
import tempfile

# The folders whose units must not include each other in a circle.
CIRCLE_FREE = {"serial"}
# The folders each folder may include from: itself and what it links, down.
ALLOWED = {
    "toolkit": {"toolkit"},
    "serial": {"serial"},
    "modbus": {"modbus", "serial"},
    "commands": {"commands", "modbus", "serial", "toolkit"},
    "app": {"app", "commands", "serial", "toolkit"},
    # The slave simulator speaks the protocol on a line, with no window.
    "tools": {"tools", "modbus", "serial"},
}
# The folders one level down that a floor's headers may be in.
SUBFOLDERS = {"tools": {"slave"}}
SOURCES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT = re.compile(r"^(Q[A-Za-z]|qt)")
LINES = re.compile(r"^(termios\.h|sys/socket\.h|netdb\.h|netinet/|arpa/inet\.h)")


def circles(units):
    """One circle for each set of units that include each other: every
    include on it, "file:line: text", from the unit first in order back to
    it. units: unit -> [(unit it includes, where)]."""
    # Tarjan's strongly connected components, without recursion.
    index, low, stack, on_stack, components = {}, {}, [], set(), []
    for start in sorted(units):
        if start in index:
            continue
        work = [(start, iter(units[start]))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            for target, _ in edges:
                if target not in index:
                    index[target] = low[target] = len(index)
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(units.get(target, []))))
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    component = set()
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        component.add(member)
                        if member == node:
                            break
                    if len(component) > 1:
                        components.append(component)
    found = []
    for component in components:
        first = min(component)
        # The shortest way from first back to itself within the component:
        # came[unit] is the unit before it on the way and the include between.
        came, queue, closing = {}, [first], None
        while closing is None:
            node = queue.pop(0)
            for target, where in units[node]:
                if target == first:
                    closing = (node, where)
                    break
                if target in component and target not in came:
                    came[target] = (node, where)
                    queue.append(target)
        node, where = closing
        path = [where]
        while node != first:
            node, where = came[node]
            path.append(where)
        found.append(" -> ".join(reversed(path)) + ": an include circle")
    return found


def breaches(root):
    found = []
    units = {}
    for folder, allowed in ALLOWED.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCES:
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, name = match.groups()
                where = f"{path.relative_to(root)}:{number}: {line.strip()}"
                if quote == "<":
                    if QT.match(name) and folder != "toolkit":
                        found.append(f"{where}: Qt outside toolkit/")
                    if LINES.match(name) and folder not in ("serial", "tools"):
                        found.append(f"{where}: a line's system header outside serial/")
                    continue
                parts = name.split("/")
                nested = len(parts) == 3 and parts[1] in SUBFOLDERS.get(parts[0], ())
                if not (len(parts) == 2 or nested) or parts[0] not in ALLOWED or ".." in parts:
                    found.append(f'{where}: not of the form "folder/file.h"')
                elif parts[0] not in allowed:
                    found.append(f"{where}: {folder}/ may not include from {parts[0]}/")
                elif folder in CIRCLE_FREE and parts[0] == folder:
                    unit = f"{folder}/{path.relative_to(root / folder).with_suffix('')}"
                    target = f"{parts[0]}/{pathlib.PurePath(parts[1]).with_suffix('')}"
                    units.setdefault(unit, [])
                    if target != unit:
                        units[unit].append((target, where))
    return found + circles(units)


def self_test(root):
    plants = [
        ("serial/exchange.cpp", '#include "commands/activity_log.h"'),
        ("modbus/frame.cpp", '#include "toolkit/toolkit.h"'),
        ("toolkit/controls.cpp", '#include "commands/control_ids.h"'),
        ("commands/read_command.cpp", '#include "app/event_loop.h"'),
        ("serial/exchange.cpp", '#include "../commands/activity_log.h"'),
        ("modbus/frame.cpp", '#include "link_settings.h"'),
        ("commands/activity_log.cpp", "#include <QString>"),
        ("tools/slave/main.cpp", '#include "commands/control_ids.h"'),
        ("tools/slave/main.cpp", "#include <QByteArray>"),
        ("tools/slave/serve.cpp", '#include "tools/other/answers.h"'),
        ("tools/slave/serve.cpp", '#include "serial/slave/exchange.h"'),
        ("modbus/framing.cpp", "#include <sys/socket.h>"),
        ("commands/port_commands.cpp", "#include <termios.h>"),
        # Circles: two units through their headers, two through their .cpp
        # files, and three round.
        ("serial/clock.h", '#include "serial/serial_port.h"'),
        ("serial/network_line.cpp", '#include "serial/serial_port.h"'),
        ("serial/line_types.h", '#include "serial/link_settings.h"'),
    ]
    failures = 0
    for target, line in plants:
        with tempfile.TemporaryDirectory() as scratch:
            copy = pathlib.Path(scratch)
            for folder in ALLOWED:
                shutil.copytree(root / folder, copy / folder)
            planted = copy / target
            planted.write_text(line + "\n" + planted.read_text(encoding="utf-8"), encoding="utf-8")
            if not any(line in breach for breach in breaches(copy)):
                print(f"not caught: {line} in {target}")
                failures += 1
    return failures


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        return 1 if self_test(pathlib.Path(sys.argv[2])) else 0
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    found = breaches(pathlib.Path(sys.argv[1]))
    for breach in found:
        print(breach)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
