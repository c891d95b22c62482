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

Test code is every file in a tests/ or testing/ folder, in bench/ or in the top tests/ folder, and every
target made there (by a CMake file in such a folder: the test programs, the test libraries, the
benchmarks). What a target is, the folder that makes it decides, never one of its sources: a target made
in a room is the room's, whatever it builds. Test code may include and link every room; no room's own
code may include, link or build test code.

Two things are read:
  - the files of the tree's code: every file with a suffix of SOURCE_SUFFIXES (.h, .hpp, .cpp, .cc, .c,
    .cxx, .inl, .ipp, .tcc and the like), every file a target of the build names as its source, and
    every file of the tree one of those includes, whatever its name. Comments are left out of every
    scan, and texts (string and character literals) of the scan for threads. Each include line is
    resolved against the including file's folder, then against the top of the tree (angle brackets too);
  - CMake's own account of the build: the tree is configured (tests and benchmarks on) in a folder of
    the check's, where a script included by project() writes, once every CMake file is read, each
    target with its folder, sources and the libraries it names (LINK_LIBRARIES and
    INTERFACE_LINK_LIBRARIES, every configuration's); CMake's file API (its codemodel) tells the CMake
    file and line that makes each target and adds each source, and CMake's trace of the configure the
    line of each command that links a library (target_link_libraries, set_property or
    set_target_properties of LINK_LIBRARIES or INTERFACE_LINK_LIBRARIES). So a link counts wherever it
    is written (any room's CMake file, the top CMakeLists.txt, maintenance/CMakeLists.txt), however it
    is written (a variable, a generator expression such as $<LINK_ONLY:...>, a helper function), and
    only if CMake keeps it; it is told at the line that writes it (in a helper function of cmake/, at
    the line that calls the helper).
These rules follow:
  - a room's file includes only what its room may use, and no test code; an include whose file a macro
    names (#include NAME) is refused in a room, as the check cannot tell what it includes;
  - a room's target links only libraries of rooms its room may use, and no test library; it builds no
    file of test code and no file of a room its room may not use;
  - a room that builds a library links, through its libraries (directly or through the libraries they
    link), a library of every room whose headers its files include, so the build's graph says what
    the files stand on. (A room that builds no library, only a module, is not held to this.);
  - files outside test code lie in a room of the table, so a new room is placed before it is used;
  - so do the targets outside test code (a library made in the top CMakeLists.txt is in no room);
  - a host thread is made only by platform/core's HostThread.cpp, the one place that turns the host's
    refusal of a thread into an answer its caller handles: no other file outside test code names
    std::thread, std::jthread, std::async, pthread_create, thrd_create or SDL_CreateThread outside a
    comment or a text; and as a file of a room could name them by another name, no room's file gives
    the std namespace another name (namespace host = std;, a #define that stands for std) or brings all
    of it in (using namespace std;).
Each use against a rule is printed as "file:line: ..."; the exit status is 1 when there is any, 2 when
CMake cannot configure the tree.

Not read, and so not held: an include through an include folder other than the top of the tree and the
including file's own folder; files in resources/, scripts/, docs/, cmake/, out/ and build folders; a
file only a target names that lies outside the tree (a generated source); the preprocessor's choices
(an include or a thread inside #if 0 counts), and a name a macro pastes together (##); a link to a
library by a path or a linker flag (-lname) instead of its target's name, or by an ALIAS name; a link
made by link_libraries(), told at the line that makes the target; a target an option leaves out of a
build with the tests and benchmarks on.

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
# Top folders whose files are not read: none of them is code of the programs.
NOT_READ = ("resources", "scripts", "docs", "cmake", "out")
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".h++", ".inl", ".inc", ".ipp", ".tcc", ".tpp",
                   ".c", ".cc", ".cpp", ".cxx", ".c++", ".cppm", ".ixx")
# The one source that makes the host's threads, and what making one looks like elsewhere.
THREAD_OWNER = "platform/core/HostThread.cpp"
THREAD_MAKING = re.compile(r"\bstd\s*::\s*(?:j?thread\b(?!\s*::)|async\b)|\b(?:pthread_create|thrd_create|SDL_CreateThread\w*)\b")
# Another name of the std namespace, or all of it brought in: a thread made through it would not show.
STD_RENAMED = re.compile(r"\bnamespace\s+\w+\s*=\s*(?:::\s*)?std\s*;|\busing\s+namespace\s+(?:::\s*)?std\s*;"
                         r"|^[ \t]*#[ \t]*define[ \t]+\w+[ \t]+(?:::[ \t]*)?std[ \t]*(?:::[ \t]*)?$", re.M)
# An include line: the file in quotes or angle brackets, or (a computed include) anything else.
INCLUDE = re.compile(r'^[ \t]*#[ \t]*(?:include|include_next|import)\b[ \t]*(?:[<"]([^">\n]+)[">]|([^\s<"].*))?')
# A comment, or a text (a string or character literal, raw strings too), of C or C++.
COMMENT_OR_TEXT = re.compile(r"""
    (?P<comment>//(?:\\\n|[^\n])*|/\*.*?(?:\*/|\Z))
  | (?P<text>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)"|(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
""", re.S | re.X)
# CMake's kinds of target, as the check names them; the others (custom targets) link nothing.
KINDS = {"STATIC_LIBRARY": "library", "SHARED_LIBRARY": "library", "OBJECT_LIBRARY": "library",
         "INTERFACE_LIBRARY": "library", "EXECUTABLE": "program", "MODULE_LIBRARY": "module"}
# The project's CMake helper functions: a target made or linked in one is told by the line that calls it.
HELPERS = "cmake/"


def not_read_note(doc):
    """The paragraph of a check's head that says what it does not read: said there once, printed by the check."""
    paragraph = next(part for part in doc.split("\n\n") if part.startswith("Not read"))
    return " ".join(paragraph.split())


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
    return not (parts[0] in NOT_READ or parts[0] in ("", "..") or parts[0].startswith("build") or parts[0].startswith("."))


def blanked(text, texts=True):
    """The text with its comments (and its texts, unless `texts` is false) turned to spaces: every line and
    column stays where it was."""
    def blank(match):
        if match.lastgroup == "comment" or texts:
            return re.sub(r"[^\n]", " ", match.group(0))
        return match.group(0)
    return COMMENT_OR_TEXT.sub(blank, text)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def text_of(top, relative):
    with open(os.path.join(top, relative), encoding="utf-8", errors="replace") as source:
        return source.read()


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


def include_lines(top, relative):
    """(line, included file of the tree or None, the macro of a computed include or None) of each include
    line of a file outside comments."""
    for number, line in enumerate(blanked(text_of(top, relative), texts=False).split("\n"), 1):
        match = INCLUDE.match(line)
        if match and match.group(1):
            yield number, resolve_include(top, relative, match.group(1)), None
        elif match and match.group(2):
            yield number, None, match.group(2).strip()


def includes(top, relative):
    """(line, included file of the tree) of each include line of a file."""
    for number, target, _ in include_lines(top, relative):
        if target:
            yield number, target


def sources(top, named=()):
    """Every file the checks read: the tree's files with a source suffix, the files of the tree that
    targets name (`named`), and every file of the tree one of them includes, whatever its name."""
    found = set()
    for folder, subfolders, files in os.walk(top):
        subfolders[:] = [name for name in subfolders if is_read(os.path.relpath(os.path.join(folder, name, "x"), top))]
        found.update(os.path.relpath(os.path.join(folder, name), top) for name in files if name.endswith(SOURCE_SUFFIXES))
    found = {relative for relative in found if is_read(relative)}
    found.update(relative for relative in named if is_read(relative) and os.path.isfile(os.path.join(top, relative)))
    waiting = sorted(found)
    while waiting:
        for _, target in includes(top, waiting.pop()):
            if target not in found and is_read(target) and os.path.isfile(os.path.join(top, target)):
                found.add(target)
                waiting.append(target)
    return sorted(found)


def product_sources(files):
    """(file, its room) of every file read outside test code; the room is None outside every room."""
    for relative in files:
        if not is_test_code(relative):
            yield relative, room_of(relative)


def include_faults(top, files):
    faults = []
    unplaced = set()
    for relative, room in product_sources(files):
        if room is None:
            unplaced.add(os.path.dirname(relative))
            continue
        for number, target, macro in include_lines(top, relative):
            target_room = room_of(target) if target else None
            if macro:
                faults.append(f"{relative}:{number}: {room} includes the file {macro} names, which the check cannot follow")
            elif target and is_test_code(target):
                faults.append(f"{relative}:{number}: {room} includes {target}, test code")
            elif target_room and not may_use(room, target_room):
                faults.append(f"{relative}:{number}: {room} includes {target} of {target_room}")
    faults += [f"{folder}: sources in a folder that no room of the layer table holds" for folder in sorted(unplaced)]
    return faults


class Target:
    """A library, program or module of the build: where it is made, whether it is test code, the files of
    the tree it builds and the libraries it names itself, each with the place of the command that adds or
    links it."""

    def __init__(self, name, kind, made, room, test):
        self.name, self.kind, self.made, self.room, self.test = name, kind, made, room, test
        self.sources = {}  # file of the tree -> "file:line"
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
# A path in a source item, generator expressions ($<$<CONFIG:Debug>:path>) and all.
SOURCE_PATH = re.compile(r"[^<>:;,$]+")


def configure(top, folder, cmake):
    """Configures the tree in `folder` with a request for CMake's codemodel, a trace of every command and
    the script that writes each target's own links; returns the reply folder."""
    query = os.path.join(folder, ".cmake", "api", "v1", "query")
    os.makedirs(query, exist_ok=True)
    open(os.path.join(query, "codemodel-v2"), "w").close()
    script = os.path.join(folder, "layers-links.cmake")
    with open(script, "w", encoding="utf-8") as out:
        out.write(LINKS_SCRIPT)
    links = os.path.join(folder, "layers-links.txt")
    for written in (links, os.path.join(folder, "layers-trace.json")):
        if os.path.exists(written):
            os.remove(written)
    command = [cmake, "-S", os.path.abspath(top), "-B", folder, "-DQH_BUILD_TESTS=ON", "-DQH_BUILD_BENCH=ON",
               f"-DCMAKE_PROJECT_INCLUDE={script}", "--trace-expand", "--trace-format=json-v1",
               f"--trace-redirect={os.path.join(folder, 'layers-trace.json')}"]
    if not os.path.exists(os.path.join(folder, "CMakeCache.txt")) and shutil.which("ninja"):
        command += ["-G", "Ninja"]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0 or not os.path.exists(links):
        raise ConfigureFailed(f"{' '.join(command)} failed:\n{done.stdout[-4000:]}")
    return os.path.join(folder, ".cmake", "api", "v1", "reply")


def told_at(frames, top):
    """"file:line" of a call stack (outermost first, each (file, line)): its innermost frame in a CMake
    file of the tree outside the project's helper functions, else its innermost frame."""
    places = []
    for path, line in frames:
        if os.path.isabs(path):
            path = relative_to(top, path)
        places.append((path, line))
    for path, line in reversed(places):
        if not path.startswith(HELPERS) and not path.startswith(".."):
            return f"{path}:{line}"
    return f"{places[-1][0]}:{places[-1][1]}" if places else None


def place(graph, node, top):
    """"file:line" of a codemodel backtrace node, as told_at tells it."""
    frames = []
    while node is not None:
        entry = graph["nodes"][node]
        if "line" in entry:
            frames.insert(0, (graph["files"][entry["file"]], entry["line"]))
        node = entry.get("parent")
    return told_at(frames, top)


def read_codemodel(top, reply):
    """name -> ("file:line" that makes the target, {file of the tree: "file:line" that adds it})."""
    indexes = sorted(glob.glob(os.path.join(reply, "index-*.json")))
    if not indexes:
        raise ConfigureFailed(f"CMake wrote no file-API reply in {reply}")
    with open(indexes[-1], encoding="utf-8") as index_file:
        index = json.load(index_file)
    with open(os.path.join(reply, index["reply"]["codemodel-v2"]["jsonFile"]), encoding="utf-8") as model_file:
        configuration = json.load(model_file)["configurations"][0]
    model = {}
    for entry in configuration["targets"]:
        with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as target_file:
            data = json.load(target_file)
        graph = data["backtraceGraph"]
        model[data["name"]] = (place(graph, data.get("backtrace"), top),
                               {os.path.normpath(source["path"]): place(graph, source.get("backtrace"), top)
                                for source in data.get("sources", []) if "backtrace" in source})
    return model


# The properties of a target that hold the libraries it links.
LINK_PROPERTIES = ("LINK_LIBRARIES", "INTERFACE_LINK_LIBRARIES")


def written_links(arguments, command):
    """(targets, link items) a command of CMake's trace writes, or ((), ()) for any other command."""
    if command == "target_link_libraries" and arguments:
        return arguments[:1], arguments[1:]
    if command == "set_property" and arguments[:1] == ["TARGET"] and "PROPERTY" in arguments:
        at = arguments.index("PROPERTY")
        if arguments[at + 1:at + 2] and arguments[at + 1] in LINK_PROPERTIES:
            return [name for name in arguments[1:at] if name not in ("APPEND", "APPEND_STRING")], arguments[at + 2:]
    if command == "set_target_properties" and "PROPERTIES" in arguments:
        at = arguments.index("PROPERTIES")
        pairs = arguments[at + 1:]
        items = [value for key, value in zip(pairs[::2], pairs[1::2]) if key in LINK_PROPERTIES]
        return (arguments[:at], items) if items else ((), ())
    return (), ()


# The commands that give a target its sources.
SOURCE_COMMANDS = ("add_library", "add_executable", "target_sources")


def read_trace(top, folder):
    """({target: "file:line" that makes it}, {(target, library name): "file:line" of the first command that
    links it}, {target: [("file:line", source items)] of each command that gives it sources}) from CMake's
    trace of the configure."""
    made, links, sourced = {}, {}, {}
    stack = []
    with open(os.path.join(folder, "layers-trace.json"), encoding="utf-8") as trace:
        for line in trace:
            event = json.loads(line)
            if "cmd" not in event:
                continue
            del stack[event.get("global_frame", event.get("frame", 1)) - 1:]
            stack.append((event["file"], event["line"]))
            command = event["cmd"].lower()
            arguments = event.get("args", [])
            if command in ("add_library", "add_executable") and arguments:
                made.setdefault(arguments[0], told_at(stack, top))
            if command in SOURCE_COMMANDS and arguments:
                sourced.setdefault(arguments[0], []).append((told_at(stack, top), arguments[1:]))
            targets, items = written_links(arguments, command)
            for target in targets:
                for item in items:
                    for library in NAME.findall(item):
                        links.setdefault((target, library), told_at(stack, top))
    return made, links, sourced


def relative_to(top, path):
    return os.path.relpath(path, os.path.abspath(top)).replace(os.sep, "/")


def source_paths(top, folders, items):
    """The files source items name (generator expressions and all), as paths relative to `top`: a relative
    one against the first of `folders` where it is a file, else against the first folder."""
    found = []
    for item in items:
        for path in SOURCE_PATH.findall(item) if "$<" in item else [item]:
            path = path.strip()
            if not path or path.endswith("-NOTFOUND") or ("$<" in item and "/" not in path and "." not in path):
                continue
            if not os.path.isabs(path):
                path = next((os.path.join(folder, path) for folder in folders if os.path.isfile(os.path.join(folder, path))),
                            os.path.join(folders[0], path))
            found.append(os.path.normpath(relative_to(top, path)))
    return found


def where_added(top, made_in, source, commands):
    """"file:line" of the first command of the trace that gives a target the source, or None."""
    for where, items in commands:
        called_in = os.path.join(os.path.abspath(top), os.path.dirname(where.split(":", 1)[0]))
        if source in source_paths(top, [made_in, called_in], items):
            return where
    return None


def read_targets(top, folder, reply):
    """name -> Target of every library, program and module of the configured build."""
    model = read_codemodel(top, reply)
    made_in_trace, links_in_trace, sourced_in_trace = read_trace(top, folder)
    rows = []
    with open(os.path.join(folder, "layers-links.txt"), encoding="utf-8") as links_file:
        for line in links_file:
            name, kind, made_in, sources, links = line.rstrip("\n").split("\t")
            if kind in KINDS:
                rows.append((name, kind, made_in, sources, links))
    found = {}
    for name, kind, made_in, sources, links in rows:
        made, added = model.get(name, (None, {}))
        made = made or made_in_trace.get(name) or relative_to(top, os.path.join(made_in, "CMakeLists.txt"))
        folder_of_target = os.path.dirname(made.split(":", 1)[0])
        target = Target(name, KINDS[kind], made, room_of(folder_of_target), is_test_code(folder_of_target + "/x"))
        for source in source_paths(top, [made_in], sources.split(";")):
            if is_read(source) and source not in target.sources:
                target.sources[source] = (added.get(source) or where_added(top, made_in, source, sourced_in_trace.get(name, []))
                                          or made)
        found[name] = target
    for name, kind, made_in, sources, links in rows:
        for library in NAME.findall(links):
            if library in found and library != name and found[library].kind == "library":
                found[name].links[library] = links_in_trace.get((name, library)) or found[name].made
    return found


def library_faults(found):
    """Every target outside a room, every file of test code or of a room it may not use that a room's
    target builds, and every link of a room's target to test code or to a room its room may not use."""
    faults = []
    for target in sorted(found.values(), key=lambda target: target.name):
        if target.test:
            continue
        if target.room is None:
            faults.append(f"{target.made}: {target.kind} {target.name} is made where no room of the layer table is")
            continue
        for source, where in sorted(target.sources.items()):
            source_room = room_of(source)
            if is_test_code(source):
                faults.append(f"{where}: {target.describe()} builds {source}, test code")
            elif source_room and not may_use(target.room, source_room):
                faults.append(f"{where}: {target.describe()} builds {source} of {source_room}")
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


def first_includes(top, files):
    """(room, included room) -> ("file:line", header) of the first include of the other room's header in the room."""
    first = {}
    for relative, room in product_sources(files):
        if room is None:
            continue
        for number, target in includes(top, relative):
            target_room = room_of(target)
            if target_room and target_room != room and not is_test_code(target):
                first.setdefault((room, target_room), (f"{relative}:{number}", target))
    return first


def unlinked_faults(top, files, found):
    """Every room with a library that includes a room it may use, one with a library, without linking it."""
    libraries_of = {}
    for target in found.values():
        if target.kind == "library" and target.room and not target.test:
            libraries_of.setdefault(target.room, []).append(target)
    faults = []
    for (room, other), (where, header) in sorted(first_includes(top, files).items()):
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


def thread_faults(top, files):
    """Every file outside test code, but the one owner, that makes a host thread itself, and every file of a
    room that names the std namespace otherwise."""
    faults = []
    for relative, room in product_sources(files):
        code = blanked(text_of(top, relative))
        if relative.replace(os.sep, "/") != THREAD_OWNER:
            faults += [f"{relative}:{line_of(code, match.start())}: makes a host thread itself; {THREAD_OWNER} makes them"
                       for match in THREAD_MAKING.finditer(code)]
        if room:
            faults += [f"{relative}:{line_of(code, match.start())}: names the std namespace otherwise "
                       f"({' '.join(match.group(0).split())}), where the check cannot see a thread made"
                       for match in STD_RENAMED.finditer(code)]
    return faults


def all_faults(top, folder=None, cmake="cmake"):
    """Every use against the rules; the tree is configured in `folder`, or in a scratch folder."""
    scratch = None if folder else tempfile.mkdtemp(prefix="check-layers-")
    try:
        found = read_targets(top, folder or scratch, configure(top, folder or scratch, cmake))
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    files = sources(top, [source for target in found.values() for source in target.sources])
    return (include_faults(top, files) + library_faults(found) + unlinked_faults(top, files, found)
            + thread_faults(top, files))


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
    print(f"check-layers: {not_read_note(__doc__)}", file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} use(s) against the layers (see the script's head)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
