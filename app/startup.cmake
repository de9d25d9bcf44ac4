quarn_module(app_startup LAYER app
  SOURCES app/runstate.cpp app/quit.cpp app/video.cpp app/status.cpp app/cmdline.cpp
          app/startup.cpp app/tables_link.cpp
  DEPS app_config app_log app_ems platform_dos platform_kit platform_widgets platform_machine
       platform_runner tables_tables)
quarn_program(quarn SOURCES app/main.cpp DEPS app_startup)
quarn_test(startup_test SOURCES tests/e2e/startup_test.cpp tests/e2e/program_run.cpp)
if(QUARN_TESTS)
  add_dependencies(startup_test quarn quarn-setup)
endif()
quarn_test(program_tmux_test SOURCES tests/e2e/tmux_program_test.cpp tests/e2e/tmux_session.cpp
           tests/e2e/program_run.cpp TIMEOUT 120)
if(QUARN_TESTS)
  add_dependencies(program_tmux_test quarn quarn-setup)
endif()
quarn_test(startup_unit_test SOURCES tests/app/startup_unit_test.cpp DEPS app_startup)
