# FBX to OBJ/MTL end to end (import through our FBX layer, conversion, writing); with
# QUORIN_BENCH_PEERS, assimp's FBX import with triangulation and OBJ export in the same
# program. The file comes from QUORIN_FBX_BENCH_FILE (make_fbx_grid.py makes the large grid);
# without it, a small committed fixture.
quorin_add_benchmark(fbx_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fbx_bench.cpp
  LIBS quorin_fbx_reader quorin_support)
target_compile_definitions(fbx_bench PRIVATE
  QUORIN_FBX_BENCH_DEFAULT="${PROJECT_SOURCE_DIR}/platform/fbxsdk/tests/data/blender/meshes.fbx")
if(QUORIN_BENCH_PEERS)
  find_package(assimp CONFIG QUIET)
  if(assimp_FOUND)
    target_link_libraries(fbx_bench PRIVATE assimp::assimp)
    target_compile_definitions(fbx_bench PRIVATE QUORIN_BENCH_ASSIMP=1)
  else()
    message(STATUS "fbx_bench: assimp not found; the peer comparison is left out")
  endif()
endif()
