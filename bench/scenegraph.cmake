# Vertex normals of the scene core against OpenMesh's update_normals on the same grid.
quorin_add_benchmark(scenegraph_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scenegraph_bench.cpp
  LIBS QuorinCore)

if(QUORIN_BENCH_PEERS)
  find_package(OpenMesh CONFIG QUIET)
  if(TARGET OpenMeshCore)
    target_link_libraries(scenegraph_bench PRIVATE OpenMeshCore)
    target_compile_definitions(scenegraph_bench PRIVATE QUORIN_BENCH_OPENMESH=1 _USE_MATH_DEFINES)
  else()
    message(STATUS "scenegraph_bench: OpenMesh not found, peer comparison left out")
  endif()
endif()
