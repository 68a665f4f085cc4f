# vokta_module(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   One static library per folder, with the project's warnings.
function(vokta_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE vokta_warnings ${M_PRIVATE_DEPS})
  vokta_use_pch(${name} LIBRARY)
endfunction()

# vokta_module_test(<name> [THREADS] [CASES_PER_SHARD <n>] SOURCES ... [DEPS ...])
#   The one test binary of a library, registered with CTest in shards (vokta_register_gtest).
#   THREADS marks the tests of a module that runs threads of its own: they carry the label
#   "threads" and are the ones the thread-sanitizer preset builds and runs.
function(vokta_module_test name)
  if(NOT VOKTA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "THREADS" "CASES_PER_SHARD" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} vokta_warnings GTest::gmock GTest::gtest_main Threads::Threads)
  vokta_use_pch(${name} PROGRAM)
  set(options "")
  if(T_THREADS)
    list(APPEND options THREADS)
  endif()
  if(T_CASES_PER_SHARD)
    list(APPEND options CASES_PER_SHARD ${T_CASES_PER_SHARD})
  endif()
  vokta_register_gtest(${name} ${options})
endfunction()

# vokta_register_gtest(<target> [THREADS] [CASES_PER_SHARD <n>])
#   Registers a GoogleTest program with CTest in shards of 25 cases (fewer for a program whose
#   cases mostly wait on real time or on other programs), each shard one run of the
#   program (GoogleTest's own sharding); a threaded one joins the "threads" label and the build
#   target of the thread-sanitizer run. A sanitized test program takes longer to start and end
#   than most of its cases take to run, so one process per case spent most of the suite's time
#   on starts; the shards keep the CPUs busy and still spread a long program over them. Each run
#   writes its cases' results to test-results/ in the build folder, which scripts/test counts.
#   Run one case alone with the program's --gtest_filter.
set(VOKTA_CASES_PER_SHARD 25)
function(vokta_register_gtest target)
  cmake_parse_arguments(G "THREADS" "CASES_PER_SHARD" "" ${ARGN})
  # As a position-dependent executable the loader applies none of the half a million relative
  # relocations of a sanitized test program, which halves its start. The compiled objects stay
  # position-independent, so they and the precompiled headers are the programs' own; the
  # programs that ship remain position-independent.
  target_link_options(${target} PRIVATE -no-pie)
  set(labels "")
  if(G_THREADS)
    set(labels threads)
    set_property(GLOBAL APPEND PROPERTY VOKTA_THREADED_TESTS ${target})
  endif()
  set(shard_target ${target})
  set(shard_dir "${CMAKE_CURRENT_BINARY_DIR}")
  set(shard_results "${CMAKE_BINARY_DIR}/test-results")
  set(shard_size ${VOKTA_CASES_PER_SHARD})
  if(G_CASES_PER_SHARD)
    set(shard_size ${G_CASES_PER_SHARD})
  endif()
  set(shard_labels "${labels}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/templates/gtest_shards.cmake.in"
                 "${CMAKE_CURRENT_BINARY_DIR}/${target}_shards.cmake.in" @ONLY)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_shards.cmake")
  file(GENERATE OUTPUT "${include_file}" INPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}_shards.cmake.in")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# vokta_tree_path(<target> <macro> <path>)
#   Hands <path> (a program or folder of the tree) to the test or benchmark <target> as the string
#   macro <macro>, written from the folder of <target>'s own program; the code reads it through
#   testing/tree_path.hpp. An absolute path there would make the target's objects differ between
#   checkouts, and the compile cache would serve no other clone.
function(vokta_tree_path target macro path)
  target_compile_definitions(${target} PRIVATE
    "${macro}=\"$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>\"")
endfunction()
