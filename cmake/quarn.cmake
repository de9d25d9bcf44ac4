# Build helpers shared by every folder's CMakeLists.txt. Source paths are relative
# to the folder that declares them; every target sees the source root as its
# include root ("platform/dos/dos.h", "app/core/config.h").

set(QUARN_WARNINGS -Wall -Wextra -Wshadow -Wformat=2 -Wno-unused-parameter)
if(QUARN_WERROR)
  list(APPEND QUARN_WARNINGS -Werror)
endif()
if(QUARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# With libFuzzer every library is instrumented for coverage, not only the targets.
if(QUARN_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# quarn_library(NAME SOURCES ... [DEPS ...]): the static library of one folder.
# DEPS name libraries of the folders below it only (docs/DEVELOPING.md): the
# folders are added bottom first, so a library may link only targets that already
# exist, and a link upward (or round a circle) stops the configuration.
function(quarn_library name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  foreach(dep IN LISTS M_DEPS)
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${name} links ${dep}, which is not declared before it (a link upward?)")
    endif()
  endforeach()
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUARN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
endfunction()

# quarn_program(NAME SOURCES ... [DEPS ...] [OUTPUT_NAME name]): a program in build/bin.
function(quarn_program name)
  cmake_parse_arguments(M "" "OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${M_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${QUARN_GENERATED_DIR})
  target_compile_options(${name} PRIVATE ${QUARN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${M_DEPS})
  if(M_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${M_OUTPUT_NAME})
  endif()
endfunction()

# quarn_test(NAME SOURCES ... [DEPS ...] [NEEDS target...] [TIMEOUT s]): a GoogleTest
# binary in build/bin/tests, registered with ctest. NEEDS names the programs the
# test runs (built before it). Tests get QUARN_SOURCE_DIR (fixtures) and
# QUARN_BIN_DIR (the built programs).
function(quarn_test name)
  cmake_parse_arguments(M "" "TIMEOUT" "SOURCES;DEPS;NEEDS" ${ARGN})
  add_executable(${name} ${M_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUARN_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    QUARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUARN_BIN_DIR="${PROJECT_BINARY_DIR}/bin")
  target_link_libraries(${name} PRIVATE ${M_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARN_TEST_BIN})
  if(M_NEEDS)
    add_dependencies(${name} ${M_NEEDS})
  endif()
  if(NOT M_TIMEOUT)
    set(M_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${M_TIMEOUT})
endfunction()

# quarn_fuzz(NAME SOURCES ... [DEPS ...] CORPUS dir): a fuzz target. With libFuzzer
# it is a real fuzzer; otherwise it is linked with a driver that replays the corpus,
# and ctest runs it over the seed corpus so every target is exercised on each test run.
function(quarn_fuzz name)
  cmake_parse_arguments(M "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(QUARN_LIBFUZZER)
    add_executable(${name} ${M_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${M_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUARN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${M_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARN_FUZZ_BIN})
  if(QUARN_TESTS AND NOT QUARN_LIBFUZZER)
    add_test(NAME fuzz_replay.${name} COMMAND ${name} ${M_CORPUS})
  endif()
endfunction()

# quarn_bench(NAME SOURCES ... [DEPS ...]): a benchmark program in build/bin/bench.
function(quarn_bench name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${M_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUARN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${M_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARN_BENCH_BIN})
endfunction()
