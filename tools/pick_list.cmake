# The multi-column pick list of the file manager and View Tags. It uses the
# program's status line, colours and action line, and the directory chooser: link
# it once the app modules exist.
function(quarn_tools_pick_list_targets)
  foreach(dep app_menu app_startup app_config tools_dir_chooser)
    if(NOT TARGET ${dep})
      message(STATUS "tools_pick_list: not built, ${dep} is missing")
      return()
    endif()
  endforeach()
  quarn_module(tools_pick_list LAYER tools SOURCES tools/pick_list.cpp
    DEPS tools_dir_chooser app_menu app_startup app_config platform_kit)
  quarn_test(pick_list_test SOURCES tests/tools/pick_list_test.cpp tests/app/app_harness.cpp
    tests/e2e/program_run.cpp DEPS tools_pick_list)
  if(TARGET pick_list_test)
    add_dependencies(pick_list_test quarn-setup)
  endif()
endfunction()
# Deferred twice, so that the directory chooser's own deferred targets exist first.
function(quarn_tools_pick_list_defer2)
  cmake_language(DEFER CALL quarn_tools_pick_list_targets)
endfunction()
function(quarn_tools_pick_list_defer)
  cmake_language(DEFER CALL quarn_tools_pick_list_defer2)
endfunction()
cmake_language(DEFER CALL quarn_tools_pick_list_defer)
