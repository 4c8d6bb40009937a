# Mesh library benchmarks; peers (OpenMesh, OpenSubdiv, meshoptimizer) only with QUORIN_BENCH_PEERS.
quorin_add_benchmark(meshlib_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/meshlib_bench.cpp
  LIBS kyvgeolib quorin_support)

if(QUORIN_BENCH_PEERS)
  find_package(OpenMesh CONFIG QUIET)
  if(TARGET OpenMeshCore)
    target_link_libraries(meshlib_bench PRIVATE OpenMeshCore)
    target_compile_definitions(meshlib_bench PRIVATE MESHLIB_BENCH_OPENMESH _USE_MATH_DEFINES)
  else()
    message(STATUS "meshlib_bench: OpenMesh not found, comparing without it")
  endif()
  # Debian's OpenSubdiv package config names static archives it does not ship; look for
  # the shared library and headers directly.
  find_library(MESHLIB_BENCH_OSDCPU osdCPU)
  find_path(MESHLIB_BENCH_OSD_INCLUDE opensubdiv/far/topologyRefiner.h)
  if(MESHLIB_BENCH_OSDCPU AND MESHLIB_BENCH_OSD_INCLUDE)
    target_include_directories(meshlib_bench SYSTEM PRIVATE ${MESHLIB_BENCH_OSD_INCLUDE})
    target_link_libraries(meshlib_bench PRIVATE ${MESHLIB_BENCH_OSDCPU})
    target_compile_definitions(meshlib_bench PRIVATE MESHLIB_BENCH_OPENSUBDIV)
  else()
    message(STATUS "meshlib_bench: OpenSubdiv not found, comparing without it")
  endif()
  find_package(meshoptimizer CONFIG QUIET)
  if(TARGET meshoptimizer::meshoptimizer)
    target_link_libraries(meshlib_bench PRIVATE meshoptimizer::meshoptimizer)
    target_compile_definitions(meshlib_bench PRIVATE MESHLIB_BENCH_MESHOPTIMIZER)
  else()
    message(STATUS "meshlib_bench: meshoptimizer not found, comparing without it")
  endif()
endif()
