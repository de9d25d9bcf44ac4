quarn_module(tables_values LAYER tables SOURCES tables/values.cpp DEPS platform)
quarn_test(values_test SOURCES tests/tables/values_test.cpp DEPS tables_values)
quarn_fuzz(packed_fuzz SOURCES fuzz/packed_fuzz.cpp DEPS tables_values CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/packed)
