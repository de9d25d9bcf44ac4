# The multi-column pick list of the file manager and View Tags. It uses the
# program's status line, colours and action line, and the directory chooser: link
# it once the app modules exist.
function(quarn_tools_pick_list_targets)
  quarn_module(tools_pick_list LAYER tools SOURCES tools/pick_list.cpp
    DEPS tools_dir_chooser app_menu app_startup app_config platform_kit)
  quarn_test(pick_list_test SOURCES tests/tools/pick_list_test.cpp tests/app/app_harness.cpp
    tests/e2e/program_run.cpp DEPS tools_pick_list)
  if(TARGET pick_list_test)
    add_dependencies(pick_list_test quarn-setup)
  endif()
endfunction()
quarn_late(quarn_tools_pick_list_targets NEEDS app_menu app_startup app_config tools_dir_chooser)
