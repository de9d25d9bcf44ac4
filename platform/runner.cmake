quarn_module(platform_runner LAYER platform SOURCES platform/runner.cpp DEPS platform_dos)

if(QUARN_TESTS)
  # The test child, under its DOS name, in a folder of its own that the tests name
  # as the helper directory.
  add_executable(runner_child tests/platform/runner_child.cpp)
  target_compile_options(runner_child PRIVATE ${QUARN_WARNINGS})
  set_target_properties(runner_child PROPERTIES OUTPUT_NAME ECHOARGS.EXE
    RUNTIME_OUTPUT_DIRECTORY ${QUARN_TEST_BIN}/runner)
endif()
quarn_test(runner_test SOURCES tests/platform/runner_test.cpp DEPS platform_runner)
if(TARGET runner_test)
  add_dependencies(runner_test runner_child)
endif()
quarn_fuzz(runner_args_fuzz SOURCES fuzz/runner_args_fuzz.cpp DEPS platform_runner helper_common
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/runner_args)
