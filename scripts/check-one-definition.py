#!/usr/bin/env python3
"""Checks that every type of the tree is defined in one file only, and that no constant is given two
values.

A class, struct, union or named enum, or a typedef or alias, defined at namespace scope in two files
that one program can link together breaks the one-definition rule: the compiler sees one definition per
translation unit, the linker merges what the two share (inline member functions, vtables, the type's
identity in exceptions and templates), and the program works only while both happen to agree. Two alias
definitions of one name are no fault of the linker's, but the second one compiles only while both name
the same type, and they are one fact kept twice.

A constant a room's header defines (a const or constexpr variable given a value with "=" at namespace
scope, or an object-like macro) is a fact every file that includes the header shares. Another definition
of that name with another value, in a header or in a source file's own scope (an unnamed namespace
too), in a file one program can hold beside it, is the same fact told two ways: one of the two is wrong.
So are two headers' constants of one qualified name with two values; and two headers of the rooms
that define one macro keep one fact twice, whatever its values (it belongs in one header, which the
other includes). Values are compared when both are numbers: integer or floating literals and the operators between them (29L, 0x1D
and (29) are one value); a value that names another constant, a text or a call is not compared.

Read are the files the layers check reads without CMake (scripts/check-layers.py): every file of the
tree with a suffix of C or C++ (.h, .hpp, .cpp, .cc, .c, .cxx, .inl, .ipp, .tcc and the like) and every
file of the tree one of them includes, every room's and the test code's, in tests/ and testing/ folders,
bench/ and the top tests/ folder, since the test programs link the rooms and the shared test libraries
beside their own files. Comments and texts are left out. Names in an unnamed namespace, in a class or in
a function are the file's own and are not compared as types; a name inside `namespace qh { }` is compared
as qh::Name. Macros may stand before a type's name (struct QH_COM_EXPORT X { defines X). Two rooms that
belong to two different programs (the jukebox's and the recorder's, say), and their tests, never meet in
one program and may share a name; test code outside every room meets every room. Two test files' own
constants (in a source, or in a test header) are the tests' own facts and are not compared with each
other, only with the rooms' headers.

Not read, and so not held: a type or constant made by a macro; a file of another suffix that only a
CMake target names; a constant given its value with braces (kName{8}), the second and later names of
one declaration (const int a = 1, b = 2;), an array, a class's or a function's constant; the
preprocessor's choices (both branches of an #if are read). "struct A b {" at namespace scope defines
the type b when A is a macro of the tree or has a macro's shape (capitals, digits and underscores,
QH_COM_EXPORT), else it is read as a variable b of the type A.

Each name defined twice, or given two values, is printed with the files and lines that define it; the
exit status is 1 when there is any.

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

TOKEN = re.compile(layers.COMMENT_OR_TEXT.pattern + r"""
  | (?P<directive>^[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<number>\.?\d(?:[eEpP][+-]|[\w.'])*)
  | (?P<name>[A-Za-z_]\w*)
  | (?P<scope>::)
  | (?P<punct>[{}();=<>:,*&\[\]])
  | (?P<other>\S)
""", re.S | re.M | re.X)


SKIPPED = ("comment", "text", "delim", "directive")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*$")


def tokens(text):
    """(token, line) of a source, without comments, texts and preprocessor lines."""
    line = 1
    last = 0
    for match in TOKEN.finditer(text):
        if match.lastgroup not in SKIPPED:
            start = match.start()
            line += text.count("\n", last, start)
            last = start
            yield match.group(0), line


# The scope an extern "C" { } block opens: it names nothing, and what it holds is of the namespace around it.
LINKAGE_BLOCK = "extern"


def definitions(text, macro_names=frozenset()):
    """(qualified name, line) of every type defined at a namespace scope of the source, outside unnamed
    namespaces."""
    return declarations(text, macro_names)[0]


def declarations(text, macro_names=frozenset()):
    """The types the source defines (as definitions() tells them) and its constants: (qualified name, line,
    value) of every const or constexpr variable given a value with "=" at a namespace scope, unnamed
    namespaces too; the value is the tokens after the "=" (of the first name the statement declares).
    `macro_names` are the macros of the tree, which may stand before a type's name (struct QH_COM_EXPORT X {)."""
    found = []
    constants = []
    # The scopes open at this point: a namespace's name ("" for an unnamed one), LINKAGE_BLOCK, or None
    # for a brace that is no namespace (a class, a function, an initialiser) and hides what it holds.
    scopes = []
    statement = []  # the tokens since the last ';', '{' or '}'
    typedef_bodies = set()  # depths of open braces of typedef struct { ... } Name;

    def seen_from_outside():
        return all(scope not in (None, "") for scope in scopes)

    def qualified(name):
        return "::".join([scope for scope in scopes if scope not in (LINKAGE_BLOCK, "")] + [name])

    for tok, line in tokens(text):
        if tok not in ("{", "}", ";"):
            statement.append((tok, line))
            continue
        head = [t for t, _ in statement]
        first_line = statement[0][1] if statement else line
        if tok == "{":
            name = defined_type(head, macro_names) if seen_from_outside() else None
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
            constant = declared_constant(head) if None not in scopes else None
            if constant:
                constants.append((qualified(constant[0]), first_line, constant[1]))
            statement = []
    return found, constants


def declared_constant(head):
    """(name, value tokens) of a statement that defines a const or constexpr variable with "=", or None."""
    if "=" not in head:
        return None
    equals = head.index("=")
    declared = _without_attributes(head[:equals])
    if (len(declared) < 2 or not ({"const", "constexpr"} & set(declared)) or declared[0] in ("typedef", "using")
            or any(tok in ("(", "[", "<", "operator") for tok in declared)
            or not IDENTIFIER.match(declared[-1])):
        return None
    value = []
    depth = 0
    for tok in head[equals + 1:]:
        depth += {"(": 1, "[": 1, ")": -1, "]": -1}.get(tok, 0)
        if tok == "," and depth == 0:
            break
        value.append(tok)
    return declared[-1], value


def macros(text):
    """(name, line, value tokens) of every object-like macro the source defines with a value."""
    found = []
    for define in DEFINE.finditer(layers.blanked(text, texts=False)):
        value = [tok for tok, _ in tokens(define.group(2).replace("\\\n", " "))]
        if value:
            found.append((define.group(1), text.count("\n", 0, define.start()) + 1, value))
    return found


DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_]\w*)(?!\()((?:\\\n|[^\n])*)", re.M)
# What a value of literals may hold besides its numbers.
OPERATORS = {"+", "-", "*", "/", "%", "<", ">", "|", "&", "^", "~", "(", ")"}


def value_of(value_tokens):
    """The number a value of integer or floating literals and operators comes to, or None for any other
    value (one that names another constant, a text, a call)."""
    expression = []
    for tok in value_tokens:
        if tok[0].isdigit() or (tok[0] == "." and tok[1:2].isdigit()):
            number = literal(tok)
            if number is None:
                return None
            expression.append(repr(number))
        elif tok in OPERATORS:
            expression.append("//" if tok == "/" else tok)
        else:
            return None
    text = " ".join(expression).replace("< <", "<<").replace("> >", ">>")
    if not text or re.search(r"(?<![<>])[<>](?![<>])", text):
        return None
    try:
        return eval(text, {"__builtins__": {}}, {})  # digits and operators only
    except (SyntaxError, ArithmeticError, TypeError, ValueError):
        return None


def literal(token):
    """The value of a C++ integer or floating literal (suffixes and digit separators aside), or None."""
    text = token.replace("'", "")
    if re.match(r"0[xX][0-9a-fA-F]+[uUlLzZ]*$", text):
        return int(re.sub(r"[uUlLzZ]+$", "", text), 16)
    if re.match(r"0[bB][01]+[uUlLzZ]*$", text):
        return int(re.sub(r"[uUlLzZ]+$", "", text)[2:], 2)
    if re.match(r"\d+[uUlLzZ]*$", text):
        digits = re.sub(r"[uUlLzZ]+$", "", text)
        return int(digits, 8) if digits.startswith("0") and len(digits) > 1 else int(digits)
    if re.match(r"(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?[fFlL]?$", text):
        return float(re.sub(r"[fFlL]$", "", text))
    return None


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


def macro_names(text):
    """The names of the object-like macros the source defines, with a value or without."""
    return {define.group(1) for define in DEFINE.finditer(layers.blanked(text, texts=False))}


# The attributes of the compilers written as a call: __attribute__((visibility("default"))), __declspec(dllexport).
ATTRIBUTE_CALLS = ("alignas", "__attribute__", "__declspec")


def _without_attributes(head):
    """The head without [[attributes]], alignas(...), __attribute__((...)) and __declspec(...)."""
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
        elif head[k] in ATTRIBUTE_CALLS and head[k + 1:k + 2] == ["("]:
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


# The shape of a macro's name: capitals and digits, joined by underscores (QH_COM_EXPORT).
MACRO_SHAPE = re.compile(r"[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+$")


def defined_type(head, macro_names=frozenset()):
    """The name a statement head opening a brace defines as a type (struct X {, enum class Y : int {,
    struct QH_COM_EXPORT X final : Base {), or None: a function, an unnamed type, a specialisation, a
    variable's initialiser (struct stat info {)."""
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
    names = []
    while len(names) < len(rest) and IDENTIFIER.match(rest[len(names)]):
        names.append(rest[len(names)])
    after = rest[len(names):]
    if len(names) > 1 and names[-1] == "final":
        names, after = names[:-1], ["final"] + after
    if not names:
        return None
    if after and after[0] in ("<", "::"):
        return None  # a specialisation or a member defined out of its class
    if after and after[0] not in (":", "final"):
        return None  # struct X* f() {, struct X x = { ... }
    # Names before the last are macros (struct QH_COM_EXPORT X {), unless the brace follows at once and one
    # of them is no macro of the tree nor shaped as one: then it is a variable (struct stat info {).
    if not after and any(name not in macro_names and not MACRO_SHAPE.match(name) for name in names[:-1]):
        return None
    return names[-1]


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
        if pointer and IDENTIFIER.match(declarator[pointer[0] + 2]):
            names.append(declarator[pointer[0] + 2])
            continue
        identifiers = [tok for tok in declarator if IDENTIFIER.match(tok)]
        if identifiers:
            names.append(identifiers[-1])
    return names


HEADER_SUFFIXES = (".h", ".hpp")


def read_sources(top):
    """(file, room, text) of every file the layers check reads without CMake: the rooms' and the test code's (the
    tests/ and testing/ folders, bench/, the top tests/ folder). Test code outside every room has the room
    None, and meets every room; a room's own source outside every room is the layers check's fault."""
    for relative in layers.sources(top):
        relative = relative.replace(os.sep, "/")
        room = layers.room_of(relative)
        if room is None and not layers.is_test_code(relative):
            continue
        yield relative, room, layers.text_of(top, relative)


def may_meet(room, other):
    """Whether one program can hold both rooms: it can unless they belong to two different programs."""
    owner = layers.ROOMS[room][1] if room else None
    other_owner = layers.ROOMS[other][1] if other else None
    return owner is None or other_owner is None or owner == other_owner


class Constant:
    """A constant or macro with a value: a room's header shares it with every file that includes it; a source
    file's, and test code's, is the file's own."""

    def __init__(self, qualified, path, line, room, value_tokens, macro):
        self.qualified, self.path, self.line, self.room, self.macro = qualified, path, line, room, macro
        self.name = qualified.split("::")[-1]
        self.text = " ".join(value_tokens)
        self.value = value_of(value_tokens)
        self.shared = path.endswith(HEADER_SUFFIXES) and not layers.is_test_code(path)

    def differs_from(self, other):
        """Whether the two give one name two values in files one program can hold together."""
        if other.path == self.path or not may_meet(self.room, other.room) or not (self.shared or other.shared):
            return False
        # Two shared constants of two namespaces are two facts; a macro stands for its name in every scope.
        if self.shared and other.shared and not (self.macro or other.macro) and self.qualified != other.qualified:
            return False
        if self.value is not None and other.value is not None and self.value != other.value:
            return True
        # One macro in two headers of the rooms is one fact kept twice, whatever its values.
        return self.macro and other.macro and self.shared and other.shared


def read_tree(top):
    """({qualified type name: [(file, line, room)]}, {name: [Constant]}) of every source read."""
    types, constants = {}, {}
    read = list(read_sources(top))
    macros_of_tree = set().union(*(macro_names(text) for _, _, text in read))
    for relative, room, text in read:
        defined, constant_values = declarations(text, macros_of_tree)
        for name, line in defined:
            types.setdefault(name, []).append((relative, line, room))
        for qualified, line, value in constant_values:
            constant = Constant(qualified, relative, line, room, value, macro=False)
            constants.setdefault(constant.name, []).append(constant)
        for name, line, value in macros(text):
            constants.setdefault(name, []).append(Constant(name, relative, line, room, value, macro=True))
    return types, constants


def room_name(room):
    return room or "test code"


def faults(top):
    found = []
    types, constants = read_tree(top)
    for name, places in sorted(types.items()):
        files = sorted({(path, line, room) for path, line, room in places}, key=lambda place: place[:2])
        clashing = [place for place in files
                    if any(other[0] != place[0] and may_meet(place[2], other[2]) for other in files)]
        if clashing:
            where = ", ".join(f"{path}:{line} ({room_name(room)})" for path, line, room in clashing)
            found.append(f"{name}: defined in {len(clashing)} files one program links together: {where}")
    for name, places in sorted(constants.items()):
        clashing = [place for place in places if any(place.differs_from(other) for other in places)]
        if clashing:
            where = ", ".join(f"{place.path}:{place.line} ({room_name(place.room)}): {place.text}" for place in clashing)
            found.append(f"{name}: given {len({place.value for place in clashing})} values in files one program "
                         f"holds together: {where}")
    return found


def main(arguments):
    if len(arguments) > 1 and arguments[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    top = arguments[1] if len(arguments) > 1 else os.path.join(_here, "..")
    found = faults(top)
    for fault in found:
        print(fault)
    print(f"check-one-definition: {layers.not_read_note(__doc__)}", file=sys.stderr)
    if found:
        print(f"check-one-definition: {len(found)} name(s) defined more than once or given two values "
              "(see the script's head)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
