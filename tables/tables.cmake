# The program's tables: definitions, program-wide handles, open and create sequences.
quarn_module(tables_tables LAYER tables SOURCES tables/tables.cpp DEPS engine_db platform_dos)
quarn_test(tables_test SOURCES tests/tables/tables_test.cpp tests/engine/engine_test_util.cpp DEPS tables_tables)
quarn_test(tables_program_test SOURCES tests/tables/tables_program_test.cpp tests/e2e/program_run.cpp)
if(TARGET tables_program_test)
  add_dependencies(tables_program_test quarn quarn-setup)
endif()
