# Point sampling benchmarks; the peer (nanoflann's kd-tree) only with QUORIN_BENCH_PEERS.
quorin_add_benchmark(sampling_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sampling_bench.cpp
  LIBS kyvgeolib_internal)

if(QUORIN_BENCH_PEERS)
  find_path(SAMPLING_BENCH_NANOFLANN_INCLUDE nanoflann.hpp)
  if(SAMPLING_BENCH_NANOFLANN_INCLUDE)
    target_include_directories(sampling_bench SYSTEM PRIVATE ${SAMPLING_BENCH_NANOFLANN_INCLUDE})
    target_compile_definitions(sampling_bench PRIVATE SAMPLING_BENCH_NANOFLANN)
  else()
    message(STATUS "sampling_bench: nanoflann not found, comparing without it")
  endif()
endif()
