# The directory chooser and path check. They use the program's status line, colours
# and critical-error flag: link them once the app modules exist.
function(quarn_tools_dir_chooser_targets)
  quarn_module(tools_dir_chooser LAYER tools SOURCES tools/dir_chooser.cpp
    DEPS app_menu app_startup app_config platform_widgets platform_kit platform_dos)
  quarn_test(dir_chooser_test SOURCES tests/tools/dir_chooser_test.cpp tests/app/app_harness.cpp
    tests/e2e/program_run.cpp DEPS tools_dir_chooser)
  if(TARGET dir_chooser_test)
    add_dependencies(dir_chooser_test quarn-setup)
  endif()
endfunction()
quarn_late(quarn_tools_dir_chooser_targets NEEDS app_menu app_startup app_config)
