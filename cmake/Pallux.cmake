# Helpers shared by every component's CMakeLists.

# pallux_add_module(<name> SOURCES ... [LIBS ...] [RC file.rc])
# A deliverable shared library named as the system names it ("cfgstore.so", no "lib" prefix),
# built into the driver folder with only its exports visible.
function(pallux_add_module name)
  cmake_parse_arguments(M "" "RC" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${M_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE pallux-platform ${M_LIBS})
  if(M_RC)
    pallux_add_resources(${name} ${M_RC})
  endif()
endfunction()

# pallux_add_leak_suppressions(<target>)
# In the sanitizer build, gives a program (test or tool the tests run) the leak suppressions for
# one-time library allocations, so it does not exit non-zero on their report.
function(pallux_add_leak_suppressions target)
  if(PALLUX_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/sanitizer/lsan_suppressions.cpp)
  endif()
endfunction()

# pallux_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...])
# A GoogleTest program registered with CTest; unit tests carry the label "unit", which the
# sanitizer build runs.
function(pallux_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  pallux_add_leak_suppressions(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE pallux-platform pallux-testsupport ${T_LIBS}
    GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${T_LABELS}"
               ENVIRONMENT "PALLUX_DRIVER_DIR=${PALLUX_DRIVER_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
