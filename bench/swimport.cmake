# The SolidWorks import and write of a large part (about a million triangles in zlib blocks)
# against the physical limit: libdeflate's inflate of the same blocks (as the importer inflates
# them) plus our writer on the same triangles; and Brenlow's peak memory on the file. The part's
# compound file is written with libgsf (libgsf-1-dev, optional: without it those cases say so
# and are skipped).
if(TARGET QuorinSolidWorks AND TARGET solidworks_test_builder AND TARGET Brenlow)
  find_package(ZLIB REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
  quorin_add_benchmark(swimport_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/swimport_bench.cpp
    LIBS QuorinSolidWorks QuorinCore quorin_support solidworks_test_builder ZLIB::ZLIB
         PkgConfig::LIBDEFLATE)
  target_compile_definitions(swimport_bench PRIVATE QUORIN_BRENLOW_PROGRAM="$<TARGET_FILE:Brenlow>")
  add_dependencies(swimport_bench Brenlow)
  pkg_check_modules(QUORIN_GSF QUIET IMPORTED_TARGET libgsf-1)
  if(QUORIN_GSF_FOUND)
    target_link_libraries(swimport_bench PRIVATE PkgConfig::QUORIN_GSF)
    target_compile_definitions(swimport_bench PRIVATE QUORIN_HAVE_LIBGSF=1)
  else()
    message(STATUS "swimport_bench: libgsf-1 not found, the import cases will be skipped")
  endif()
endif()
