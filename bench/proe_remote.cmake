# The toolkit calls through a started `proe`: a surface of about two million triangles handed
# over by the remote session, against the same number of bytes sent over a socket pair with the
# session's buffer sizes.
quorin_add_benchmark(proe_remote_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/proe_remote_bench.cpp
  LIBS quorin_protoolkit quorin_support)
add_dependencies(proe_remote_bench proe pro_comm_msg)
target_compile_definitions(proe_remote_bench PRIVATE PROE_INSTALL_DIR="${QUORIN_PROE_INSTALL}")
