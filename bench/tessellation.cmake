# Adaptive tessellation benchmarks; the peer (OpenSubdiv) only with QUORIN_BENCH_PEERS.
quorin_add_benchmark(tessellation_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tessellation_bench.cpp
  LIBS kyvgeolib)

if(QUORIN_BENCH_PEERS)
  # Debian's OpenSubdiv package config names static archives it does not ship; look for the
  # shared library and headers directly.
  find_library(TESSELLATION_BENCH_OSDCPU osdCPU)
  find_path(TESSELLATION_BENCH_OSD_INCLUDE opensubdiv/far/topologyRefiner.h)
  if(TESSELLATION_BENCH_OSDCPU AND TESSELLATION_BENCH_OSD_INCLUDE)
    target_include_directories(tessellation_bench SYSTEM PRIVATE ${TESSELLATION_BENCH_OSD_INCLUDE})
    target_link_libraries(tessellation_bench PRIVATE ${TESSELLATION_BENCH_OSDCPU})
    target_compile_definitions(tessellation_bench PRIVATE TESSELLATION_BENCH_OPENSUBDIV)
  else()
    message(STATUS "tessellation_bench: OpenSubdiv not found, comparing without it")
  endif()
endif()
