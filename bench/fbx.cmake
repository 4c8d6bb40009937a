# FBX to OBJ/MTL end to end (import through our FBX layer, conversion, writing); with
# QUORIN_BENCH_PEERS, assimp's FBX import with triangulation and OBJ export in the same
# program. The file comes from QUORIN_FBX_BENCH_FILE; without it, the grid of about a million
# triangles written at start (FbxGrid.h; make_fbx_grid.py makes the same grid with Blender).
find_package(ZLIB REQUIRED)
quorin_add_benchmark(fbx_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fbx_bench.cpp
  LIBS quorin_fbx_reader quorin_support ZLIB::ZLIB)
if(QUORIN_BENCH_PEERS)
  find_package(assimp CONFIG QUIET)
  if(assimp_FOUND)
    target_link_libraries(fbx_bench PRIVATE assimp::assimp)
    target_compile_definitions(fbx_bench PRIVATE QUORIN_BENCH_ASSIMP=1)
  else()
    message(STATUS "fbx_bench: assimp not found; the peer comparison is left out")
  endif()
endif()
