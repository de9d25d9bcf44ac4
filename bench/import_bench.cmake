# The import benchmark (bin/bench/import_bench). The import module is declared by
# deferred calls (lists/import.cmake): queue behind them.
function(quarn_import_bench_target)
  if(TARGET lists_import)
    quarn_bench(import_bench SOURCES bench/import_bench.cpp DEPS lists_import)
  endif()
endfunction()
function(quarn_import_bench_defer2)
  cmake_language(DEFER CALL quarn_import_bench_target)
endfunction()
function(quarn_import_bench_defer1)
  cmake_language(DEFER CALL quarn_import_bench_defer2)
endfunction()
cmake_language(DEFER CALL quarn_import_bench_defer1)
