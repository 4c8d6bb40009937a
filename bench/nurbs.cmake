# NURBS tessellation benchmarks; the peer (Open CASCADE) only with QUORIN_BENCH_PEERS.
quorin_add_benchmark(nurbs_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nurbs_bench.cpp
  LIBS kyvgeolib)

if(QUORIN_BENCH_PEERS)
  find_path(NURBS_BENCH_OCCT_INCLUDE Geom_BSplineSurface.hxx PATH_SUFFIXES opencascade)
  set(nurbs_bench_occt_libs TKernel TKMath TKG2d TKG3d TKGeomBase TKBRep TKTopAlgo TKGeomAlgo TKMesh)
  set(nurbs_bench_occt_found ${NURBS_BENCH_OCCT_INCLUDE})
  foreach(lib IN LISTS nurbs_bench_occt_libs)
    find_library(NURBS_BENCH_${lib} ${lib})
    if(NOT NURBS_BENCH_${lib})
      set(nurbs_bench_occt_found "")
    endif()
    list(APPEND nurbs_bench_occt_paths ${NURBS_BENCH_${lib}})
  endforeach()
  if(nurbs_bench_occt_found)
    target_include_directories(nurbs_bench SYSTEM PRIVATE ${NURBS_BENCH_OCCT_INCLUDE})
    target_link_libraries(nurbs_bench PRIVATE ${nurbs_bench_occt_paths})
    target_compile_definitions(nurbs_bench PRIVATE NURBS_BENCH_OCCT)
  else()
    message(STATUS "nurbs_bench: Open CASCADE not found, comparing without it")
  endif()
endif()
