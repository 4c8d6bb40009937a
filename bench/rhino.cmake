# Tandrel's import and writing of a version-8 file holding one mesh of about a million
# triangles, against the limit: reading the file's bytes plus writing the same mesh from a
# document built directly. The file is made at start with the 3DM tests' byte builder.
find_package(ZLIB REQUIRED)
quorin_add_benchmark(rhino_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rhino_bench.cpp
          ${PROJECT_SOURCE_DIR}/platform/opennurbs/tests/ArchiveBuilder.cpp
  LIBS quorin_rhino_reader quorin_support ZLIB::ZLIB)
