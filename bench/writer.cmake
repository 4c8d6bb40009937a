# The OBJ/MTL writer on a large textured grid; with QUORIN_BENCH_PEERS, assimp's OBJ exporter
# on the same grid in the same program.
quorin_add_benchmark(writer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/writer_bench.cpp
  LIBS QuorinCore quorin_support)
if(QUORIN_BENCH_PEERS)
  find_package(assimp CONFIG QUIET)
  if(assimp_FOUND)
    target_link_libraries(writer_bench PRIVATE assimp::assimp)
    target_compile_definitions(writer_bench PRIVATE QUORIN_BENCH_ASSIMP=1)
  else()
    message(STATUS "writer_bench: assimp not found; the peer comparison is left out")
  endif()
endif()
