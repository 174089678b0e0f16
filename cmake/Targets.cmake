# mbx_library(NAME SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#   A static library of one layer folder. Headers sit beside their sources and are included as "folder/file.h"
#   relative to src/, so every library exposes src/ as its include root.
function(mbx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${MBX_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# mbx_test(NAME SOURCES ... DEPS ...)
#   A GoogleTest binary registered with CTest. Tests run from the build folder; MBX_SOURCE_DIR and MBX_SHARED_DIR
#   name the source tree and the folder of real drawings and checkers (which may be absent: such tests skip, or fail
#   under CI=true; see tests/support/shared_files.h).
function(mbx_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${MBX_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE MBX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             MBX_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# mbx_fuzz(NAME SOURCES ... DEPS ...)
#   A fuzz target defining LLVMFuzzerTestOneInput. With MBX_FUZZ it links libFuzzer; otherwise it builds as a plain
#   replayer that runs each file named on its command line (or every file of each folder named) once.
function(mbx_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(MBX_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  target_compile_options(${name} PRIVATE ${MBX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# Adds each listed subfolder that has a CMakeLists.txt, so layers can land one at a time.
macro(mbx_add_existing)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()
