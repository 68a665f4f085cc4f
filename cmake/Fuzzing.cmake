# libFuzzer targets. Only the clang build that scripts/fuzz makes sets VOKTA_FUZZ; the rest of
# that build is instrumented for coverage through its CMAKE_CXX_FLAGS.
#
# vokta_fuzzer(<name> SOURCES ... DEPS ... [DICT <file>])
#   One fuzzer of one parser of outside bytes. Its committed seeds are the folder "seeds" beside
#   it; scripts/fuzz runs every fuzzer for a bounded time.
option(VOKTA_FUZZ "Build the libFuzzer targets (clang only)" OFF)

function(vokta_fuzzer name)
  cmake_parse_arguments(F "" "DICT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_DEPS} vokta_warnings)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(dict "")
  if(F_DICT)
    set(dict "${CMAKE_CURRENT_SOURCE_DIR}/${F_DICT}")
  endif()
  set_property(GLOBAL APPEND PROPERTY VOKTA_FUZZERS ${name})
  set_property(GLOBAL APPEND PROPERTY VOKTA_FUZZER_LINES
    "${name}\t$<TARGET_FILE:${name}>\t${CMAKE_CURRENT_SOURCE_DIR}/seeds\t${dict}")
endfunction()

# The list scripts/fuzz reads (name, program, seeds, dictionary; one fuzzer a line) and the
# target that builds them all.
function(vokta_fuzzer_manifest)
  get_property(fuzzers GLOBAL PROPERTY VOKTA_FUZZERS)
  get_property(lines GLOBAL PROPERTY VOKTA_FUZZER_LINES)
  if(NOT fuzzers)
    return()
  endif()
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzzers.tsv" CONTENT "${content}\n")
  add_custom_target(fuzzers DEPENDS ${fuzzers})
endfunction()
