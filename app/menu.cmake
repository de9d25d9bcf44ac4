# The main menu, the shared screen helpers and prompts, the source filter form and
# the outside programs and shells. The module needs start-up's status line, exit
# routine and run state, and start-up's main loop runs the menu: the link between
# the two is made once every fragment has been read.
quarn_module(app_menu LAYER app
  SOURCES app/tables_seam.cpp app/screen.cpp app/sources_form.cpp app/menu.cpp app/shell.cpp
  DEPS tables_values platform_widgets platform_runner platform_kit platform_dos)

function(quarn_app_menu_links)
  target_link_libraries(app_menu PUBLIC app_startup)
  target_link_libraries(app_startup PUBLIC app_menu)
  set(menu_test_deps app_menu)
  quarn_test(menu_unit_test SOURCES tests/app/menu_test.cpp tests/app/app_harness.cpp tests/e2e/program_run.cpp
             DEPS app_menu)
  quarn_test(app_screen_test SOURCES tests/app/screen_test.cpp tests/app/app_harness.cpp tests/e2e/program_run.cpp
             DEPS app_menu)
  quarn_test(shell_test SOURCES tests/app/shell_test.cpp tests/app/app_harness.cpp tests/e2e/program_run.cpp
             DEPS app_menu)
  quarn_test(menu_e2e_test SOURCES tests/e2e/menu_e2e_test.cpp tests/e2e/program_run.cpp)
  if(TARGET menu_e2e_test)
    add_dependencies(menu_e2e_test quarn quarn-setup quarn-help)
  endif()
  foreach(t menu_unit_test app_screen_test shell_test)
    if(TARGET ${t})
      add_dependencies(${t} quarn-setup quarn-help helper_pkunzip)
    endif()
  endforeach()
endfunction()
quarn_late(quarn_app_menu_links NEEDS app_startup)
