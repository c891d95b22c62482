#!/usr/bin/env python3
"""Checks that the rooms of the source tree stand on each other in one direction only.

Every folder of sources is one room (its nested folders belong to it, its tests/ and testing/ folders
are left out). A room stands on a floor; a room may include and link only itself and rooms on lower
floors, and of the rooms of one program (its `owner`) only its own: one program never reaches into
another program's rooms.

    floor  rooms
     0     platform/core
     1     platform/com, xml, sock, dao, inet, lame        (on core alone)
     2     platform/cd, ui                                  (on com)
     3     platform/mm, browser                             (mm on cd; browser on ui)
     4     platform/media                                   (on mm and ui)
     5     dblib, netlib, widgets, logwriter                (the system's libraries; the log writer is an
                                                            in-process server whose interface the jukebox uses)
     6     recorder/capture                                 (the capture modules, built into the recorder and the jukebox)
     7+    the programs: the jukebox's rooms services < player < zones | remote < app, the maintenance
           rooms files < salvage < admin | convert, recorder, controller

Two things are read: the include lines of every source (a relative include is resolved against the
including file; angle brackets too), and the DEPS of each library of the tree's CMakeLists.txt files.
Each use against the rule is printed as "file:line: ..."; so is a folder of sources that no room of
the table holds, so a new room is placed before it is used. The exit status is 1 when there is any.

    check-layers.py [source tree]
"""
import os
import re
import sys

# room: (floor, owner). Rooms of one owner see each other only by floor; shared rooms (owner None) are
# seen by every room above them.
ROOMS = {
    "platform/core": (0, None),
    "platform/com": (1, None),
    "platform/xml": (1, None),
    "platform/sock": (1, None),
    "platform/dao": (1, None),
    "platform/inet": (1, None),
    "platform/lame": (1, None),
    "platform/cd": (2, None),
    "platform/ui": (2, None),
    "platform/mm": (3, None),
    "platform/browser": (3, None),
    "platform/media": (4, None),
    "dblib": (5, None),
    "netlib": (5, None),
    "widgets": (5, None),
    "logwriter": (5, None),
    "recorder/capture": (6, None),
    "jukebox/services": (7, "jukebox"),
    "jukebox/player": (8, "jukebox"),
    "jukebox/zones": (9, "jukebox"),
    "jukebox/remote": (9, "jukebox"),
    "jukebox/app": (10, "jukebox"),
    "maintenance/files": (7, "maintenance"),
    "maintenance/salvage": (8, "maintenance"),
    "maintenance/admin": (9, "maintenance"),
    "maintenance/convert": (9, "maintenance"),
    "recorder": (7, "recorder"),
    "controller": (7, "controller"),
}
# Folders of the tree that are not rooms of the programs: what they include is not checked.
NOT_ROOMS = ("bench", "resources", "scripts", "tests", "docs", "cmake", "out")
LEFT_OUT = ("tests", "testing")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
LIBRARY = re.compile(r"qh_library\s*\(\s*NAME\s+(\S+)(.*?)\)", re.S)


def room_of(relative_path):
    """The room a path of the tree lies in (the longest room folder that holds it), or None."""
    path = relative_path.replace(os.sep, "/")
    best = None
    for room in ROOMS:
        if (path == room or path.startswith(room + "/")) and (best is None or len(room) > len(best)):
            best = room
    return best


def may_use(room, other):
    if other == room:
        return True
    floor, owner = ROOMS[room]
    other_floor, other_owner = ROOMS[other]
    return other_floor < floor and other_owner in (None, owner)


def is_left_out(relative_path):
    parts = relative_path.replace(os.sep, "/").split("/")
    return (parts[0] in NOT_ROOMS or parts[0].startswith("build") or parts[0].startswith(".")
            or any(part in LEFT_OUT for part in parts[:-1]))


def resolve_include(top, including_file, included):
    """The included file as a path relative to `top`, or None when it is not one of the tree's files."""
    if room_of(included) is not None:
        return os.path.normpath(included)
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), included))
    if os.path.isfile(os.path.join(top, beside)):
        return beside
    return None


def sources(top):
    for folder, subfolders, files in os.walk(top):
        subfolders[:] = sorted(name for name in subfolders if not is_left_out(os.path.relpath(os.path.join(folder, name, "x"), top)))
        for name in sorted(files):
            relative = os.path.relpath(os.path.join(folder, name), top)
            if name.endswith(SOURCE_SUFFIXES) and not is_left_out(relative):
                yield relative


def include_faults(top):
    faults = []
    unplaced = set()
    for relative in sources(top):
        room = room_of(relative)
        if room is None:
            unplaced.add(os.path.dirname(relative))
            continue
        with open(os.path.join(top, relative), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve_include(top, relative, match.group(1))
                target_room = room_of(target) if target else None
                if target_room and not may_use(room, target_room):
                    faults.append(f"{relative}:{number}: {room} includes {target} of {target_room}")
    faults += [f"{folder}: sources in a folder that no room of the layer table holds" for folder in sorted(unplaced)]
    return faults


def libraries(top):
    """(CMakeLists.txt path, line, library name, room, DEPS) of every library outside tests."""
    found = []
    for folder, subfolders, files in os.walk(top):
        subfolders[:] = sorted(name for name in subfolders if not name.startswith("."))
        if "CMakeLists.txt" not in files:
            continue
        cmake = os.path.relpath(os.path.join(folder, "CMakeLists.txt"), top)
        room = room_of(os.path.dirname(cmake))
        if room is None or is_left_out(cmake):
            continue
        with open(os.path.join(top, cmake), encoding="utf-8") as source:
            text = source.read()
        for match in LIBRARY.finditer(text):
            deps = match.group(2).split("DEPS", 1)[1].split() if "DEPS" in match.group(2) else []
            found.append((cmake, text.count("\n", 0, match.start()) + 1, match.group(1), room, deps))
    return found


def library_faults(top):
    found = libraries(top)
    room_of_library = {name: room for _, _, name, room, _ in found}
    faults = []
    for cmake, line, name, room, deps in found:
        for dep in deps:
            dep_room = room_of_library.get(dep)
            if dep_room and not may_use(room, dep_room):
                faults.append(f"{cmake}:{line}: {name} of {room} links {dep} of {dep_room}")
    return faults


def main(arguments):
    top = arguments[1] if len(arguments) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = include_faults(top) + library_faults(top)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} use(s) against the layers (see the script's head)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
