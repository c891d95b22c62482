#!/usr/bin/env python3
"""Checks that the rooms of the source tree stand on each other in one direction only, and that the
programs carry no test code.

Every folder of sources is one room (its nested folders belong to it). A room stands on a floor; a room
may include and link only itself and rooms on lower floors, and of the rooms of one program (its `owner`)
only its own: one program never reaches into another program's rooms.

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

Test code is every source in a tests/ or testing/ folder, in bench/ or in the top tests/ folder, and
every target made there or built from such a source (the test programs, the test libraries, the
benchmarks). Test code may include and link every room; no room's own code may include or link test code.

Two things are read:
  - the include lines of every source of the tree, each resolved against the including file's folder,
    then against the top of the tree (angle brackets too);
  - CMake's own account of the build: the tree is configured (tests and benchmarks on) in a folder of
    the check's, where a script included by project() writes, once every CMake file is read, each
    target with its folder, sources and the libraries it names (LINK_LIBRARIES and
    INTERFACE_LINK_LIBRARIES, every configuration's), and CMake's file API (its codemodel) tells the
    CMake file and line that makes each target and that links each library. So a link counts wherever
    it is written (any room's CMake file, the top CMakeLists.txt, maintenance/CMakeLists.txt), however it
    is written (a variable, a generator expression such as $<LINK_ONLY:...>, a helper function), and
    only if CMake keeps it.
Six rules follow:
  - a room's source includes only what its room may use, and no test code;
  - a room's target links only libraries of rooms its room may use, and no test library;
  - a room that builds a library links, through its libraries (directly or through the libraries they
    link), a library of every room whose headers its sources include, so the build's graph says what
    the sources stand on. (A room that builds no library, only a module, is not held to this.);
  - sources outside test code lie in a room of the table, so a new room is placed before it is used;
  - so do the targets outside test code (a library made in the top CMakeLists.txt is in no room);
  - a host thread is made only by platform/core's HostThread.cpp (no other source outside test code
    names std::thread, std::jthread or pthread_create outside a comment), the one place that turns the
    host's refusal of a thread into an answer its caller handles.
Each use against a rule is printed as "file:line: ..."; the exit status is 1 when there is any, 2 when
CMake cannot configure the tree.

Not read, and so not held: an include through an include folder other than the top of the tree and the
including file's own folder; sources in resources/, scripts/, docs/, cmake/ and build folders; a link
to a library by a path or a linker flag (-lname) instead of its target's name, or by an ALIAS name; a
target an option leaves out of a build with the tests and benchmarks on.

    check-layers.py [source tree] [--configure-in FOLDER] [--cmake CMAKE]

FOLDER is where the tree is configured (kept, so the next run only reconfigures it); a scratch folder,
removed after, by default.
"""
import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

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
# Top folders that hold test code only.
TEST_TOPS = ("bench", "tests")
# Folders of a room that hold its test code.
TEST_FOLDERS = ("tests", "testing")
# Top folders whose sources are not read: none of them is code of the programs.
NOT_READ = ("resources", "scripts", "docs", "cmake", "out")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
# The one source that makes the host's threads, and what making one looks like elsewhere.
THREAD_OWNER = "platform/core/HostThread.cpp"
THREAD_MAKING = re.compile(r"\bstd::j?thread\b(?!::)|\bpthread_create\s*\(")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
# CMake's kinds of target, as the check names them; the others (custom targets) link nothing.
KINDS = {"STATIC_LIBRARY": "library", "SHARED_LIBRARY": "library", "OBJECT_LIBRARY": "library",
         "INTERFACE_LIBRARY": "library", "EXECUTABLE": "program", "MODULE_LIBRARY": "module"}
# The project's CMake helper functions: a target made or linked in one is told by the line that calls it.
HELPERS = "cmake/"
NOT_READ_NOTE = ("check-layers: not read: includes through other include folders, sources in "
                 + ", ".join(f"{folder}/" for folder in NOT_READ)
                 + " and build folders, links by path, flag or ALIAS name (see the script's head)")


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


def is_test_code(relative_path):
    """Whether a file of the tree (or a folder, given as "folder/x") is test code."""
    parts = relative_path.replace(os.sep, "/").split("/")
    return parts[0] in TEST_TOPS or any(part in TEST_FOLDERS for part in parts[:-1])


def is_read(relative_path):
    parts = relative_path.replace(os.sep, "/").split("/")
    return not (parts[0] in NOT_READ or parts[0].startswith("build") or parts[0].startswith("."))


def resolve_include(top, including_file, included):
    """The included file as a path relative to `top`, or None when it is not one of the tree's files: the
    file beside the including one, as the compiler looks first, else the tree's (a room's header need not
    exist to be against the rule)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), included))
    if os.path.isfile(os.path.join(top, beside)):
        return beside
    if not included.startswith(".") and (room_of(included) is not None or os.path.isfile(os.path.join(top, included))):
        return os.path.normpath(included)
    return None


def sources(top):
    for folder, subfolders, files in os.walk(top):
        subfolders[:] = sorted(name for name in subfolders if is_read(os.path.relpath(os.path.join(folder, name, "x"), top)))
        for name in sorted(files):
            relative = os.path.relpath(os.path.join(folder, name), top)
            if name.endswith(SOURCE_SUFFIXES) and is_read(relative):
                yield relative


def includes(top, relative):
    """(line, included file of the tree) of each include line of a source."""
    with open(os.path.join(top, relative), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            target = resolve_include(top, relative, match.group(1)) if match else None
            if target:
                yield number, target


def product_sources(top):
    """(source, its room) of every source of the tree outside test code; the room is None outside every room."""
    for relative in sources(top):
        if not is_test_code(relative):
            yield relative, room_of(relative)


def include_faults(top):
    faults = []
    unplaced = set()
    for relative, room in product_sources(top):
        if room is None:
            unplaced.add(os.path.dirname(relative))
            continue
        for number, target in includes(top, relative):
            target_room = room_of(target)
            if is_test_code(target):
                faults.append(f"{relative}:{number}: {room} includes {target}, test code")
            elif target_room and not may_use(room, target_room):
                faults.append(f"{relative}:{number}: {room} includes {target} of {target_room}")
    faults += [f"{folder}: sources in a folder that no room of the layer table holds" for folder in sorted(unplaced)]
    return faults


class Target:
    """A library, program or module of the build: where it is made, whether it is test code, and the
    libraries it names itself, each with the place of the command that links it."""

    def __init__(self, name, kind, made, room, test):
        self.name, self.kind, self.made, self.room, self.test = name, kind, made, room, test
        self.links = {}  # library name -> "file:line"

    def describe(self):
        return f"{self.kind} {self.name} of {self.room}"


class ConfigureFailed(Exception):
    pass


# Included by the tree's project() (CMAKE_PROJECT_INCLUDE): once the top folder is read, writes each target
# of the build with its kind, folder, sources and the libraries it names itself (LINK_LIBRARIES and
# INTERFACE_LINK_LIBRARIES, as written, generator expressions and all). CMake's codemodel names a target's
# libraries with what they bring along, and leaves out INTERFACE libraries without sources.
LINKS_SCRIPT = """
set(_qh_layers_out "${CMAKE_BINARY_DIR}/layers-links.txt")
file(WRITE "${_qh_layers_out}" "")
function(_qh_layers_write directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} SOURCE_DIR)
    set(sources "")
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(sources ${target} SOURCES)
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    get_target_property(interface_sources ${target} INTERFACE_SOURCES)
    string(REPLACE "\n" " " line "${target}\t${type}\t${folder}\t${sources};${interface_sources}\t${links};${interface}")
    file(APPEND "${_qh_layers_out}" "${line}\n")
  endforeach()
  get_property(subfolders DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    _qh_layers_write("${subfolder}")
  endforeach()
endfunction()
if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _qh_layers_write "${CMAKE_SOURCE_DIR}")
endif()
"""
# A target's name in a link item ("qh_core", "$<LINK_ONLY:qh_core>", "Threads::Threads").
NAME = re.compile(r"[A-Za-z0-9_.+-]+(?:::[A-Za-z0-9_.+-]+)*")


def configure(top, folder, cmake):
    """Configures the tree in `folder` with a request for CMake's codemodel and the script that writes
    each target's own links; returns the reply folder."""
    query = os.path.join(folder, ".cmake", "api", "v1", "query")
    os.makedirs(query, exist_ok=True)
    open(os.path.join(query, "codemodel-v2"), "w").close()
    script = os.path.join(folder, "layers-links.cmake")
    with open(script, "w", encoding="utf-8") as out:
        out.write(LINKS_SCRIPT)
    links = os.path.join(folder, "layers-links.txt")
    if os.path.exists(links):
        os.remove(links)
    command = [cmake, "-S", os.path.abspath(top), "-B", folder, "-DQH_BUILD_TESTS=ON", "-DQH_BUILD_BENCH=ON",
               f"-DCMAKE_PROJECT_INCLUDE={script}"]
    if not os.path.exists(os.path.join(folder, "CMakeCache.txt")) and shutil.which("ninja"):
        command += ["-G", "Ninja"]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0 or not os.path.exists(links):
        raise ConfigureFailed(f"{' '.join(command)} failed:\n{done.stdout[-4000:]}")
    return os.path.join(folder, ".cmake", "api", "v1", "reply")


def place(graph, node, top):
    """"file:line" of a backtrace node: the first frame, from the innermost out, in a CMake file of the
    tree outside the project's helper functions."""
    first = None
    while node is not None:
        entry = graph["nodes"][node]
        path = graph["files"][entry["file"]]
        if os.path.isabs(path):
            path = os.path.relpath(path, top)
        if "line" in entry:
            first = first or f"{path}:{entry['line']}"
            if not path.startswith(HELPERS) and not path.startswith(".."):
                return f"{path}:{entry['line']}"
        node = entry.get("parent")
    return first


def read_codemodel(top, reply):
    """name -> ("file:line" that makes the target, {library: "file:line" of the command that links it})."""
    indexes = sorted(glob.glob(os.path.join(reply, "index-*.json")))
    if not indexes:
        raise ConfigureFailed(f"CMake wrote no file-API reply in {reply}")
    with open(indexes[-1], encoding="utf-8") as index_file:
        index = json.load(index_file)
    with open(os.path.join(reply, index["reply"]["codemodel-v2"]["jsonFile"]), encoding="utf-8") as model_file:
        configuration = json.load(model_file)["configurations"][0]
    read, names = {}, {}
    for entry in configuration["targets"]:
        with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as target_file:
            data = json.load(target_file)
        names[data["id"]] = data["name"]
        read[data["name"]] = data
    model = {}
    for name, data in read.items():
        graph = data["backtraceGraph"]
        model[name] = (place(graph, data.get("backtrace"), top),
                       {names[dependency["id"]]: place(graph, dependency.get("backtrace"), top)
                        for dependency in data.get("dependencies", []) if dependency["id"] in names})
    return model


def relative_to(top, path):
    return os.path.relpath(path, os.path.abspath(top)).replace(os.sep, "/")


def read_targets(top, folder, reply):
    """name -> Target of every library, program and module of the configured build."""
    model = read_codemodel(top, reply)
    rows = []
    with open(os.path.join(folder, "layers-links.txt"), encoding="utf-8") as links_file:
        for line in links_file:
            name, kind, made_in, sources, links = line.rstrip("\n").split("\t")
            if kind in KINDS:
                rows.append((name, kind, made_in, sources, links))
    found = {}
    for name, kind, made_in, sources, links in rows:
        made, _ = model.get(name, (None, {}))
        made = made or relative_to(top, os.path.join(made_in, "CMakeLists.txt"))
        folder_of_target = os.path.dirname(made.split(":", 1)[0])
        own_sources = [relative_to(top, source if os.path.isabs(source) else os.path.join(made_in, source))
                       for source in sources.split(";") if source and "$<" not in source and not source.endswith("-NOTFOUND")]
        test = is_test_code(folder_of_target + "/x") or any(
            is_test_code(source) for source in own_sources if not source.startswith("..") and is_read(source))
        found[name] = Target(name, KINDS[kind], made, room_of(folder_of_target), test)
    for name, kind, made_in, sources, links in rows:
        places = model.get(name, (None, {}))[1]
        for library in NAME.findall(links):
            if library in found and library != name and found[library].kind == "library":
                found[name].links[library] = places.get(library) or found[name].made
    return found


def library_faults(found):
    """Every target outside a room, and every link of a room's target to test code or to a room its room
    may not use."""
    faults = []
    for target in sorted(found.values(), key=lambda target: target.name):
        if target.test:
            continue
        if target.room is None:
            faults.append(f"{target.made}: {target.kind} {target.name} is made where no room of the layer table is")
            continue
        for library, where in sorted(target.links.items()):
            linked = found[library]
            if linked.test:
                faults.append(f"{where}: {target.describe()} links {library}, test code ({linked.made})")
            elif linked.room and not may_use(target.room, linked.room):
                faults.append(f"{where}: {target.describe()} links {library} of {linked.room}")
    return faults


def linked_libraries(found, targets):
    """The libraries the targets link, directly or through the libraries they link."""
    seen = set()
    waiting = [library for target in targets for library in target.links]
    while waiting:
        library = waiting.pop()
        if library not in seen:
            seen.add(library)
            waiting += found[library].links
    return seen


def first_includes(top):
    """(room, included room) -> ("file:line", header) of the first include of the other room's header in the room."""
    first = {}
    for relative, room in product_sources(top):
        if room is None:
            continue
        for number, target in includes(top, relative):
            target_room = room_of(target)
            if target_room and target_room != room and not is_test_code(target):
                first.setdefault((room, target_room), (f"{relative}:{number}", target))
    return first


def unlinked_faults(top, found):
    """Every room with a library that includes a room it may use, one with a library, without linking it."""
    libraries_of = {}
    for target in found.values():
        if target.kind == "library" and target.room and not target.test:
            libraries_of.setdefault(target.room, []).append(target)
    faults = []
    for (room, other), (where, header) in sorted(first_includes(top).items()):
        # An include against the floors is a fault of its own; linking that room would be another.
        if room not in libraries_of or other not in libraries_of or not may_use(room, other):
            continue
        linked = {found[library].room for library in linked_libraries(found, libraries_of[room])}
        if other not in linked:
            first = min(libraries_of[room], key=lambda target: target.made)
            names = " or ".join(sorted(target.name for target in libraries_of[other]))
            faults.append(f"{first.made}: the libraries of {room} link no {names} of {other}, "
                          f"though {where} includes {header}")
    return faults


def thread_faults(top):
    """Every source outside test code, but the one owner, that makes a host thread itself."""
    faults = []
    for relative, _ in product_sources(top):
        if relative.replace(os.sep, "/") == THREAD_OWNER:
            continue
        with open(os.path.join(top, relative), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                if THREAD_MAKING.search(line.split("//")[0]):
                    faults.append(f"{relative}:{number}: makes a host thread itself; {THREAD_OWNER} makes them")
    return faults


def all_faults(top, folder=None, cmake="cmake"):
    """Every use against the rules; the tree is configured in `folder`, or in a scratch folder."""
    scratch = None if folder else tempfile.mkdtemp(prefix="check-layers-")
    try:
        found = read_targets(top, folder or scratch, configure(top, folder or scratch, cmake))
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    return include_faults(top) + library_faults(found) + unlinked_faults(top, found) + thread_faults(top)


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("top", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--configure-in", help="the folder to configure the tree in (kept); a scratch one by default")
    parser.add_argument("--cmake", default="cmake")
    options = parser.parse_args(arguments[1:])
    try:
        faults = all_faults(options.top, options.configure_in, options.cmake)
    except ConfigureFailed as failure:
        print(f"check-layers: {failure}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    print(NOT_READ_NOTE, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} use(s) against the layers (see the script's head)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
