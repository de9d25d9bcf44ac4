# Index file benchmark against SQLite (Debian's libsqlite3-dev) as the reference.
find_package(SQLite3 QUIET)
if(SQLite3_FOUND)
  quarn_bench(btree_bench SOURCES bench/btree_bench.cpp DEPS engine_btree SQLite::SQLite3)
endif()
