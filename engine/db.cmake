# Engine interface (databases and their indexes) and the database checker.
quarn_module(engine_db LAYER engine SOURCES engine/db.cpp engine/db_check.cpp
  DEPS engine_record engine_btree platform_dos)
quarn_test(db_test SOURCES tests/engine/db_test.cpp tests/engine/engine_test_util.cpp DEPS engine_db)
quarn_fuzz(db_fuzz SOURCES fuzz/db_fuzz.cpp DEPS engine_db CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/db)
