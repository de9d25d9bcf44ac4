quarn_module(app_ems LAYER app SOURCES app/ems.cpp DEPS platform_machine)
quarn_test(ems_test SOURCES tests/app/ems_test.cpp DEPS app_ems)
