# Small helpers shared by every module's CMakeLists.txt.

# quorin_add_test(NAME SOURCES src... [LIBS lib...] [DATA_DIR dir])
# One GoogleTest program; its tests are discovered by ctest. DATA_DIR is handed to the
# program as the compile definition TEST_DATA_DIR (defaults to tests/data of the module).
# In a module whose tests this build leaves out (QUORIN_MODULE_TESTED off, see the top
# CMakeLists.txt) the program is still defined, so that the module's own settings on it hold,
# but it is built only on request and ctest does not know it.
function(quorin_add_test name)
  if(NOT QUORIN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DATA_DIR" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_DATA_DIR)
    set(ARG_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  endif()
  target_compile_definitions(${name} PRIVATE TEST_DATA_DIR="${ARG_DATA_DIR}")
  if(DEFINED QUORIN_MODULE_TESTED AND NOT QUORIN_MODULE_TESTED)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# quorin_add_fuzzer(NAME SOURCES src... [LIBS lib...] [CORPUS dir])
# A libFuzzer target, built only when QUORIN_FUZZ is on, in every module. ctest runs it for
# QUORIN_FUZZ_SECONDS on its seed corpus, beside the other tests (ctest -j runs several at
# once, each on one processor); new inputs go to the build folder, never into the source tree.
function(quorin_add_fuzzer name)
  if(NOT QUORIN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Built also in a module whose other targets the build leaves out.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
                                           EXCLUDE_FROM_ALL OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(work_corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${work_corpus})
  set(dirs ${work_corpus})
  if(ARG_CORPUS)
    list(APPEND dirs ${ARG_CORPUS})
  endif()
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${QUORIN_FUZZ_SECONDS} -rss_limit_mb=2048
            -timeout=20 -print_final_stats=1 ${dirs})
  # Started before the short tests, which then fill the other processors, instead of a few
  # fuzz runs left at the end with processors idle.
  set_tests_properties(${name} PROPERTIES COST ${QUORIN_FUZZ_SECONDS} LABELS fuzz)
endfunction()

# quorin_add_benchmark(NAME SOURCES src... [LIBS lib...])
# A Google Benchmark program; not run by ctest.
function(quorin_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# quorin_add_program(NAME SOURCES src... [LIBS lib...])
# A program of the suite: built into bin/ and listed in programs.txt, which run.sh reads. Every
# one starts with its standard streams open and takes a file-size limit as a failed write
# (support/ProgramStart.h); the stand-in programs that the suite starts link
# quorin_program_start themselves.
function(quorin_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorin_program_start)
  set_property(GLOBAL APPEND PROPERTY QUORIN_PROGRAMS ${name})
endfunction()
