# The importer end to end through the remote stand-in on the large grid part, against the
# surface writer alone on the in-process session, in one program; the stand-in's OBJ reader
# against tinyobjloader on the same strips.
find_package(tinyobjloader REQUIRED)
quorin_add_benchmark(proe_importer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/proe_importer_bench.cpp
  LIBS quorin_proe_importer quorin_proe_common quorin_protoolkit quorin_support
       tinyobjloader::tinyobjloader)
add_dependencies(proe_importer_bench proe pro_comm_msg)
target_compile_definitions(proe_importer_bench PRIVATE PROE_INSTALL_DIR="${QUORIN_PROE_INSTALL}")
