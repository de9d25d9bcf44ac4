# Page cache and index files (B+-tree): the storage engine's lower half.
quarn_module(engine_cache LAYER engine SOURCES engine/page_cache.cpp DEPS platform_dos)
quarn_module(engine_btree LAYER engine
  SOURCES engine/btree.cpp engine/btree_node.cpp engine/btree_update.cpp engine/btree_delete.cpp
    engine/btree_check.cpp
  DEPS engine_cache platform_dos)

quarn_test(page_cache_test SOURCES tests/engine/page_cache_test.cpp tests/engine/engine_test_util.cpp
  DEPS engine_cache)
quarn_test(btree_test SOURCES tests/engine/btree_test.cpp tests/engine/btree_update_test.cpp
  tests/engine/btree_check_test.cpp
  tests/engine/engine_test_util.cpp DEPS engine_btree)
quarn_test(btree_model_test SOURCES tests/engine/btree_model_test.cpp tests/engine/engine_test_util.cpp
  DEPS engine_btree)
quarn_fuzz(btree_fuzz SOURCES fuzz/btree_fuzz.cpp DEPS engine_btree
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/btree)
