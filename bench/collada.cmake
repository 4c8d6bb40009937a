# COLLADA to OBJ/MTL end to end (the DOM, the scene layer, conversion, writing) on a generated
# grid as Blender writes it; the DOM's load alone for its share; with QUORIN_BENCH_PEERS,
# assimp's COLLADA import and OBJ export in the same program.
quorin_add_benchmark(collada_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/collada_bench.cpp
  LIBS quorin_collada_reader quorin_support)
if(QUORIN_BENCH_PEERS)
  find_package(assimp CONFIG QUIET)
  if(assimp_FOUND)
    target_link_libraries(collada_bench PRIVATE assimp::assimp)
    target_compile_definitions(collada_bench PRIVATE QUORIN_BENCH_ASSIMP=1)
  else()
    message(STATUS "collada_bench: assimp not found; the peer comparison is left out")
  endif()
endif()
