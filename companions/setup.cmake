# quarn-setup: the set-up tool (build/bin/quarn-setup) and its test through the binary.
quarn_program(quarn-setup SOURCES companions/quarn_setup.cpp DEPS app_config_fields)
quarn_test(setup_test SOURCES tests/companions/setup_test.cpp DEPS app_config_fields)
if(TARGET setup_test)
  add_dependencies(setup_test quarn-setup)
endif()
