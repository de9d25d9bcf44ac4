# The DOS-named helper programs, built into bin/ beside the program so that the
# runner finds them in its helper directory.
quarn_module(helper_common SOURCES helpers/helper_common.cpp)
quarn_program(helper_pkunzip SOURCES helpers/pkunzip.cpp DEPS helper_common OUTPUT_NAME PKUNZIP.EXE)
quarn_program(helper_pkunpak SOURCES helpers/pkunpak.cpp DEPS helper_common OUTPUT_NAME PKUNPAK.EXE)
quarn_program(helper_lha SOURCES helpers/lha.cpp DEPS helper_common OUTPUT_NAME LHA.EXE)
quarn_program(helper_arj SOURCES helpers/arj.cpp DEPS helper_common OUTPUT_NAME ARJ.EXE)
quarn_program(helper_scan SOURCES helpers/scan.cpp DEPS helper_common OUTPUT_NAME SCAN.EXE)
add_custom_target(helpers DEPENDS helper_pkunzip helper_pkunpak helper_lha helper_arj helper_scan)

quarn_test(helpers_test SOURCES tests/helpers/helpers_test.cpp DEPS platform_runner helper_common)
if(TARGET helpers_test)
  add_dependencies(helpers_test helpers)
endif()
