#!/usr/bin/env python3
"""The layers checker on small source trees: each case writes one file (a source, or the CMakeLists.txt of
a room's targets) into an otherwise clean tree and says whether the checker must refuse it."""
import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest

SCRIPTS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts")
spec = importlib.util.spec_from_file_location("layers", os.path.join(SCRIPTS, "check-layers.py"))
layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(layers)

# A clean tree: a header in rooms of every floor, each on the rooms below it, and their libraries.
CLEAN = {
    "platform/core/CString.h": "#pragma once\n#include <string>\n",
    "platform/com/Com.h": '#include "platform/core/CString.h"\n',
    "platform/ui/Wnd.h": '#include "platform/com/Com.h"\n',
    "platform/core/testing/ScopedEnv.h": '#include "platform/ui/Wnd.h"\n',
    "dblib/QHDb.h": '#include "platform/ui/Wnd.h"\n',
    "netlib/HttpParser.h": '#include "platform/core/CString.h"\n',
    "logwriter/ITSLLogWriter.h": '#include "platform/com/Com.h"\n',
    "recorder/capture/Mp3Compressor.h": '#include "dblib/QHDb.h"\n',
    "jukebox/services/JukeboxServices.h": '#include "dblib/QHDb.h"\n',
    "jukebox/player/PlayerBase.h": '#include "jukebox/services/JukeboxServices.h"\n#include "netlib/HttpParser.h"\n',
    "jukebox/zones/ZoneWnd.h": '#include "jukebox/player/PlayerBase.h"\n#include "SkinButton.h"\n',
    "jukebox/zones/SkinButton.h": "#pragma once\n",
    "jukebox/remote/RemoteControl.h": '#include "jukebox/player/PlayerBase.h"\n#include <map>\n',
    "jukebox/app/JukeboxApp.h": ('#include "jukebox/zones/ZoneWnd.h"\n#include "jukebox/remote/RemoteControl.h"\n'
                                 '#include "recorder/capture/Mp3Compressor.h"\n#include "logwriter/ITSLLogWriter.h"\n'),
    "maintenance/files/FileSteps.h": '#include "dblib/QHDb.h"\n',
    "maintenance/admin/AdminDlg.h": '#include "maintenance/files/FileSteps.h"\n',
    "recorder/RecorderApp.h": '#include "recorder/capture/Mp3Compressor.h"\n',
    "controller/MainApp.h": '#include "netlib/HttpParser.h"\n',
    "bench/dblib/Bench.cpp": '#include "jukebox/app/JukeboxApp.h"\n',
    "platform/core/CMakeLists.txt": "qh_library(NAME qh_core GLOB DEPS Threads::Threads)\n",
    "dblib/CMakeLists.txt": "qh_library(NAME qh_dblib GLOB DEPS qh_ui qh_core)\n",
    "jukebox/services/CMakeLists.txt": "qh_library(NAME qh_jukebox_services GLOB DEPS qh_dblib qh_core)\n",
    "jukebox/player/CMakeLists.txt": "qh_library(NAME qh_jukebox_player GLOB DEPS qh_jukebox_services qh_core)\n",
    "jukebox/zones/CMakeLists.txt": "qh_library(NAME qh_jukebox_zones GLOB\n  DEPS qh_jukebox_player qh_jukebox_services)\n",
    "jukebox/remote/CMakeLists.txt": "qh_library(NAME qh_jukebox_remote GLOB DEPS qh_jukebox_player qh_jukebox_services)\n",
    "jukebox/app/CMakeLists.txt": "qh_library(NAME qh_jukebox_app GLOB DEPS qh_jukebox_zones qh_jukebox_remote)\n",
    "jukebox/app/dialogs/CMakeLists.txt": "qh_library(NAME qh_jukebox_dialogs GLOB DEPS qh_jukebox_app qh_dblib)\n",
    "maintenance/files/CMakeLists.txt": "qh_library(NAME qh_maint_files GLOB DEPS qh_dblib)\n",
    "recorder/CMakeLists.txt": ("qh_library(NAME qh_recorder SOURCES RecorderApp.cpp DEPS qh_dblib)\n"
                                "add_executable(Trackwright Trackwright.cpp)\n"
                                "target_link_libraries(Trackwright PRIVATE qh_recorder)\n"),
    "jukebox/app/tests/CMakeLists.txt": "qh_library(NAME qh_jukebox_test_support GLOB DEPS qh_recorder)\n",
}

# (case, file written, its text, refused)
CASES = [
    # threads: one maker
    ("a thread made outside its maker", "netlib/Worker.cpp", "  std::thread([] {}).detach();\n", True),
    ("a joinable thread kept outside its maker", "platform/mm/Device.h", "  std::jthread worker_;\n", True),
    ("pthread_create outside the maker", "logwriter/Sync.cpp", "pthread_create (&t, nullptr, Run, nullptr);\n", True),
    ("the maker itself", "platform/core/HostThread.cpp", "pthread_create(&t, nullptr, Run, nullptr);\n", False),
    ("the host's sleep", "netlib/Wait.cpp", "std::this_thread::sleep_for(delay);\n", False),
    ("a comment that names std::thread", "netlib/Note.h", "// never std::thread here\n", False),
    # the jukebox's rooms
    ("remote on the main window", "jukebox/remote/KeyActions.cpp", '#include "jukebox/app/MasterWindow.h"\n', True),
    ("remote on the application, angle brackets", "jukebox/remote/Query.cpp", "#include <jukebox/app/JukeboxApp.h>\n", True),
    ("zones on the application, relative", "jukebox/zones/Cover.cpp", '#include "../app/JukeboxApp.h"\n', True),
    ("zones on the control port", "jukebox/zones/Look.cpp", '  #  include "jukebox/remote/RemoteControl.h"\n', True),
    ("remote on the zone windows", "jukebox/remote/Routing.cpp", '#include "jukebox/zones/ZoneWnd.h"\n', True),
    ("player on the zone windows", "jukebox/player/Queue.cpp", '#include "jukebox/zones/ZoneWnd.h"\n', True),
    ("services on the players", "jukebox/services/Events.h", '#include "jukebox/player/PlayerBase.h"\n', True),
    ("a nested folder of a room", "jukebox/remote/fuzz/Fuzz.cpp", '#include "jukebox/app/JukeboxApp.h"\n', True),
    ("zones library on the application", "jukebox/zones/CMakeLists.txt",
     "qh_library(NAME qh_jukebox_zones GLOB DEPS qh_jukebox_player\n  qh_jukebox_app qh_ui)\n", True),
    ("player library on the dialogs", "jukebox/player/CMakeLists.txt",
     "qh_library(NAME qh_jukebox_player GLOB DEPS qh_jukebox_dialogs)\n", True),
    # the floors of the whole tree
    ("the core on the windows", "platform/core/Thread.cpp", '#include "platform/ui/Wnd.h"\n', True),
    ("a platform room on the song library", "platform/ui/List.cpp", '#include "dblib/QHDb.h"\n', True),
    ("the song library beside the network library", "dblib/Song.cpp", '#include "netlib/HttpParser.h"\n', True),
    ("the song library on a program", "dblib/Storage.cpp", '#include "jukebox/player/PlayerBase.h"\n', True),
    ("the song library linking a program's room", "dblib/CMakeLists.txt",
     "qh_library(NAME qh_dblib GLOB DEPS qh_maint_files qh_core)\n", True),
    ("a program on another program's room", "recorder/RecorderDlg.cpp", '#include "maintenance/files/FileSteps.h"\n', True),
    ("a program's library linking another program's room", "recorder/CMakeLists.txt",
     "qh_library(NAME qh_recorder SOURCES RecorderApp.cpp DEPS qh_maint_files qh_dblib)\n", True),
    ("the controller on the jukebox", "controller/Devices.cpp", '#include "jukebox/services/JukeboxServices.h"\n', True),
    ("the capture modules on the recorder", "recorder/capture/Rip.cpp", '#include "recorder/RecorderApp.h"\n', True),
    # the links of programs and modules, and links added after a library is made
    ("a platform program linking the song library", "platform/com/CMakeLists.txt",
     "add_executable(qhregsvr tools/qhregsvr.cpp)\ntarget_link_libraries(qhregsvr PRIVATE qh_dblib)\n", True),
    ("a program linking another program's room", "recorder/CMakeLists.txt",
     "qh_library(NAME qh_recorder SOURCES RecorderApp.cpp DEPS qh_dblib)\nadd_executable(Trackwright Trackwright.cpp)\n"
     "target_link_libraries(Trackwright PRIVATE qh_recorder\n  qh_maint_files)\n", True),
    ("the jukebox's program in a nested folder linking the recorder", "jukebox/app/program/CMakeLists.txt",
     "add_executable(Tonebarn Tonebarn.cpp)\ntarget_link_libraries(Tonebarn PRIVATE qh_jukebox_app qh_recorder)\n", True),
    ("a module linking a program's room", "logwriter/CMakeLists.txt",
     "add_library(Quillmark MODULE Quillmark.cpp)\ntarget_link_libraries(Quillmark PRIVATE qh_jukebox_services)\n", True),
    ("a tool of a room's CMake module linking a room above it", "platform/core/Tools.cmake",
     "if(NOT TARGET qh_strc)\n  add_executable(qh_strc tools/Strc.cpp)\n  target_link_libraries(qh_strc PRIVATE qh_dblib)\nendif()\n",
     True),
    ("a library's later link to a room above it", "dblib/CMakeLists.txt",
     "qh_library(NAME qh_dblib GLOB DEPS qh_ui qh_core)\ntarget_link_libraries(qh_dblib PUBLIC qh_jukebox_player)\n", True),
    # a room links what its sources include
    ("a library that does not link a room it includes", "jukebox/zones/CMakeLists.txt",
     "qh_library(NAME qh_jukebox_zones GLOB DEPS qh_jukebox_services)\n", True),
    ("a room of two libraries, neither linking a room it includes", "jukebox/remote/CMakeLists.txt",
     "qh_library(NAME qh_jukebox_remote GLOB DEPS qh_jukebox_services)\n"
     "qh_library(NAME qh_jukebox_remote_tools SOURCES Tools.cpp DEPS qh_core)\n", True),
    ("sources outside every room", "gadgets/Gadget.cpp", '#include "platform/core/CString.h"\n', True),
    # allowed
    ("remote on the players and services", "jukebox/remote/Song.cpp",
     '#include "jukebox/player/PlayerBase.h"\n#include "jukebox/services/JukeboxServices.h"\n', False),
    ("zones on the players, relative", "jukebox/zones/Dlg.cpp", '#include "../player/PlayerBase.h"\n', False),
    ("a room's test on the application", "jukebox/remote/tests/PortTest.cpp", '#include "jukebox/app/JukeboxApp.h"\n', False),
    ("a commented-out include", "jukebox/player/Old.cpp", '// #include "jukebox/app/JukeboxApp.h"\n', False),
    ("the network library on the windows", "netlib/Server.cpp", '#include "platform/ui/Wnd.h"\n', False),
    ("a program's rooms on each other by floor", "maintenance/admin/Check.cpp", '#include "maintenance/files/FileSteps.h"\n', False),
    ("the jukebox on the capture modules", "jukebox/app/Rip.cpp", '#include "recorder/capture/Mp3Compressor.h"\n', False),
    ("a test helper folder of the platform", "platform/ui/testing/Keys.cpp", '#include "dblib/QHDb.h"\n', False),
    ("a build folder", "build-asan/generated/Version.h", '#include "jukebox/app/JukeboxApp.h"\n', False),
    ("a room reached through the libraries it links", "jukebox/zones/Look.cpp", '#include "dblib/QHDb.h"\n', False),
    ("a program of the jukebox linking the rooms below", "jukebox/app/program/CMakeLists.txt",
     "add_executable(Tonebarn Tonebarn.cpp)\ntarget_link_libraries(Tonebarn PRIVATE qh_jukebox_app qh_jukebox_remote)\n",
     False),
    ("a test program linking any room", "dblib/tests/CMakeLists.txt",
     "qh_gtest(NAME qh_dblib_tests SOURCES T.cpp DEPS qh_dblib qh_jukebox_app)\n", False),
    ("a commented-out link", "dblib/CMakeLists.txt",
     "qh_library(NAME qh_dblib GLOB DEPS qh_ui qh_core)\n# target_link_libraries(qh_dblib PUBLIC qh_jukebox_app)\n", False),
]


def write_tree(top, files):
    for path, text in files.items():
        full = os.path.join(top, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def faults_of(top):
    return layers.all_faults(top)


def exit_status(top):
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        return layers.main(["check", top])


class LayersChecker(unittest.TestCase):
    def test_the_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as top:
            write_tree(top, CLEAN)
            self.assertEqual(faults_of(top), [])
            self.assertEqual(exit_status(top), 0)

    def test_each_case(self):
        for name, path, text, refused in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as top:
                write_tree(top, {**CLEAN, path: text})
                faults = faults_of(top)
                if refused:
                    self.assertEqual(len(faults), 1, faults)
                    self.assertTrue(faults[0].startswith(os.path.dirname(path) if path.startswith("gadgets") else path + ":"),
                                    faults)
                    self.assertEqual(exit_status(top), 1)
                else:
                    self.assertEqual(faults, [])

    def test_the_fault_names_the_line(self):
        with tempfile.TemporaryDirectory() as top:
            write_tree(top, {**CLEAN, "jukebox/remote/Key.cpp": '// keys\n\n#include "jukebox/app/MasterWindow.h"\n'})
            self.assertEqual(faults_of(top), [
                "jukebox/remote/Key.cpp:3: jukebox/remote includes jukebox/app/MasterWindow.h of jukebox/app"])

    def test_a_link_fault_names_the_line_and_the_target(self):
        with tempfile.TemporaryDirectory() as top:
            write_tree(top, {**CLEAN, "jukebox/app/program/CMakeLists.txt":
                             "# the program\nadd_executable(Tonebarn Tonebarn.cpp)\n"
                             "target_link_libraries(Tonebarn PRIVATE\n  qh_jukebox_app qh_recorder)\n"})
            self.assertEqual(faults_of(top), [
                "jukebox/app/program/CMakeLists.txt:3: program Tonebarn of jukebox/app links qh_recorder of recorder"])

    def test_an_unlinked_room_names_the_include(self):
        with tempfile.TemporaryDirectory() as top:
            write_tree(top, {**CLEAN, "jukebox/zones/CMakeLists.txt": "qh_library(NAME qh_jukebox_zones GLOB DEPS qh_jukebox_services)\n"})
            self.assertEqual(faults_of(top), [
                "jukebox/zones/CMakeLists.txt:1: the libraries of jukebox/zones link no qh_jukebox_player of jukebox/player, "
                "though jukebox/zones/ZoneWnd.h:1 includes jukebox/player/PlayerBase.h"])

    def test_every_room_of_the_tree_is_in_the_table(self):
        # The table names folders that exist: a room renamed or moved is renamed in the table too.
        top = os.path.join(SCRIPTS, "..")
        for room in layers.ROOMS:
            with self.subTest(room):
                self.assertTrue(os.path.isdir(os.path.join(top, room)), room)


if __name__ == "__main__":
    unittest.main(verbosity=2)
