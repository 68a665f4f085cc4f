# vokta_module(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   One static library per folder, with the project's warnings.
function(vokta_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE vokta_warnings ${M_PRIVATE_DEPS})
endfunction()

# vokta_module_test(<name> SOURCES ... [DEPS ...])
#   The one test binary of a library, registered with CTest test by test.
function(vokta_module_test name)
  if(NOT VOKTA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} vokta_warnings GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()
