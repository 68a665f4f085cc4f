# Shared precompiled headers and unity batches.
#
# Every library of the tree reuses one precompiled header and every program another: programs
# are position-independent executables and libraries PIC, and GCC keeps the two apart. So the
# heavy third-party headers are parsed twice per build instead of once per source file. GCC only
# takes a precompiled header built with the same macros, so the configuration macros of the
# third-party packages (and -pthread's _REENTRANT) are defined for the whole tree. CMake adds
# -Winvalid-pch, so a target that cannot take the header fails the build instead of quietly
# parsing everything again.
#
# clang (the sanitizer builds and the fuzzers) writes the checkout's absolute paths into its
# precompiled header and passes the header's path where ccache leaves it absolute, so no other
# checkout could take a cached object of its. Its builds go without one: a cold build takes
# about three fifths more processor time, and the cache serves them from any checkout.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(pch_default OFF)
else()
  set(pch_default ON)
endif()
option(VOKTA_PCH "Use the shared precompiled headers" ${pch_default})
option(VOKTA_UNITY "Compile each target's sources in unity batches" ON)

# The batches are written by cmake/UnityBatches.cmake once every target is defined; a target
# opts out by turning its UNITY_BUILD off.
if(VOKTA_UNITY)
  set(CMAKE_UNITY_BUILD ON)
endif()

add_compile_definitions(_REENTRANT FMT_SHARED SPDLOG_SHARED_LIB SPDLOG_COMPILED_LIB SPDLOG_FMT_EXTERNAL GTEST_HAS_PTHREAD=1)

set(VOKTA_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <deque>
  <expected> <filesystem> <functional> <map> <memory> <mutex> <optional> <span> <string>
  <string_view> <thread> <unordered_map> <utility> <variant> <vector>
  <nlohmann/json.hpp> <fmt/format.h>)

if(VOKTA_PCH)
  add_library(vokta_pch_library STATIC "${CMAKE_CURRENT_LIST_DIR}/pch/library.cpp")
  target_link_libraries(vokta_pch_library PRIVATE vokta_warnings nlohmann_json::nlohmann_json fmt::fmt)
  target_precompile_headers(vokta_pch_library PRIVATE ${VOKTA_PCH_HEADERS})
  set_target_properties(vokta_pch_library PROPERTIES UNITY_BUILD OFF)

  add_executable(vokta_pch_program "${CMAKE_CURRENT_LIST_DIR}/pch/program.cpp")
  target_link_libraries(vokta_pch_program PRIVATE vokta_warnings nlohmann_json::nlohmann_json fmt::fmt)
  set(program_headers ${VOKTA_PCH_HEADERS})
  if(VOKTA_BUILD_TESTS)
    target_link_libraries(vokta_pch_program PRIVATE GTest::gmock GTest::gtest)
    list(APPEND program_headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(vokta_pch_program PRIVATE ${program_headers})
  set_target_properties(vokta_pch_program PROPERTIES UNITY_BUILD OFF)
endif()

# vokta_use_pch(<target> LIBRARY|PROGRAM)
function(vokta_use_pch target kind)
  if(NOT VOKTA_PCH)
    return()
  endif()
  if(kind STREQUAL "LIBRARY")
    target_precompile_headers(${target} REUSE_FROM vokta_pch_library)
  else()
    target_precompile_headers(${target} REUSE_FROM vokta_pch_program)
  endif()
endfunction()
