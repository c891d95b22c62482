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
including file; angle brackets too), and the targets of the rooms' CMake files (CMakeLists.txt and
*.cmake): every library (qh_library with its DEPS, add_library), program (add_executable) and module
(add_library MODULE), with what target_link_libraries adds to each. The test programs (qh_gtest) and the CMake files of tests/ and
testing/ folders are outside the rule, as the sources of those folders are. Four rules follow:
  - a source includes only what its room may use;
  - a target links only libraries of rooms its room may use;
  - a room that builds a library links, through its libraries (directly or through the libraries they
    link), a library of every room whose headers its sources include, so the build's graph says what
    the sources stand on. (A room that builds no library, only a module, is not held to this.)
  - a host thread is made only by platform/core's HostThread.cpp (no other source names std::thread,
    std::jthread or pthread_create outside a comment), the one place that turns the host's refusal of
    a thread into an answer its caller handles.
Each use against a rule is printed as "file:line: ..."; so is a folder of sources that no room of the
table holds, so a new room is placed before it is used. The exit status is 1 when there is any.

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
# The one source that makes the host's threads, and what making one looks like elsewhere.
THREAD_OWNER = "platform/core/HostThread.cpp"
THREAD_MAKING = re.compile(r"\bstd::j?thread\b(?!::)|\bpthread_create\s*\(")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
# The CMake commands that make a target or add to its links; none of their arguments holds a ")".
TARGET_COMMAND = re.compile(r"\b(qh_library|add_library|add_executable|target_link_libraries)\s*\(([^)]*)\)")
QH_LIBRARY_KEYWORDS = ("NAME", "SOURCES", "GLOB")
LINK_KEYWORDS = ("PRIVATE", "PUBLIC", "INTERFACE", "LINK_PRIVATE", "LINK_PUBLIC", "LINK_INTERFACE_LIBRARIES")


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


def without_comments(text):
    """CMake text with each line's comment blanked (a "#" inside a quoted string stays); lines keep their places."""
    lines = []
    for line in text.split("\n"):
        quoted = False
        for at, char in enumerate(line):
            if char == '"':
                quoted = not quoted
            elif char == "#" and not quoted:
                line = line[:at]
                break
        lines.append(line)
    return "\n".join(lines)


class Target:
    """A library, program or module of a room, and the libraries it links, each with the line that names it."""

    def __init__(self, name, kind, room, cmake, line):
        self.name, self.kind, self.room, self.cmake, self.line = name, kind, room, cmake, line
        self.links = []  # (library, line)


def cmake_files(top):
    """The CMakeLists.txt and *.cmake files of the rooms, outside tests/ and testing/ folders."""
    for folder, subfolders, files in os.walk(top):
        subfolders[:] = sorted(name for name in subfolders if not name.startswith("."))
        for name in sorted(files):
            relative = os.path.relpath(os.path.join(folder, name), top)
            if ((name == "CMakeLists.txt" or name.endswith(".cmake")) and room_of(os.path.dirname(relative))
                    and not is_left_out(relative)):
                yield relative


def targets(top):
    """name -> Target for every library, program and module outside tests/ and testing/ folders."""
    found = {}
    for cmake in cmake_files(top):
        room = room_of(os.path.dirname(cmake))
        with open(os.path.join(top, cmake), encoding="utf-8") as source:
            text = without_comments(source.read())
        for match in TARGET_COMMAND.finditer(text):
            command, words = match.group(1), match.group(2).split()
            line = text.count("\n", 0, match.start()) + 1
            if not words:
                continue
            if command == "qh_library":
                if len(words) < 2 or words[0] != "NAME":
                    continue
                target = found.setdefault(words[1], Target(words[1], "library", room, cmake, line))
                if "DEPS" in words:
                    deps = words[words.index("DEPS") + 1:]
                    deps = deps[:next((at for at, word in enumerate(deps) if word in QH_LIBRARY_KEYWORDS), len(deps))]
                    target.links += [(dep, line) for dep in deps]
            elif command == "add_library":
                kind = "module" if len(words) > 1 and words[1] == "MODULE" else "library"
                found.setdefault(words[0], Target(words[0], kind, room, cmake, line))
            elif command == "add_executable":
                found.setdefault(words[0], Target(words[0], "program", room, cmake, line))
            elif words[0] in found:  # target_link_libraries of a target of the tree
                found[words[0]].links += [(dep, line) for dep in words[1:] if dep not in LINK_KEYWORDS]
    return found


def library_faults(top):
    """Every link of a library, program or module to a library of a room its room may not use."""
    found = targets(top)
    faults = []
    for target in found.values():
        for dep, line in target.links:
            dep_target = found.get(dep)
            if dep_target and dep_target.kind == "library" and not may_use(target.room, dep_target.room):
                faults.append(f"{target.cmake}:{line}: {target.kind} {target.name} of {target.room} links {dep} "
                              f"of {dep_target.room}")
    return faults


def linked_rooms(found, room):
    """The rooms whose libraries the libraries of `room` link, directly or through the libraries they link."""
    seen = set()
    waiting = [name for name, target in found.items() if target.room == room and target.kind == "library"]
    while waiting:
        for dep, _ in found[waiting.pop()].links:
            if dep in found and found[dep].kind == "library" and dep not in seen:
                seen.add(dep)
                waiting.append(dep)
    return {found[name].room for name in seen}


def first_includes(top):
    """(room, included room) -> ("file:line", header) of the first include of the other room's header in the room."""
    first = {}
    for relative in sources(top):
        room = room_of(relative)
        if room is None:
            continue
        with open(os.path.join(top, relative), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                target = resolve_include(top, relative, match.group(1)) if match else None
                target_room = room_of(target) if target else None
                if target_room and target_room != room:
                    first.setdefault((room, target_room), (f"{relative}:{number}", target))
    return first


def unlinked_faults(top):
    """Every room with a library that includes a room it may use, one with a library, without linking it."""
    found = targets(top)
    libraries_of = {}
    for target in found.values():
        if target.kind == "library":
            libraries_of.setdefault(target.room, []).append(target)
    faults = []
    linked = {}
    for (room, other), (where, header) in sorted(first_includes(top).items()):
        # An include against the floors is a fault of its own; linking that room would be another.
        if room not in libraries_of or other not in libraries_of or not may_use(room, other):
            continue
        if room not in linked:
            linked[room] = linked_rooms(found, room)
        if other not in linked[room]:
            first = min(libraries_of[room], key=lambda target: (target.cmake, target.line))
            names = " or ".join(sorted(target.name for target in libraries_of[other]))
            faults.append(f"{first.cmake}:{first.line}: the libraries of {room} link no {names} of {other}, "
                          f"though {where} includes {header}")
    return faults


def thread_faults(top):
    faults = []
    for relative in sources(top):
        if relative.replace(os.sep, "/") == THREAD_OWNER:
            continue
        with open(os.path.join(top, relative), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                if THREAD_MAKING.search(line.split("//")[0]):
                    faults.append(f"{relative}:{number}: makes a host thread itself; {THREAD_OWNER} makes them")
    return faults


def all_faults(top):
    return include_faults(top) + library_faults(top) + unlinked_faults(top) + thread_faults(top)


def main(arguments):
    top = arguments[1] if len(arguments) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = all_faults(top)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} use(s) against the layers (see the script's head)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
