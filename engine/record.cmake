quarn_module(engine_record LAYER engine SOURCES engine/record.cpp engine/record_check.cpp engine/free_space.cpp DEPS engine_btree platform_dos)
quarn_test(record_test SOURCES tests/engine/record_test.cpp DEPS engine_record)
quarn_fuzz(record_fuzz SOURCES fuzz/record_fuzz.cpp DEPS engine_record CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/record)
