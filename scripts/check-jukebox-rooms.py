#!/usr/bin/env python3
"""Checks that the jukebox's rooms stand on each other in one direction only.

    services  the narrow interfaces and shared numbers; includes no other room
    player    the engines; stands on services
    zones     the zone windows; stand on player and services
    remote    the control port; stands on player and services (beside zones, not on it)
    app       the application and main window on top; may use every room

Two things are read: the include lines of every source of a room outside its tests (a relative include
is resolved against the including file), and the DEPS of each room's library in its CMakeLists.txt.
Each use of a room the rule does not allow is printed as "file:line: ..."; the exit status is 1 when
there is any, 0 otherwise.

    check-jukebox-rooms.py [source tree]
"""
import os
import re
import sys

ROOMS = ("services", "player", "zones", "remote", "app")
ALLOWED = {
    "services": {"services"},
    "player": {"services", "player"},
    "zones": {"services", "player", "zones"},
    "remote": {"services", "player", "remote"},
    "app": set(ROOMS),
}
# The libraries the rooms build, by room (the jukebox's dialogs are part of the application).
LIBRARY_ROOM = {
    "qh_jukebox_services": "services",
    "qh_jukebox_player": "player",
    "qh_jukebox_zones": "zones",
    "qh_jukebox_remote": "remote",
    "qh_jukebox_app": "app",
    "qh_jukebox_dialogs": "app",
}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
LIBRARY = re.compile(r"qh_library\s*\(\s*NAME\s+(\S+)(.*?)\)", re.S)


def room_of(relative_path):
    """The room a path of the source tree lies in, or None outside the jukebox's rooms."""
    parts = relative_path.replace(os.sep, "/").split("/")
    if len(parts) >= 3 and parts[0] == "jukebox" and parts[1] in ROOMS:
        return parts[1]
    return None


def is_test_source(relative_path):
    return "tests" in relative_path.replace(os.sep, "/").split("/")


def resolve_include(top, including_file, included):
    """The included file as a path relative to `top`, or None when it is not one of the tree's files."""
    if included.startswith("jukebox/"):
        return os.path.normpath(included)
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), included))
    if os.path.isfile(os.path.join(top, beside)):
        return beside
    return None


def include_faults(top):
    faults = []
    jukebox = os.path.join(top, "jukebox")
    for folder, _, files in os.walk(jukebox):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            relative = os.path.relpath(os.path.join(folder, name), top)
            room = room_of(relative)
            if room is None or room == "app" or is_test_source(relative):
                continue
            with open(os.path.join(top, relative), encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = resolve_include(top, relative, match.group(1))
                    target_room = room_of(target) if target else None
                    if target_room and target_room not in ALLOWED[room]:
                        faults.append(f"{relative}:{number}: the {room} room includes {target} of the {target_room} room")
    return faults


def library_faults(top):
    faults = []
    for room in ROOMS:
        cmake = os.path.join(top, "jukebox", room, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        with open(cmake, encoding="utf-8") as source:
            text = source.read()
        for match in LIBRARY.finditer(text):
            library_room = LIBRARY_ROOM.get(match.group(1), room)
            line = text.count("\n", 0, match.start()) + 1
            deps = match.group(2).split("DEPS", 1)[1].split() if "DEPS" in match.group(2) else []
            for dep in deps:
                dep_room = LIBRARY_ROOM.get(dep)
                if dep_room and dep_room not in ALLOWED[library_room]:
                    faults.append(f"{os.path.relpath(cmake, top)}:{line}: {match.group(1)} links {dep} of the {dep_room} room")
    return faults


def main(arguments):
    top = arguments[1] if len(arguments) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = include_faults(top) + library_faults(top)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-jukebox-rooms: {len(faults)} use(s) of a room against the rule (see the script's head)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
