# quarn-db: the database tool (build/bin/quarn-db) and its test through the binary.
quarn_program(quarn-db SOURCES companions/quarn_db.cpp DEPS tables_tables engine_db platform_dos tables_values)
quarn_test(quarn_db_test SOURCES tests/companions/quarn_db_test.cpp tests/e2e/program_run.cpp
  tests/engine/engine_test_util.cpp DEPS tables_tables tables_values)
if(TARGET quarn_db_test)
  add_dependencies(quarn_db_test quarn-db)
endif()
