#!/usr/bin/env python3
"""Checks that every type of the tree is defined in one file only.

A class, struct, union or named enum, or a typedef or alias, defined at namespace scope in two files
that one program can link together breaks the one-definition rule: the compiler sees one definition per
translation unit, the linker merges what the two share (inline member functions, vtables, the type's
identity in exceptions and templates), and the program works only while both happen to agree. Two alias
definitions of one name are no fault of the linker's, but the second one compiles only while both name
the same type, and they are one fact kept twice.

Read are the sources of every room (the rooms of scripts/check-layers.py) and of its testing/ folders,
which test programs link beside the rooms; tests/ folders are left out, as each test program is a
program of its own. Names in an unnamed namespace, in a class or in a function are the file's own and are
not compared; a name inside `namespace qh { }` is compared as qh::Name. Two rooms that belong to two
different programs (the jukebox's and the recorder's, say) never meet in one program and may share a
name.

Each name defined twice is printed with the files and lines that define it; the exit status is 1 when
there is any.

    check-one-definition.py [source tree]
"""
import importlib.util
import os
import re
import sys

_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_layers", os.path.join(_here, "check-layers.py"))
layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(layers)

# Folders inside a room whose sources are not part of the room's programs.
LEFT_OUT = ("tests",)

TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (?P<directive>^[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<name>[A-Za-z_]\w*)
  | (?P<scope>::)
  | (?P<punct>[{}();=<>:,*&\[\]])
  | (?P<other>\S)
""", re.S | re.M | re.X)


def tokens(text):
    """(token, line) of a source, without comments, texts and preprocessor lines."""
    line = 1
    last = 0
    for match in TOKEN.finditer(text):
        line += text.count("\n", last, match.start())
        last = match.start()
        if match.group("comment") or match.group("string") is not None or match.group("directive"):
            continue
        yield match.group(0), line


# The scope an extern "C" { } block opens: it names nothing, and what it holds is of the namespace around it.
LINKAGE_BLOCK = "extern"


def definitions(text):
    """(qualified name, line) of every type defined at a namespace scope of the source, outside unnamed
    namespaces."""
    found = []
    # The scopes open at this point: a namespace's name ("" for an unnamed one), LINKAGE_BLOCK, or None
    # for a brace that is no namespace (a class, a function, an initialiser) and hides what it holds.
    scopes = []
    statement = []  # the tokens since the last ';', '{' or '}'
    typedef_bodies = set()  # depths of open braces of typedef struct { ... } Name;

    def seen_from_outside():
        return all(scope not in (None, "") for scope in scopes)

    def qualified(name):
        return "::".join([scope for scope in scopes if scope != LINKAGE_BLOCK] + [name])

    for tok, line in tokens(text):
        head = [t for t, _ in statement]
        first_line = statement[0][1] if statement else line
        if tok == "{":
            name = defined_type(head) if seen_from_outside() else None
            if name:
                found.append((qualified(name), first_line))
            scopes.append(scope_opened(head))
            if head[:1] == ["typedef"]:
                typedef_bodies.add(len(scopes))
            statement = []
        elif tok == "}":
            # After the body of a typedef, what stands before the ';' is the alias: read it as one.
            statement = [("typedef", line)] if len(scopes) in typedef_bodies else []
            typedef_bodies.discard(len(scopes))
            if scopes:
                scopes.pop()
        elif tok == ";":
            for name in declared_aliases(head) if seen_from_outside() else []:
                found.append((qualified(name), first_line))
            statement = []
        else:
            statement.append((tok, line))
    return found


def scope_opened(head):
    """What a brace after this statement head opens: a namespace's name, LINKAGE_BLOCK, or None."""
    if head[:1] == ["namespace"] or head[:2] == ["inline", "namespace"]:
        return "::".join(t for t in head if t not in ("namespace", "inline", "::"))
    if head[:1] == ["extern"] and len(head) <= 2:
        return LINKAGE_BLOCK
    return None


def _strip_template(head):
    """The head without a leading template<...> clause; None for an explicit specialisation."""
    if not head or head[0] != "template":
        return head
    depth = 0
    for k, tok in enumerate(head[1:], 1):
        if tok == "<":
            depth += 1
        elif tok == ">":
            depth -= 1
            if depth == 0:
                return None if k == 2 else head[k + 1:]
    return head


def _without_attributes(head):
    """The head without [[attributes]] and alignas(...)."""
    kept = []
    k = 0
    while k < len(head):
        if head[k] == "[" and head[k + 1:k + 2] == ["["]:
            depth = 0
            while k < len(head):
                depth += {"[": 1, "]": -1}.get(head[k], 0)
                k += 1
                if depth == 0:
                    break
        elif head[k] == "alignas" and head[k + 1:k + 2] == ["("]:
            depth = 0
            k += 1
            while k < len(head):
                depth += {"(": 1, ")": -1}.get(head[k], 0)
                k += 1
                if depth == 0:
                    break
        else:
            kept.append(head[k])
            k += 1
    return kept


def defined_type(head):
    """The name a statement head opening a brace defines as a type (struct X {, enum class Y : int {), or
    None: a function, an unnamed type, a specialisation, a variable's initialiser."""
    head = _without_attributes(_strip_template(head) or [])
    if head[:1] == ["typedef"]:
        head = head[1:]  # typedef struct Tag { ... } Alias;: the tag here, the alias at its ';'
    if not head:
        return None
    keyword = head[0]
    if keyword in ("struct", "class", "union"):
        rest = head[1:]
    elif keyword == "enum":
        rest = head[1:]
        if rest and rest[0] in ("class", "struct"):
            rest = rest[1:]
    else:
        return None
    if not rest or not re.match(r"[A-Za-z_]\w*$", rest[0]):
        return None
    name = rest[0]
    after = rest[1:]
    if after and after[0] in ("<", "::"):
        return None  # a specialisation or a member defined out of its class
    if after and after[0] not in (":", "final"):
        return None  # struct X* f() {, struct X x = { ... }
    return name


def declared_aliases(head):
    """The names a statement ending in ';' defines as aliases (typedef ... X, *Y; using X = ...;)."""
    head = _strip_template(head) or []
    if len(head) >= 3 and head[0] == "using" and head[2] == "=" and head[1] != "namespace":
        return [head[1]]
    if head[:1] != ["typedef"]:
        return []
    # Each declarator of the typedef, split at the commas outside brackets, names one alias: its first
    # name inside "(*Name)" for a function pointer, else its last name.
    declarators = [[]]
    depth = 0
    for tok in head[1:]:
        depth += {"(": 1, "<": 1, "[": 1, ")": -1, ">": -1, "]": -1}.get(tok, 0)
        if tok == "," and depth == 0:
            declarators.append([])
        else:
            declarators[-1].append(tok)
    names = []
    for declarator in declarators:
        pointer = [k for k in range(len(declarator) - 2) if declarator[k:k + 2] == ["(", "*"]]
        if pointer and re.match(r"[A-Za-z_]\w*$", declarator[pointer[0] + 2]):
            names.append(declarator[pointer[0] + 2])
            continue
        identifiers = [tok for tok in declarator if re.match(r"[A-Za-z_]\w*$", tok)]
        if identifiers:
            names.append(identifiers[-1])
    return names


def is_left_out(relative_path):
    parts = relative_path.replace(os.sep, "/").split("/")
    return (parts[0] in layers.NOT_ROOMS or parts[0].startswith("build") or parts[0].startswith(".")
            or any(part in LEFT_OUT for part in parts[:-1]))


def sources(top):
    for folder, subfolders, files in os.walk(top):
        subfolders[:] = sorted(name for name in subfolders
                               if not is_left_out(os.path.relpath(os.path.join(folder, name, "x"), top)))
        for name in sorted(files):
            relative = os.path.relpath(os.path.join(folder, name), top).replace(os.sep, "/")
            if name.endswith(layers.SOURCE_SUFFIXES) and not is_left_out(relative):
                yield relative


def may_meet(room, other):
    """Whether one program can hold both rooms: it can unless they belong to two different programs."""
    owner = layers.ROOMS[room][1]
    other_owner = layers.ROOMS[other][1]
    return owner is None or other_owner is None or owner == other_owner


def definitions_of_tree(top):
    """{qualified name: [(file, line, room)]} of every type definition of the rooms' sources."""
    places = {}
    for relative in sources(top):
        room = layers.room_of(relative)
        if room is None:
            continue
        with open(os.path.join(top, relative), encoding="utf-8", errors="replace") as source:
            text = source.read()
        for name, line in definitions(text):
            places.setdefault(name, []).append((relative, line, room))
    return places


def faults(top):
    found = []
    for name, places in sorted(definitions_of_tree(top).items()):
        files = sorted({(path, line, room) for path, line, room in places})
        clashing = [place for place in files
                    if any(other[0] != place[0] and may_meet(place[2], other[2]) for other in files)]
        if clashing:
            where = ", ".join(f"{path}:{line} ({room})" for path, line, room in clashing)
            found.append(f"{name}: defined in {len(clashing)} files one program links together: {where}")
    return found


def main(arguments):
    top = arguments[1] if len(arguments) > 1 else os.path.join(_here, "..")
    found = faults(top)
    for fault in found:
        print(fault)
    if found:
        print(f"check-one-definition: {len(found)} type(s) defined more than once (see the script's head)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
