# Version 02.70 files for the tests and the benchmark: the room's CMakeLists.txt includes this file
# without the tests too.
qh_library(NAME qh_old_library_builder SOURCES tests/OldLibraryBuilder.cpp
  DEPS qh_maint_test_support qh_dao qh_core)
