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
# precompiled header, so ccache would serve no other checkout the sources compiled against it.
# There the two header targets build through cmake/tools/pch_checksum, which writes beside each
# header a digest of what went into it without the checkout's path, and ccache hashes that digest
# instead of the header. CMake passes clang's header as -Xclang arguments, whose paths ccache
# leaves absolute; sources take it by -include instead, whose path ccache makes relative, and
# clang's driver then reads <header>.pch beside the header.
option(VOKTA_PCH "Use the shared precompiled headers" ON)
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

  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
    set_target_properties(vokta_pch_library vokta_pch_program PROPERTIES CXX_COMPILER_LAUNCHER
      "${VOKTA_CCACHE_ENV};${CMAKE_CURRENT_LIST_DIR}/tools/pch_checksum;${CMAKE_SOURCE_DIR};${CCACHE_PROGRAM}")
    if(VOKTA_BUILD_TESTS)
      add_test(NAME pch_checksum
               COMMAND "${CMAKE_CURRENT_LIST_DIR}/tools/pch_checksum_test"
                       "${CMAKE_CURRENT_LIST_DIR}/tools/pch_checksum" "${CMAKE_CXX_COMPILER}")
      set_tests_properties(pch_checksum PROPERTIES TIMEOUT 120)
    endif()
  endif()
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
