quarn_module(platform_machine LAYER platform SOURCES platform/machine.cpp platform/ems_driver.cpp)
quarn_test(machine_test SOURCES tests/platform/machine_test.cpp DEPS platform_machine)
quarn_test(ems_driver_test SOURCES tests/platform/ems_driver_test.cpp DEPS platform_machine)
quarn_fuzz(machine_env_fuzz SOURCES fuzz/machine_env_fuzz.cpp DEPS platform_machine
           CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/machine_env)
