# The Pro/ENGINEER surface writer on the large textured grid, against the scene core's OBJ/MTL
# writer on the same triangles, in one program.
quorin_add_benchmark(proe_writer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/proe_writer_bench.cpp
  LIBS quorin_proe_common quorin_protoolkit QuorinCore quorin_support)
