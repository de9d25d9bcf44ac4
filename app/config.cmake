# quarn.cfg: the records and their field table (a pure module, shared with the
# set-up tool), and the loader with the activity log (through the DOS layer).
quarn_module(app_config_fields LAYER app SOURCES app/config.cpp)
quarn_test(config_fields_test SOURCES tests/app/config_fields_test.cpp DEPS app_config_fields)
quarn_fuzz(config_fuzz SOURCES fuzz/config_fuzz.cpp DEPS app_config_fields
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/config)
