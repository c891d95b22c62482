#!/usr/bin/env python3
"""The one-definition checker on small source trees: each case adds files to a tree where every type is
defined once and every constant has one value, and names the types and constants the checker must report
as defined twice or given two values (none when it must pass)."""
import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest

SCRIPTS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts")
spec = importlib.util.spec_from_file_location("one_definition", os.path.join(SCRIPTS, "check-one-definition.py"))
checker = importlib.util.module_from_spec(spec)
spec.loader.exec_module(checker)

CLEAN = {
    "platform/core/WinTypes.h": "#pragma once\nusing WORD = unsigned short;\nusing DWORD = unsigned;\n",
    "platform/core/VariantTypes.h": ('#include "platform/core/WinTypes.h"\nusing VARTYPE = unsigned short;\n'
                                     "struct IUnknown;\nstruct VARIANT {\n  VARTYPE vt = 0;\n  union { long lVal; double dblVal; };\n};\n"),
    "platform/com/ComTypes.h": ('#include "platform/core/VariantTypes.h"\nstruct DISPPARAMS { VARIANT* rgvarg; };\n'
                                "struct IUnknown {\n  virtual long AddRef() = 0;\n};\n"),
    "platform/dao/OleVariant.h": ('#include "platform/core/VariantTypes.h"\nclass COleVariant : public VARIANT {\n'
                                  " public:\n  struct Text { const char* bytes; };\n  using Size = unsigned;\n};\n"),
    "platform/mm/MmSystem.h": ("#pragma pack(push, 1)\nstruct WAVEFORMATEX {\n  WORD wFormatTag = 0;\n  WORD cbSize = 0;\n};\n"
                               "#pragma pack(pop)\nusing LPWAVEFORMATEX = WAVEFORMATEX*;\n"),
    "platform/media/DShow.h": ('#include "platform/mm/MmSystem.h"\nstruct AM_MEDIA_TYPE { WAVEFORMATEX* format; };\n'
                               "namespace qh::media {\nclass CMediaPin;\nstruct PinMediaType { WAVEFORMATEX format{}; };\n}\n"),
    "platform/media/Graph.cpp": ("namespace {\nstruct Block { int frames; };\n}\nnamespace qh::media {\nnamespace {\n"
                                 "struct Block { long frames; };\n}\n}\nvoid Run() {\n  struct Local { int x; };\n}\n"),
    "dblib/Song.h": "struct tSongWaveFormat { WORD wFormatTag = 0; };\nnamespace qh::dblib { struct PinMediaType {}; }\n",
    "recorder/RecordDlg.h": "class CRecordDlg {\n  struct Row { int x; };\n};\nstruct CMainOptions { int zones; };\n",
    "controller/MainDlg.h": "struct CMainOptions { int pages; };  // another program's own\n",
    "platform/core/FileApi.h": "#ifndef ERROR_WRITE_FAULT\n#define ERROR_WRITE_FAULT 29L\n#endif\n",
    "platform/core/Registry.h": "#define ERROR_BADKEY 1010L\n",
    "jukebox/services/JukeboxMessages.h": "namespace jukebox {\ninline constexpr int kMaxZones = 8;\n}\n",
    "platform/ui/gdi/tests/XScreen.h": "struct XScreenSize { int width; };\n",
    "tests/display/Venue.h": "struct Venue { int zones; };\n",
    "jukebox/app/tests/Fixture.cpp": "struct Fixture { int zones; };\n",
}

# (case, files added, the names reported)
CASES = [
    ("two records of one name in two rooms", {
        "platform/dao/DaoValue.h": "struct VARIANT {\n  unsigned short vt;\n  union { const char* bstrVal; };\n};\n"},
     ["VARIANT"]),
    ("one packed and one padded record", {
        "platform/media/Formats.h": "struct WAVEFORMATEX {\n  WORD wFormatTag = 0;\n  DWORD nSamplesPerSec = 0;\n  WORD cbSize = 0;\n};\n"},
     ["WAVEFORMATEX"]),
    ("an alias of the same type", {"platform/dao/Types.h": "using VARTYPE = unsigned short;\n"}, ["VARTYPE"]),
    ("a typedef beside an alias", {"platform/media/Types.h": "typedef unsigned int DWORD;\n"}, ["DWORD"]),
    ("a function pointer typedef", {
        "platform/com/Entry.h": "typedef long (*PFN_Start)(void*);\n",
        "platform/dao/Entry.h": "using PFN_Start = long (*)(void*);\n"}, ["PFN_Start"]),
    ("a scoped enumeration", {
        "platform/mm/Tags.h": "enum class [[nodiscard]] FormatTag : unsigned short { Pcm = 1 };\n",
        "platform/media/Tags.h": "enum class FormatTag { Pcm = 1, Float = 3 };\n"}, ["FormatTag"]),
    ("a class of the qh namespace, nested namespaces", {
        "platform/mm/Pin.h": "namespace qh {\nnamespace media {\nclass CMediaPin final : public Base {\n};\n}  // namespace media\n}\n",
        "platform/media/Pin.h": "namespace qh::media {\nclass CMediaPin {\n};\n}\n"}, ["qh::media::CMediaPin"]),
    ("a template", {
        "platform/core/Ptr.h": "template <typename T, int N = 2>\nclass alignas(16) Holder {\n  T values[N];\n};\n",
        "dblib/Ptr.h": "template <class T>\nclass Holder { T* value; };\n"}, ["Holder"]),
    ("a typedef of a record and its tag", {
        "platform/core/CTypes.h": "typedef struct frame_info {\n  int size;\n} frame_info_t, *frame_info_p;\n",
        "platform/mm/CTypes.h": "struct frame_info { int size; };\ntypedef struct { int x; } frame_info_t;\n"},
     ["frame_info", "frame_info_t"]),
    ("a record whose name follows an export macro", {
        "platform/com/ComServer.h": '#define QH_COM_EXPORT extern "C" __attribute__((visibility("default")))\n',
        "platform/com/Factory.h": "struct QH_COM_EXPORT ClassFactory {\n  long refs;\n};\n",
        "platform/dao/Factory.h": "struct ClassFactory { int refs; };\n"}, ["ClassFactory"]),
    ("records after a macro the tree does not define, and after attributes", {
        "platform/com/Sink.h": "class QH_SINK_API EventSink final : public IUnknown {\n};\n",
        "platform/dao/Sink.h": 'class __attribute__((visibility("default"))) EventSink {\n};\n'}, ["EventSink"]),
    ("a record of an .inl file", {"platform/dao/Variant.inl": "struct VARIANT { int vt; };\n"}, ["VARIANT"]),
    ("a record of a file of another name a room's source includes", {
        "platform/dao/Variant.cpp": '#include "Variant.part"\n', "platform/dao/Variant.part": "struct VARIANT { int vt; };\n"},
     ["VARIANT"]),
    ("inside a block of C linkage", {
        "platform/core/CApi.h": 'extern "C" {\nstruct sample_block { int frames; };\n}\n',
        "platform/mm/CApi.h": "struct sample_block { long frames; };\n"}, ["sample_block"]),
    ("a type at file scope of a source", {"dblib/Scan.cpp": "struct tSongWaveFormat { int tag; };\nvoid Scan() {}\n"},
     ["tSongWaveFormat"]),
    ("two files of one room", {
        "dblib/Store.cpp": "struct Row { int id; };\n", "dblib/Rows.cpp": "namespace x {}\nstruct Row { long id; };\n"},
     ["Row"]),
    ("a test helper library beside a room", {"platform/core/testing/Wave.h": "struct WAVEFORMATEX { int tag; };\n"},
     ["WAVEFORMATEX"]),
    ("a program's room and a shared room", {"dblib/Options.h": "struct CMainOptions { int songs; };\n"},
     ["CMainOptions"]),
    # test code: the test programs link the rooms and the shared test libraries beside their own files
    ("a room's tests", {"platform/dao/tests/OleVariantTest.cpp": "struct VARIANT { int vt; };\nusing VARTYPE = int;\n"},
     ["VARIANT", "VARTYPE"]),
    ("a shared test library in a tests/ folder", {"platform/media/tests/Formats.cpp": "struct XScreenSize { long width; };\n"},
     ["XScreenSize"]),
    ("the display tests' helpers and a program's room", {"recorder/Venue.h": "struct Venue { int songs; };\n"}, ["Venue"]),
    ("a room's tests and its test helpers", {"jukebox/app/tests/MoreTests.cpp": "struct Fixture { long zones; };\n"},
     ["Fixture"]),
    # constants given two values
    ("a constant given another value in a source's own scope", {
        "jukebox/app/demo/MakeDemoLibrary.cpp": "namespace {\nconstexpr int kMaxZones = 6;\n}\n"}, ["kMaxZones"]),
    ("a macro defined a third time with another value", {"platform/dao/DaoErrors.h": "#define ERROR_WRITE_FAULT 30\n"},
     ["ERROR_WRITE_FAULT"]),
    ("a macro a second header defines again with its value",
     {"platform/core/Registry.h": "#ifndef ERROR_WRITE_FAULT\n#define ERROR_WRITE_FAULT 29L  // as FileApi.h\n#endif\n"},
     ["ERROR_WRITE_FAULT"]),
    ("a constant beside a macro of its name", {"platform/com/Errors.h": "const long ERROR_WRITE_FAULT = 0x1E;\n"},
     ["ERROR_WRITE_FAULT"]),
    ("a test's own constant of a room's name", {"jukebox/zones/tests/ZoneTest.cpp": "constexpr int kMaxZones = 4;\n"},
     ["kMaxZones"]),
    ("two headers' constants of one name", {"jukebox/player/Limits.h": "namespace jukebox {\nconst int kMaxZones = 2 * 3;\n}\n"},
     ["kMaxZones"]),
    # allowed
    ("a declaration only", {"platform/dao/Fwd.h": "struct VARIANT;\nclass COleVariant;\nstruct VARIANT* Make();\n"}, []),
    ("one name in two namespaces", {"platform/mm/Types.h": "namespace qh::mm {\nstruct PinMediaType { int x; };\n}\n"}, []),
    ("unnamed namespaces, classes and functions", {
        "platform/mm/Convert.cpp": ("namespace {\nstruct Block { short frames; };\n}\n"
                                    "class CConverter {\n  struct Text { int x; };\n  using Size = long;\n};\n"
                                    "int Count() {\n  struct Local { long y; };\n  using VARTYPE = int;\n  return 0;\n}\n")}, []),
    ("an explicit specialisation and a member defined outside", {
        "platform/core/Hash.h": "template <>\nstruct std::hash<VARIANT> {\n  long operator()(const VARIANT&) const;\n};\n",
        "platform/dao/Text.cpp": "struct COleVariant::Text {\n  int n;\n};\n"}, []),
    ("variables of a record given braces", {
        "platform/core/Files.cpp": "struct stat kEmptyInfo{};\n", "platform/mm/Files.cpp": "struct stat kEmptyInfo {};\n"}, []),
    ("a macro defined in a comment", {"platform/dao/DaoErrors.h": "/* as the host had it:\n#define ERROR_WRITE_FAULT 30\n*/\n"}, []),
    ("comments, texts and macros", {
        "platform/dao/Notes.h": ('// struct VARIANT { int vt; };\n/* using VARTYPE = int; */\n'
                                 'const char* kText = "struct VARIANT { };";\n#define DECLARE(name) struct name { int x; }\n')}, []),
    ("two programs' rooms", {"jukebox/app/Options.h": "struct CMainOptions { int zones; };\n"}, []),
    ("two programs' tests", {"recorder/tests/Fixture.cpp": "struct Fixture { int songs; };\n"}, []),
    ("one value written two ways in a source's own scope", {
        "jukebox/app/demo/MakeDemoLibrary.cpp": "namespace {\nconstexpr int kMaxZones = (0x8);\n}\n"}, []),
    ("constants of two namespaces", {"platform/mm/Limits.h": "namespace mm {\nconstexpr int kMaxZones = 2;\n}\n"}, []),
    ("two source files' own constants", {
        "dblib/Retry.cpp": "constexpr int kRetries = 3;\n", "dblib/Open.cpp": "namespace {\nconst int kRetries = 5;\n}\n"}, []),
    ("a class's and a function's constants, and a value that names a constant", {
        "jukebox/app/MasterWindow.h": ("class CMasterWindow {\n  static constexpr int kMaxZones = 4;\n};\n"
                                       "int Zones() {\n  const int kMaxZones = 2;\n  return kMaxZones;\n}\n"),
        "jukebox/app/Zones.cpp": "constexpr int kMaxZones = jukebox::kMaxZones + 0;\n"}, []),
    ("another program's constant", {"recorder/Limits.h": "constexpr int kMaxZones = 1;\n"}, []),
    ("tests' own constants", {
        "dblib/tests/FaultsTest.cpp": "constexpr unsigned kMusicSerial = 0x0A0B0C0D;\n",
        "dblib/tests/media/MediaTestBase.h": "namespace {\nconstexpr unsigned kMusicSerial = 0x0D15C0DE;\n}\n"}, []),
    ("a variable, a function and an initialiser", {
        "platform/com/Values.cpp": ("struct VARIANT kEmpty = {};\nstruct VARIANT* Find(int id) {\n  return nullptr;\n}\n"
                                    "VARTYPE kTypes[] = {1, 2};\nusing namespace qh;\nusing qh::media::PinMediaType;\n")}, []),
]


def write_tree(top, files):
    for path, text in files.items():
        full = os.path.join(top, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def reported_names(top):
    return [fault.split(": ", 1)[0] for fault in checker.faults(top)]


def exit_status(top):
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        return checker.main(["check", top])


class OneDefinitionChecker(unittest.TestCase):
    def test_the_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as top:
            write_tree(top, CLEAN)
            self.assertEqual(checker.faults(top), [])
            self.assertEqual(exit_status(top), 0)

    def test_each_case(self):
        for name, files, reported in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as top:
                write_tree(top, {**CLEAN, **files})
                self.assertEqual(reported_names(top), reported, checker.faults(top))
                self.assertEqual(exit_status(top), 1 if reported else 0)

    def test_the_fault_names_every_file_and_line(self):
        with tempfile.TemporaryDirectory() as top:
            write_tree(top, {**CLEAN, "platform/dao/DaoValue.h": "#pragma once\n\n// The record.\nstruct VARIANT {\n};\n"})
            self.assertEqual(checker.faults(top), [
                "VARIANT: defined in 2 files one program links together: platform/core/VariantTypes.h:4 (platform/core), "
                "platform/dao/DaoValue.h:4 (platform/dao)"])

    def test_a_constant_fault_names_every_file_line_and_value(self):
        with tempfile.TemporaryDirectory() as top:
            write_tree(top, {**CLEAN, "jukebox/app/demo/MakeDemoLibrary.cpp": "namespace {\nconstexpr int kMaxZones = 6;\n}\n"})
            self.assertEqual(checker.faults(top), [
                "kMaxZones: given 2 values in files one program holds together: "
                "jukebox/app/demo/MakeDemoLibrary.cpp:2 (jukebox/app): 6, jukebox/services/JukeboxMessages.h:2 (jukebox/services): 8"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
