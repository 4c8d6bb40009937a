# OBJ and PLY readers of the mesh library against tinyobjloader (always there: the tests
# use it) and assimp (libassimp-dev, only with QUORIN_BENCH_PEERS).
find_package(tinyobjloader REQUIRED)
quorin_add_benchmark(objreader_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objreader_bench.cpp
  LIBS kyvgeolib quorin_support tinyobjloader::tinyobjloader)

if(QUORIN_BENCH_PEERS)
  find_package(assimp CONFIG QUIET)
  if(TARGET assimp::assimp)
    target_link_libraries(objreader_bench PRIVATE assimp::assimp)
    target_compile_definitions(objreader_bench PRIVATE OBJREADER_BENCH_ASSIMP)
  else()
    message(STATUS "objreader_bench: assimp not found, comparing with tinyobjloader only")
  endif()
endif()
