# The import benchmark (bin/bench/import_bench), once the import module exists.
function(quarn_import_bench_target)
  quarn_bench(import_bench SOURCES bench/import_bench.cpp DEPS lists_import)
endfunction()
quarn_late(quarn_import_bench_target NEEDS lists_import)
