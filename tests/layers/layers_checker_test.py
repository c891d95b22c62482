#!/usr/bin/env python3
"""The layers checker on small source trees: each case writes a few files (sources, or the CMake files of
a room's targets) into an otherwise clean tree, a small CMake project, and says whether the checker must
refuse it. The checker configures each tree with CMake, as it does the real one."""
import concurrent.futures
import contextlib
import importlib.util
import io
import os
import queue
import shutil
import sys
import tempfile
import unittest

SCRIPTS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts")
spec = importlib.util.spec_from_file_location("layers", os.path.join(SCRIPTS, "check-layers.py"))
layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(layers)

# The small tree's top CMake file: its rooms in the order they are read, as the real tree's.
TOP = """cmake_minimum_required(VERSION 3.25)
project(Small CXX)
include(cmake/Small.cmake)
foreach(folder platform/core platform/com platform/ui dblib netlib logwriter recorder/capture
               jukebox/services jukebox/player jukebox/zones jukebox/remote jukebox/app jukebox/app/dialogs
               jukebox/app/program controller recorder maintenance tests/display bench)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
    add_subdirectory(${folder})
  endif()
endforeach()
"""
# The project's helper functions, small: a library of a room (with an empty source, so that each has one
# to compile), a test program, a folder of tests.
HELPERS = """function(qh_library)
  cmake_parse_arguments(A "GLOB" "NAME" "SOURCES;DEPS" ${ARGN})
  set(sources ${A_SOURCES})
  if(A_GLOB)
    file(GLOB globbed ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(APPEND sources ${globbed})
  endif()
  add_library(${A_NAME} STATIC ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp ${sources})
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS})
endfunction()
function(qh_gtest)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS})
endfunction()
function(qh_add_tests folder)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
    add_subdirectory(${folder})
  endif()
endfunction()
"""
MAINTENANCE = """foreach(tool files admin)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${tool}/CMakeLists.txt)
    add_subdirectory(${tool})
  endif()
endforeach()
"""

# A clean tree: a header in rooms of every floor, each on the rooms below it, their libraries, test
# libraries (in testing/ and tests/ folders, one made in a room's own folder from its tests/ sources, the
# display tests' own) and a benchmark linking any of them.
CLEAN = {
    "CMakeLists.txt": TOP,
    "cmake/Small.cmake": HELPERS,
    "cmake/Empty.cpp": "",
    "platform/core/CString.h": "#pragma once\n#include <string>\n",
    "platform/core/CMakeLists.txt": ("qh_library(NAME qh_core GLOB)\ninclude(${CMAKE_CURRENT_SOURCE_DIR}/Tools.cmake OPTIONAL)\n"
                                     "add_subdirectory(testing)\n"),
    "platform/core/testing/CMakeLists.txt": "qh_library(NAME qh_test_sandbox SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TestSandbox.cpp DEPS qh_core)\n",
    "platform/core/testing/TestSandbox.cpp": "",
    "platform/core/testing/ScopedEnv.h": '#include "platform/ui/Wnd.h"\n',
    "platform/com/Com.h": '#include "platform/core/CString.h"\n',
    "platform/com/CMakeLists.txt": "qh_library(NAME qh_com GLOB DEPS qh_core)\n",
    "platform/ui/Wnd.h": '#include "platform/com/Com.h"\n',
    "platform/ui/CMakeLists.txt": "qh_library(NAME qh_ui GLOB DEPS qh_com qh_core)\nadd_subdirectory(gdi/tests)\n",
    "platform/ui/gdi/tests/CMakeLists.txt": "add_library(qh_ui_xtesting STATIC XScreen.cpp)\ntarget_link_libraries(qh_ui_xtesting PUBLIC qh_ui)\n",
    "platform/ui/gdi/tests/XScreen.cpp": "",
    "dblib/QHDb.h": '#include "platform/ui/Wnd.h"\n',
    "dblib/CMakeLists.txt": "qh_library(NAME qh_dblib GLOB DEPS qh_ui qh_core)\nqh_add_tests(tests)\n",
    "netlib/HttpParser.h": '#include "platform/core/CString.h"\n',
    "netlib/CMakeLists.txt": "qh_library(NAME qh_netlib GLOB DEPS qh_ui qh_core)\n",
    "logwriter/ITSLLogWriter.h": '#include "platform/com/Com.h"\n',
    "logwriter/CMakeLists.txt": "qh_library(NAME qh_logwriter GLOB DEPS qh_com qh_core)\n",
    "recorder/capture/Mp3Compressor.h": '#include "dblib/QHDb.h"\n',
    "recorder/capture/CMakeLists.txt": "qh_library(NAME qh_capture GLOB DEPS qh_dblib)\n",
    "jukebox/services/JukeboxServices.h": '#include "dblib/QHDb.h"\n',
    "jukebox/services/CMakeLists.txt": "qh_library(NAME qh_jukebox_services GLOB DEPS qh_dblib qh_core)\n",
    "jukebox/player/PlayerBase.h": '#include "jukebox/services/JukeboxServices.h"\n#include "netlib/HttpParser.h"\n',
    "jukebox/player/CMakeLists.txt": "qh_library(NAME qh_jukebox_player GLOB DEPS qh_jukebox_services qh_netlib qh_core)\n",
    "jukebox/player/tests/ScriptedEngine.h": "#pragma once\n",
    "jukebox/zones/ZoneWnd.h": '#include "jukebox/player/PlayerBase.h"\n#include "SkinButton.h"\n',
    "jukebox/zones/SkinButton.h": "#pragma once\n",
    "jukebox/zones/CMakeLists.txt": "qh_library(NAME qh_jukebox_zones GLOB\n  DEPS qh_jukebox_player qh_jukebox_services)\n",
    "jukebox/remote/RemoteControl.h": '#include "jukebox/player/PlayerBase.h"\n#include <map>\n',
    "jukebox/remote/CMakeLists.txt": "qh_library(NAME qh_jukebox_remote GLOB DEPS qh_jukebox_player qh_jukebox_services)\n",
    "jukebox/app/JukeboxApp.h": ('#include "jukebox/zones/ZoneWnd.h"\n#include "jukebox/remote/RemoteControl.h"\n'
                                 '#include "recorder/capture/Mp3Compressor.h"\n#include "logwriter/ITSLLogWriter.h"\n'),
    "jukebox/app/CMakeLists.txt": ("qh_library(NAME qh_jukebox_app GLOB DEPS qh_jukebox_zones qh_jukebox_remote qh_capture qh_logwriter)\n"
                                   "qh_add_tests(tests)\n"),
    "jukebox/app/dialogs/CMakeLists.txt": "qh_library(NAME qh_jukebox_dialogs GLOB DEPS qh_jukebox_app qh_dblib)\n",
    "jukebox/app/tests/CMakeLists.txt": "qh_library(NAME qh_jukebox_test_support GLOB DEPS qh_recorder)\n",
    "maintenance/CMakeLists.txt": MAINTENANCE,
    "maintenance/files/FileSteps.h": '#include "dblib/QHDb.h"\n',
    "maintenance/files/CMakeLists.txt": "qh_library(NAME qh_maint_files GLOB DEPS qh_dblib)\ninclude(tests/Support.cmake)\n",
    "maintenance/files/tests/Support.cmake": ("qh_library(NAME qh_maint_test_support SOURCES tests/MaintenanceTestSupport.cpp\n"
                                             "  DEPS qh_maint_files qh_test_sandbox)\n"),
    "maintenance/files/tests/MaintenanceTestSupport.cpp": "",
    "maintenance/admin/AdminDlg.h": '#include "maintenance/files/FileSteps.h"\n',
    "recorder/RecorderApp.h": '#include "recorder/capture/Mp3Compressor.h"\n',
    "recorder/RecorderApp.cpp": "",
    "recorder/Trackwright.cpp": "",
    "recorder/CMakeLists.txt": ("qh_library(NAME qh_recorder SOURCES RecorderApp.cpp DEPS qh_capture qh_dblib)\n"
                                "add_executable(Trackwright Trackwright.cpp)\n"
                                "target_link_libraries(Trackwright PRIVATE qh_recorder)\n"),
    "controller/MainApp.h": '#include "netlib/HttpParser.h"\n',
    "controller/CMakeLists.txt": "qh_library(NAME qh_controller GLOB DEPS qh_netlib)\n",
    "tests/display/Venue.h": "#pragma once\n",
    "tests/display/StartedProgram.cpp": '#include "jukebox/app/JukeboxApp.h"\n',
    "tests/display/CMakeLists.txt": ("add_library(qh_programs_display_support STATIC StartedProgram.cpp)\n"
                                     "target_link_libraries(qh_programs_display_support PUBLIC qh_ui qh_ui_xtesting qh_test_sandbox)\n"),
    "bench/netlib/BenchServer.h": "#pragma once\n",
    "bench/dblib/Bench.cpp": '#include "jukebox/app/JukeboxApp.h"\n#include "maintenance/files/FileSteps.h"\n',
    "bench/CMakeLists.txt": ("add_executable(qh_dblib_bench dblib/Bench.cpp)\n"
                             "target_link_libraries(qh_dblib_bench PRIVATE qh_jukebox_app qh_recorder qh_maint_test_support)\n"),
}

# The lines of the top CMake file and of maintenance/CMakeLists.txt: a line written after them is the next.
AFTER_TOP = TOP.count("\n") + 1
AFTER_MAINTENANCE = MAINTENANCE.count("\n") + 1

# (case, files written, refused): a refused case's one fault names the first file written, or the
# "file:line" given.
CASES = [
    # threads: one maker
    ("a thread made in a test", {"netlib/tests/Worker.cpp": "  std::thread([] {}).detach();\n"}, False),
    ("a thread made outside its maker", {"netlib/Worker.cpp": "  std::thread([] {}).detach();\n"}, True),
    ("a joinable thread kept outside its maker", {"platform/mm/Device.h": "  std::jthread worker_;\n"}, True),
    ("pthread_create outside the maker", {"logwriter/Sync.cpp": "pthread_create (&t, nullptr, Run, nullptr);\n"}, True),
    ("a task run at once on a thread of its own", {"netlib/Fetch.cpp": "\nauto done = std::async(std::launch::async, [] {});\n"},
     "netlib/Fetch.cpp:2"),
    ("a thread named across two lines", {"netlib/Worker.cpp": "void Run() {\n  std ::\n    thread([] {}).detach();\n}\n"},
     "netlib/Worker.cpp:2"),
    ("a thread through another name of std", {"netlib/Worker.cpp": "namespace host = std;\nvoid Run() { host::thread([] {}).detach(); }\n"},
     "netlib/Worker.cpp:1"),
    ("a thread through all of std brought in", {"platform/mm/Device.cpp": "using namespace std;\nvoid Run() { thread([] {}).detach(); }\n"},
     True),
    ("a thread through a macro that stands for std", {"dblib/Worker.cpp": "#define HOST std\nvoid Run() { HOST::thread([] {}).detach(); }\n"},
     True),
    ("the maker itself", {"platform/core/HostThread.cpp": "pthread_create(&t, nullptr, Run, nullptr);\n"}, False),
    ("the host's sleep and count of cores", {"netlib/Wait.cpp": "std::this_thread::sleep_for(delay);\nauto n = std::thread::hardware_concurrency();\n"},
     False),
    ("a comment that names std::thread", {"netlib/Note.h": "// never std::thread here\n"}, False),
    ("a block comment and a text that name threads", {"netlib/Note.h":
     "/* never std::thread\n   nor std::async here */\nconst char* kText = \"std::thread\";\nchar kQuote = '\"';  // \"std::jthread\n"}, False),
    ("another name of std in a test, and of a namespace of std in a room", {
        "netlib/tests/Worker.cpp": "namespace host = std;\nusing namespace std;\n", "netlib/Clock.cpp": "namespace chrono = std::chrono;\n"}, False),
    # files of every name: the suffixes of C and C++, what a room's file includes, what a target names
    ("an .inl file a room's source includes, on a higher room", {"jukebox/player/Queue.inl": '#include "jukebox/app/JukeboxApp.h"\n',
                                                                  "jukebox/player/Queue.cpp": '#include "Queue.inl"\n'}, True),
    ("a .cxx file of a room that makes a thread", {"netlib/Worker.cxx": "std::thread t;\n"}, True),
    ("a file of another name a room's source includes, that makes a thread", {
        "jukebox/player/Queue.part": "\nstd::thread worker;\n", "jukebox/player/Queue.cpp": '#include "Queue.part"\n'},
     "jukebox/player/Queue.part:2"),
    ("a file of another name a room's library builds, on a higher room", {
        "controller/Pages.tmpl": '#include "jukebox/app/JukeboxApp.h"\n',
        "controller/CMakeLists.txt": "qh_library(NAME qh_controller GLOB SOURCES Pages.tmpl DEPS qh_netlib)\n"}, True),
    # what an include names
    ("an include a macro names", {"jukebox/player/Queue.cpp": '#define QUEUE_HEADER "jukebox/app/JukeboxApp.h"\n#include QUEUE_HEADER\n'},
     "jukebox/player/Queue.cpp:2"),
    ("an include in a block comment", {"jukebox/player/Old.cpp": '/*\n#include "jukebox/app/JukeboxApp.h"\n*/\n'}, False),
    # the jukebox's rooms
    ("remote on the main window", {"jukebox/remote/KeyActions.cpp": '#include "jukebox/app/MasterWindow.h"\n'}, True),
    ("remote on the application, angle brackets", {"jukebox/remote/Query.cpp": "#include <jukebox/app/JukeboxApp.h>\n"}, True),
    ("zones on the application, relative", {"jukebox/zones/Cover.cpp": '#include "../app/JukeboxApp.h"\n'}, True),
    ("zones on the control port", {"jukebox/zones/Look.cpp": '  #  include "jukebox/remote/RemoteControl.h"\n'}, True),
    ("remote on the zone windows", {"jukebox/remote/Routing.cpp": '#include "jukebox/zones/ZoneWnd.h"\n'}, True),
    ("player on the zone windows", {"jukebox/player/Queue.cpp": '#include "jukebox/zones/ZoneWnd.h"\n'}, True),
    ("services on the players", {"jukebox/services/Events.h": '#include "jukebox/player/PlayerBase.h"\n'}, True),
    ("a nested folder of a room", {"jukebox/remote/fuzz/Fuzz.cpp": '#include "jukebox/app/JukeboxApp.h"\n'}, True),
    ("zones library on the application", {"jukebox/zones/CMakeLists.txt":
     "qh_library(NAME qh_jukebox_zones GLOB DEPS qh_jukebox_player\n  qh_jukebox_app qh_ui)\n"}, True),
    ("player library on the dialogs", {"jukebox/player/CMakeLists.txt":
     "qh_library(NAME qh_jukebox_player GLOB DEPS qh_jukebox_services qh_netlib qh_jukebox_dialogs)\n"}, True),
    # the floors of the whole tree
    ("the core on the windows", {"platform/core/Thread.cpp": '#include "platform/ui/Wnd.h"\n'}, True),
    ("a platform room on the song library", {"platform/ui/List.cpp": '#include "dblib/QHDb.h"\n'}, True),
    ("the song library beside the network library", {"dblib/Song.cpp": '#include "netlib/HttpParser.h"\n'}, True),
    ("the song library on a program", {"dblib/Storage.cpp": '#include "jukebox/player/PlayerBase.h"\n'}, True),
    ("the song library linking a program's room", {"dblib/CMakeLists.txt":
     "qh_library(NAME qh_dblib GLOB DEPS qh_ui qh_maint_files qh_core)\n"}, True),
    ("a program on another program's room", {"recorder/RecorderDlg.cpp": '#include "maintenance/files/FileSteps.h"\n'}, True),
    ("a program's library linking another program's room", {"recorder/CMakeLists.txt":
     "qh_library(NAME qh_recorder SOURCES RecorderApp.cpp DEPS qh_maint_files qh_capture qh_dblib)\n"}, True),
    ("the controller on the jukebox", {"controller/Devices.cpp": '#include "jukebox/services/JukeboxServices.h"\n'}, True),
    ("the capture modules on the recorder", {"recorder/capture/Rip.cpp": '#include "recorder/RecorderApp.h"\n'}, True),
    # the links of programs and modules, and links added after a library is made
    ("a platform program linking the song library", {
        "platform/com/CMakeLists.txt": ("qh_library(NAME qh_com GLOB DEPS qh_core)\nadd_executable(qhregsvr tools/qhregsvr.cpp)\n"
                                        "target_link_libraries(qhregsvr PRIVATE qh_dblib)\n"),
        "platform/com/tools/qhregsvr.cpp": ""}, True),
    ("a program linking another program's room", {"recorder/CMakeLists.txt":
     "qh_library(NAME qh_recorder SOURCES RecorderApp.cpp DEPS qh_capture qh_dblib)\nadd_executable(Trackwright Trackwright.cpp)\n"
     "target_link_libraries(Trackwright PRIVATE qh_recorder\n  qh_maint_files)\n"}, True),
    ("the jukebox's program in a nested folder linking the recorder", {
        "jukebox/app/program/CMakeLists.txt": ("add_executable(Tonebarn Tonebarn.cpp)\n"
                                               "target_link_libraries(Tonebarn PRIVATE qh_jukebox_app qh_recorder)\n"),
        "jukebox/app/program/Tonebarn.cpp": ""}, True),
    ("a module linking a program's room", {
        "logwriter/CMakeLists.txt": ("qh_library(NAME qh_logwriter GLOB DEPS qh_com qh_core)\nadd_library(Quillmark MODULE Quillmark.cpp)\n"
                                     "target_link_libraries(Quillmark PRIVATE qh_jukebox_services)\n"),
        "logwriter/Quillmark.cpp": ""}, True),
    ("a tool of a room's CMake module linking a room above it", {
        "platform/core/Tools.cmake": ("if(NOT TARGET qh_strc)\n  add_executable(qh_strc tools/Strc.cpp)\n"
                                      "  target_link_libraries(qh_strc PRIVATE qh_dblib)\nendif()\n"),
        "platform/core/tools/Strc.cpp": ""}, True),
    ("a library's later link to a room above it", {"dblib/CMakeLists.txt":
     "qh_library(NAME qh_dblib GLOB DEPS qh_ui qh_core)\ntarget_link_libraries(qh_dblib PUBLIC qh_jukebox_player)\n"}, True),
    # links written anywhere, however written
    ("a room's CMake file linking a library of a room it comes before in the tree", {"controller/CMakeLists.txt":
     "qh_library(NAME qh_controller GLOB DEPS qh_netlib)\ntarget_link_libraries(qh_logwriter PUBLIC qh_controller)\n"},
     "controller/CMakeLists.txt:2"),
    ("a room's CMake file linking another room's library", {"netlib/CMakeLists.txt":
     "qh_library(NAME qh_netlib GLOB DEPS qh_ui qh_core)\ntarget_link_libraries(qh_dblib PUBLIC qh_jukebox_player)\n"},
     "netlib/CMakeLists.txt:2"),
    ("a room's CMake file giving another room's library's users a link", {"netlib/CMakeLists.txt":
     "qh_library(NAME qh_netlib GLOB DEPS qh_ui qh_core)\n\ntarget_link_libraries(qh_dblib INTERFACE qh_jukebox_player)\n"},
     "netlib/CMakeLists.txt:3"),
    ("a link written in the top CMakeLists.txt", {"CMakeLists.txt": TOP + "target_link_libraries(qh_logwriter PUBLIC qh_jukebox_player)\n"},
     f"CMakeLists.txt:{AFTER_TOP}"),
    ("a link for the users written in the top CMakeLists.txt", {"CMakeLists.txt":
     TOP + "target_link_libraries(qh_logwriter INTERFACE qh_jukebox_player)\n"}, f"CMakeLists.txt:{AFTER_TOP}"),
    ("a link set as a property in the top CMakeLists.txt", {"CMakeLists.txt":
     TOP + "set_property(TARGET qh_logwriter APPEND PROPERTY INTERFACE_LINK_LIBRARIES qh_jukebox_player)\n"},
     f"CMakeLists.txt:{AFTER_TOP}"),
    ("a link written in maintenance/CMakeLists.txt", {"maintenance/CMakeLists.txt":
     MAINTENANCE + "target_link_libraries(qh_maint_files PUBLIC qh_recorder)\n"}, f"maintenance/CMakeLists.txt:{AFTER_MAINTENANCE}"),
    ("a link for the users written in maintenance/CMakeLists.txt", {"maintenance/CMakeLists.txt":
     MAINTENANCE + "set_target_properties(qh_maint_files PROPERTIES INTERFACE_LINK_LIBRARIES qh_recorder)\n"},
     f"maintenance/CMakeLists.txt:{AFTER_MAINTENANCE}"),
    ("a link through a variable", {"logwriter/CMakeLists.txt":
     "set(client qh_jukebox_player)\nqh_library(NAME qh_logwriter GLOB DEPS qh_com qh_core ${client})\n"}, True),
    ("a link through $<LINK_ONLY:...> given to the library's users only", {"logwriter/CMakeLists.txt":
     "qh_library(NAME qh_logwriter GLOB DEPS qh_com qh_core)\ntarget_link_libraries(qh_logwriter INTERFACE $<LINK_ONLY:qh_jukebox_player>)\n"},
     "logwriter/CMakeLists.txt:2"),
    ("a link of another configuration", {"logwriter/CMakeLists.txt":
     "qh_library(NAME qh_logwriter GLOB DEPS qh_com qh_core)\n"
     "target_link_libraries(qh_logwriter PRIVATE $<$<CONFIG:Release>:qh_jukebox_player>)\n"}, "logwriter/CMakeLists.txt:2"),
    ("an interface library without sources linking a program's room", {"logwriter/CMakeLists.txt":
     "qh_library(NAME qh_logwriter GLOB DEPS qh_com qh_core)\nadd_library(qh_logwriter_interface INTERFACE)\n"
     "target_link_libraries(qh_logwriter_interface INTERFACE qh_jukebox_services)\n"}, True),
    ("a library made in the top CMakeLists.txt", {"CMakeLists.txt":
     TOP + "add_library(qh_extra STATIC cmake/Empty.cpp)\ntarget_link_libraries(qh_extra PUBLIC qh_core)\n"}, True),
    # test code
    ("a room's library linking the test sandbox", {"dblib/CMakeLists.txt":
     "qh_library(NAME qh_dblib GLOB DEPS qh_ui qh_core qh_test_sandbox)\n"}, True),
    ("a program linking the X test library", {
        "controller/CMakeLists.txt": ("qh_library(NAME qh_controller GLOB DEPS qh_netlib)\nadd_executable(Hallwarden Main.cpp)\n"
                                      "target_link_libraries(Hallwarden PRIVATE qh_controller qh_ui_xtesting)\n"),
        "controller/Main.cpp": ""}, True),
    ("a library linking a test library made from a room's tests/ sources", {"maintenance/admin/CMakeLists.txt":
     "qh_library(NAME qh_ledgerkeep GLOB DEPS qh_maint_files qh_maint_test_support)\n"}, True),
    ("a program linking the display tests' library", {"recorder/CMakeLists.txt":
     "qh_library(NAME qh_recorder SOURCES RecorderApp.cpp DEPS qh_capture qh_dblib)\nadd_executable(Trackwright Trackwright.cpp)\n"
     "target_link_libraries(Trackwright PRIVATE qh_recorder qh_programs_display_support)\n"}, True),
    ("a room's source on a testing/ header", {"dblib/Store.cpp": '#include "platform/core/testing/ScopedEnv.h"\n'}, True),
    ("a room's source on its tests' header, relative", {"jukebox/player/Engine.cpp": '#include "tests/ScriptedEngine.h"\n'}, True),
    ("a room's source on the display tests' header", {"controller/Start.cpp": '#include "tests/display/Venue.h"\n'}, True),
    ("a room's source on a benchmark's header", {"netlib/Server.cpp": "#include <bench/netlib/BenchServer.h>\n"}, True),
    # what is test code, the target decides by where it is made, never by one of its sources
    ("a program given a test source", {
        "jukebox/app/program/CMakeLists.txt": ("add_executable(Tonebarn Tonebarn.cpp)\ntarget_link_libraries(Tonebarn PRIVATE qh_jukebox_app)\n"
                                               "target_sources(Tonebarn PRIVATE ${PROJECT_SOURCE_DIR}/platform/core/testing/FreePort.cpp)\n"),
        "jukebox/app/program/Tonebarn.cpp": "", "platform/core/testing/FreePort.cpp": ""}, "jukebox/app/program/CMakeLists.txt:3"),
    ("a program given a test source in another configuration", {
        "jukebox/app/program/CMakeLists.txt": ("add_executable(Tonebarn Tonebarn.cpp)\ntarget_link_libraries(Tonebarn PRIVATE qh_jukebox_app)\n"
                                               "target_sources(Tonebarn PRIVATE\n"
                                               "  $<$<CONFIG:Release>:${PROJECT_SOURCE_DIR}/platform/core/testing/FreePort.cpp>)\n"),
        "jukebox/app/program/Tonebarn.cpp": "", "platform/core/testing/FreePort.cpp": ""}, "jukebox/app/program/CMakeLists.txt:3"),
    ("a test program made in a room's folder from its tests/ sources", {
        "jukebox/player/CMakeLists.txt": ("qh_library(NAME qh_jukebox_player GLOB DEPS qh_jukebox_services qh_netlib qh_core)\n"
                                          "add_executable(qh_box_engine_tests tests/BoxEngineTest.cpp)\n"
                                          "target_link_libraries(qh_box_engine_tests PRIVATE qh_jukebox_player)\n"),
        "jukebox/player/tests/BoxEngineTest.cpp": ""}, "jukebox/player/CMakeLists.txt:2"),
    ("a program built from another program's source", {
        "recorder/CMakeLists.txt": ("qh_library(NAME qh_recorder SOURCES RecorderApp.cpp DEPS qh_capture qh_dblib)\n"
                                    "add_executable(Trackwright Trackwright.cpp ../maintenance/files/FileSteps.cpp)\n"
                                    "target_link_libraries(Trackwright PRIVATE qh_recorder)\n"),
        "maintenance/files/FileSteps.cpp": ""}, "recorder/CMakeLists.txt:2"),
    # a room links what its sources include
    ("a library that does not link a room it includes", {"jukebox/zones/CMakeLists.txt":
     "qh_library(NAME qh_jukebox_zones GLOB DEPS qh_jukebox_services)\n"}, True),
    ("a room of two libraries, neither linking a room it includes", {"jukebox/remote/CMakeLists.txt":
     "qh_library(NAME qh_jukebox_remote GLOB DEPS qh_jukebox_services)\n"
     "qh_library(NAME qh_jukebox_remote_tools SOURCES Tools.cpp DEPS qh_core)\n", "jukebox/remote/Tools.cpp": ""}, True),
    ("sources outside every room", {"gadgets/Gadget.cpp": '#include "platform/core/CString.h"\n'}, True),
    # allowed
    ("remote on the players and services", {"jukebox/remote/Song.cpp":
     '#include "jukebox/player/PlayerBase.h"\n#include "jukebox/services/JukeboxServices.h"\n'}, False),
    ("zones on the players, relative", {"jukebox/zones/Dlg.cpp": '#include "../player/PlayerBase.h"\n'}, False),
    ("a room's test on the application", {"jukebox/remote/tests/PortTest.cpp": '#include "jukebox/app/JukeboxApp.h"\n'}, False),
    ("a commented-out include", {"jukebox/player/Old.cpp": '// #include "jukebox/app/JukeboxApp.h"\n'}, False),
    ("the network library on the windows", {"netlib/Server.cpp": '#include "platform/ui/Wnd.h"\n'}, False),
    ("a program's rooms on each other by floor", {"maintenance/admin/Check.cpp": '#include "maintenance/files/FileSteps.h"\n'}, False),
    ("the jukebox on the capture modules", {"jukebox/app/Rip.cpp": '#include "recorder/capture/Mp3Compressor.h"\n'}, False),
    ("a test helper folder of the platform", {"platform/ui/testing/Keys.cpp": '#include "dblib/QHDb.h"\n'}, False),
    ("a build folder", {"build-asan/generated/Version.h": '#include "jukebox/app/JukeboxApp.h"\n'}, False),
    ("a room reached through the libraries it links", {"jukebox/zones/Look.cpp": '#include "dblib/QHDb.h"\n'}, False),
    ("a program of the jukebox linking the rooms below", {
        "jukebox/app/program/CMakeLists.txt": ("add_executable(Tonebarn Tonebarn.cpp)\n"
                                               "target_link_libraries(Tonebarn PRIVATE qh_jukebox_app qh_jukebox_remote)\n"),
        "jukebox/app/program/Tonebarn.cpp": ""}, False),
    ("a test program linking any room", {
        "dblib/tests/CMakeLists.txt": "qh_gtest(NAME qh_dblib_tests SOURCES T.cpp DEPS qh_dblib qh_jukebox_app qh_test_sandbox)\n",
        "dblib/tests/T.cpp": '#include "platform/core/testing/ScopedEnv.h"\n'}, False),
    ("a test program made by a CMake file of a room's tests/ folder", {
        "jukebox/player/CMakeLists.txt": ("qh_library(NAME qh_jukebox_player GLOB DEPS qh_jukebox_services qh_netlib qh_core)\n"
                                          "include(tests/Engine.cmake)\n"),
        "jukebox/player/tests/Engine.cmake": ("add_executable(qh_box_engine_tests tests/BoxEngineTest.cpp)\n"
                                              "target_link_libraries(qh_box_engine_tests PRIVATE qh_jukebox_app qh_ui_xtesting)\n"),
        "jukebox/player/tests/BoxEngineTest.cpp": ""}, False),
    ("a commented-out link", {"dblib/CMakeLists.txt":
     "qh_library(NAME qh_dblib GLOB DEPS qh_ui qh_core)\n# target_link_libraries(qh_dblib PUBLIC qh_jukebox_app)\n"}, False),
]


class SmallTree:
    """A folder for small trees and one for their configure, reused from case to case: the configure then
    only reconfigures, in a fraction of the first one's time."""

    def __init__(self, work):
        self.top = os.path.join(work, "tree")
        self.configured = os.path.join(work, "configured")

    def write(self, files):
        shutil.rmtree(self.top, ignore_errors=True)
        for path, text in files.items():
            full = os.path.join(self.top, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)

    def faults(self, files):
        self.write(files)
        return layers.all_faults(self.top, self.configured)

    def exit_status(self, files):
        self.write(files)
        with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
            return layers.main(["check", self.top, "--configure-in", self.configured])


# The cases run this many at a time, each on a small tree of its own: a configure mostly waits on CMake.
AT_ONCE = 4


class LayersChecker(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.tree = SmallTree(os.path.join(cls.work.name, "main"))

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_the_clean_tree_passes(self):
        self.assertEqual(self.tree.faults(CLEAN), [])
        self.assertEqual(self.tree.exit_status(CLEAN), 0)

    def test_each_case(self):
        trees = queue.Queue()
        for number in range(AT_ONCE):
            trees.put(SmallTree(os.path.join(self.work.name, f"case{number}")))

        def faults_of(files):
            tree = trees.get()
            try:
                return tree.faults({**CLEAN, **files})
            finally:
                trees.put(tree)

        with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
            found = list(pool.map(faults_of, [files for _, files, _ in CASES]))
        for (name, files, refused), faults in zip(CASES, found):
            with self.subTest(name):
                if refused:
                    first = next(iter(files))
                    place = refused if isinstance(refused, str) else os.path.dirname(first) if first.startswith("gadgets") else first
                    self.assertEqual(len(faults), 1, faults)
                    self.assertTrue(faults[0].startswith(place + ":"), faults)
                else:
                    self.assertEqual(faults, [])

    def test_a_fault_fails_the_check(self):
        self.assertEqual(self.tree.exit_status({**CLEAN, "dblib/Song.cpp": '#include "netlib/HttpParser.h"\n'}), 1)

    def test_a_link_to_a_library_not_yet_made_stops_the_check(self):
        # CMake refuses a link written for a target before the target is made; so does the check.
        files = {**CLEAN, "platform/core/Tools.cmake": "target_link_libraries(qh_dblib PUBLIC qh_jukebox_app)\n"}
        self.assertEqual(self.tree.exit_status(files), 2)

    def test_the_fault_names_the_line(self):
        self.assertEqual(self.tree.faults({**CLEAN, "jukebox/remote/Key.cpp": '// keys\n\n#include "jukebox/app/MasterWindow.h"\n'}), [
            "jukebox/remote/Key.cpp:3: jukebox/remote includes jukebox/app/MasterWindow.h of jukebox/app"])

    def test_a_link_fault_names_the_line_and_the_target(self):
        self.assertEqual(self.tree.faults({**CLEAN, "jukebox/app/program/Tonebarn.cpp": "", "jukebox/app/program/CMakeLists.txt":
                                           "# the program\nadd_executable(Tonebarn Tonebarn.cpp)\n"
                                           "target_link_libraries(Tonebarn PRIVATE\n  qh_jukebox_app qh_recorder)\n"}), [
            "jukebox/app/program/CMakeLists.txt:3: program Tonebarn of jukebox/app links qh_recorder of recorder"])

    def test_a_link_to_test_code_names_where_the_test_library_is_made(self):
        self.assertEqual(self.tree.faults({**CLEAN, "dblib/CMakeLists.txt":
                                           "qh_library(NAME qh_dblib GLOB DEPS qh_ui qh_core)\n"
                                           "target_link_libraries(qh_dblib PRIVATE qh_test_sandbox)\n"}), [
            "dblib/CMakeLists.txt:2: library qh_dblib of dblib links qh_test_sandbox, test code "
            "(platform/core/testing/CMakeLists.txt:1)"])

    def test_a_program_with_one_test_source_is_no_test_code(self):
        # The program stays the room's: its test source and each of its test libraries are faults.
        self.assertEqual(self.tree.faults({
            **CLEAN, "jukebox/app/program/Tonebarn.cpp": "", "platform/core/testing/FreePort.cpp": "",
            "jukebox/app/program/CMakeLists.txt": ("add_executable(Tonebarn Tonebarn.cpp)\n"
                                                   "target_sources(Tonebarn PRIVATE ${PROJECT_SOURCE_DIR}/platform/core/testing/FreePort.cpp)\n"
                                                   "target_link_libraries(Tonebarn PRIVATE qh_jukebox_app qh_test_sandbox qh_ui_xtesting)\n")}), [
            "jukebox/app/program/CMakeLists.txt:2: program Tonebarn of jukebox/app builds platform/core/testing/FreePort.cpp, test code",
            "jukebox/app/program/CMakeLists.txt:3: program Tonebarn of jukebox/app links qh_test_sandbox, test code "
            "(platform/core/testing/CMakeLists.txt:1)",
            "jukebox/app/program/CMakeLists.txt:3: program Tonebarn of jukebox/app links qh_ui_xtesting, test code "
            "(platform/ui/gdi/tests/CMakeLists.txt:1)"])

    def test_an_include_a_macro_names_says_so(self):
        self.assertEqual(self.tree.faults({**CLEAN, "netlib/Pick.cpp": "#include HEADER_OF(netlib)\n"}), [
            "netlib/Pick.cpp:1: netlib includes the file HEADER_OF(netlib) names, which the check cannot follow"])

    def test_what_is_not_read_is_said_in_the_head(self):
        note = layers.not_read_note(layers.__doc__)
        for folder in layers.NOT_READ:
            with self.subTest(folder):
                self.assertIn(f"{folder}/", note)

    def test_an_unlinked_room_names_the_include(self):
        self.assertEqual(self.tree.faults({**CLEAN, "jukebox/zones/CMakeLists.txt":
                                           "qh_library(NAME qh_jukebox_zones GLOB DEPS qh_jukebox_services)\n"}), [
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
