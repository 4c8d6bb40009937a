# Ray-intersection tree benchmark; the peer (Embree 3, single-threaded) only with
# QUORIN_BENCH_PEERS.
quorin_add_benchmark(raytree_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/raytree_bench.cpp
  LIBS kyvgeolib_internal)

if(QUORIN_BENCH_PEERS)
  find_package(embree 3 QUIET)
  if(embree_FOUND)
    target_link_libraries(raytree_bench PRIVATE embree)
    target_compile_definitions(raytree_bench PRIVATE RAYTREE_BENCH_EMBREE)
  else()
    message(STATUS "raytree_bench: Embree 3 not found, comparing without it")
  endif()
endif()
