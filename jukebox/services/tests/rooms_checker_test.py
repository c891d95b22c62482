#!/usr/bin/env python3
"""The rooms checker on small source trees: each case writes one file (or library) into an otherwise
clean tree and says whether the checker must refuse it."""
import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest

SCRIPTS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../../scripts")
spec = importlib.util.spec_from_file_location("rooms", os.path.join(SCRIPTS, "check-jukebox-rooms.py"))
rooms = importlib.util.module_from_spec(spec)
spec.loader.exec_module(rooms)

# A clean tree: one header in every room, each room's library on the rooms below it.
CLEAN = {
    "jukebox/services/JukeboxServices.h": '#include "platform/core/CString.h"\n',
    "jukebox/player/PlayerBase.h": '#include "jukebox/services/JukeboxServices.h"\n',
    "jukebox/zones/ZoneWnd.h": '#include "jukebox/player/PlayerBase.h"\n#include "SkinButton.h"\n',
    "jukebox/zones/SkinButton.h": "#pragma once\n",
    "jukebox/remote/RemoteControl.h": '#include "jukebox/player/PlayerBase.h"\n#include <map>\n',
    "jukebox/app/JukeboxApp.h": '#include "jukebox/zones/ZoneWnd.h"\n#include "jukebox/remote/RemoteControl.h"\n',
    "jukebox/services/CMakeLists.txt": "qh_library(NAME qh_jukebox_services GLOB DEPS qh_core)\n",
    "jukebox/player/CMakeLists.txt": "qh_library(NAME qh_jukebox_player GLOB DEPS qh_jukebox_services qh_core)\n",
    "jukebox/zones/CMakeLists.txt": "qh_library(NAME qh_jukebox_zones GLOB\n  DEPS qh_jukebox_player qh_jukebox_services)\n",
    "jukebox/remote/CMakeLists.txt": "qh_library(NAME qh_jukebox_remote GLOB DEPS qh_jukebox_player qh_jukebox_services)\n",
    "jukebox/app/CMakeLists.txt": "qh_library(NAME qh_jukebox_app GLOB DEPS qh_jukebox_zones qh_jukebox_remote)\n",
}

# (case, file written, its text, refused)
CASES = [
    ("remote on the main window", "jukebox/remote/KeyActions.cpp", '#include "jukebox/app/MasterWindow.h"\n', True),
    ("remote on the application, angle brackets", "jukebox/remote/Query.cpp", "#include <jukebox/app/JukeboxApp.h>\n", True),
    ("zones on the application, relative", "jukebox/zones/Cover.cpp", '#include "../app/JukeboxApp.h"\n', True),
    ("zones on the control port", "jukebox/zones/Look.cpp", '  #  include "jukebox/remote/RemoteControl.h"\n', True),
    ("remote on the zone windows", "jukebox/remote/Routing.cpp", '#include "jukebox/zones/ZoneWnd.h"\n', True),
    ("player on the zone windows", "jukebox/player/Queue.cpp", '#include "jukebox/zones/ZoneWnd.h"\n', True),
    ("player on the control port", "jukebox/player/Base.cpp", '#include "jukebox/remote/RemoteControl.h"\n', True),
    ("services on the players", "jukebox/services/Events.h", '#include "jukebox/player/PlayerBase.h"\n', True),
    ("a nested folder of a room", "jukebox/remote/fuzz/Fuzz.cpp", '#include "jukebox/app/JukeboxApp.h"\n', True),
    ("zones library on the application", "jukebox/zones/CMakeLists.txt",
     "qh_library(NAME qh_jukebox_zones GLOB DEPS qh_jukebox_player\n  qh_jukebox_app qh_ui)\n", True),
    ("player library on the dialogs", "jukebox/player/CMakeLists.txt",
     "qh_library(NAME qh_jukebox_player GLOB DEPS qh_jukebox_dialogs)\n", True),
    ("remote on the players and services", "jukebox/remote/Song.cpp",
     '#include "jukebox/player/PlayerBase.h"\n#include "jukebox/services/JukeboxServices.h"\n', False),
    ("zones on the players, relative", "jukebox/zones/Dlg.cpp", '#include "../player/PlayerBase.h"\n', False),
    ("a room's test on the application", "jukebox/remote/tests/PortTest.cpp", '#include "jukebox/app/JukeboxApp.h"\n', False),
    ("the application on every room", "jukebox/app/Master.cpp",
     '#include "jukebox/remote/RemoteControl.h"\n#include "jukebox/zones/ZoneWnd.h"\n', False),
    ("a commented-out include", "jukebox/player/Old.cpp", '// #include "jukebox/app/JukeboxApp.h"\n', False),
]


def write_tree(top, files):
    for path, text in files.items():
        full = os.path.join(top, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def faults_of(top):
    return rooms.include_faults(top) + rooms.library_faults(top)


def exit_status(top):
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        return rooms.main(["check", top])


class RoomsChecker(unittest.TestCase):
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
                    self.assertTrue(faults[0].startswith(path + ":"), faults)
                    self.assertEqual(exit_status(top), 1)
                else:
                    self.assertEqual(faults, [])

    def test_the_fault_names_the_line(self):
        with tempfile.TemporaryDirectory() as top:
            write_tree(top, {**CLEAN, "jukebox/remote/Key.cpp": '// keys\n\n#include "jukebox/app/MasterWindow.h"\n'})
            self.assertEqual(faults_of(top), [
                "jukebox/remote/Key.cpp:3: the remote room includes jukebox/app/MasterWindow.h of the app room"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
