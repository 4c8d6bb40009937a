# Decompression of display-list streams: "__ZLB" zlib blocks against zlib's own inflate (and,
# with peers, the zlib-flate program), implode against libstorm's explode.
if(TARGET QuorinSolidWorks)
  find_package(ZLIB REQUIRED)
  quorin_add_benchmark(swstorage_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/swstorage_bench.cpp
    LIBS QuorinSolidWorks quorin_support ZLIB::ZLIB)
  if(QUORIN_BENCH_PEERS)
    find_library(QUORIN_STORM_LIBRARY storm)
    if(QUORIN_STORM_LIBRARY)
      target_link_libraries(swstorage_bench PRIVATE ${QUORIN_STORM_LIBRARY})
      target_compile_definitions(swstorage_bench PRIVATE QUORIN_HAVE_LIBSTORM=1)
    else()
      message(STATUS "swstorage_bench: libstorm not found, implode peer left out")
    endif()
    find_program(QUORIN_ZLIB_FLATE zlib-flate)
    if(QUORIN_ZLIB_FLATE)
      target_compile_definitions(swstorage_bench PRIVATE QUORIN_ZLIB_FLATE="${QUORIN_ZLIB_FLATE}")
    else()
      message(STATUS "swstorage_bench: zlib-flate not found, its peer run left out")
    endif()
  endif()
endif()
