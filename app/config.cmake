# quarn.cfg: the records and their field table (a pure module, shared with the
# set-up tool), and the loader with the activity log (through the DOS layer).
quarn_module(app_config_fields LAYER app SOURCES app/config.cpp)
quarn_test(config_fields_test SOURCES tests/app/config_fields_test.cpp DEPS app_config_fields)
quarn_fuzz(config_fuzz SOURCES fuzz/config_fuzz.cpp DEPS app_config_fields
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/config)

# The loader needs the DOS layer, the kit's clock texts, the machine's far heap and
# the expanded-memory store; it is declared after every fragment has been read, so
# that the targets of fragments read later (app/ems.cmake) can be tested for.
function(quarn_app_config_targets)
  quarn_module(app_config LAYER app SOURCES app/config_load.cpp app/activity_log.cpp
    DEPS app_config_fields platform_dos platform_kit platform_machine app_ems)
  # The activity log is part of the config module; app_log names it for callers.
  add_library(app_log INTERFACE)
  target_link_libraries(app_log INTERFACE app_config)
  quarn_test(config_test SOURCES tests/app/config_test.cpp DEPS app_config)
  quarn_test(activity_log_test SOURCES tests/app/activity_log_test.cpp DEPS app_config)
endfunction()
quarn_late(quarn_app_config_targets NEEDS platform_dos platform_kit platform_machine app_ems)
