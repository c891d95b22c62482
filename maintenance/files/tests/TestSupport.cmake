# Libraries built row by row and read back from outside: the tests and the benchmarks share them, so
# the room's CMakeLists.txt includes this file without the tests too.
qh_library(NAME qh_maint_test_support
  SOURCES tests/MaintenanceTestSupport.cpp
  DEPS qh_maint_files qh_dblib qh_dao qh_test_sandbox qh_core)
