# Shared build rules. Every folder is one static library whose sources are found by glob, with
# its tests in <folder>/tests/ as one GoogleTest executable, so adding a file never means editing
# a list another developer is also editing.
include_guard(GLOBAL)

set(QM_SANITIZER "none" CACHE STRING "address | thread | none")

# Several checkouts of the tree build the same sources; a compiler cache shared between them
# keeps a fresh configure from recompiling what another checkout already built.
find_program(QM_CCACHE ccache)
if(QM_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${QM_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QM_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Werror)
# Linked programs carry their debug information compressed: a sanitizer build's test programs
# are otherwise about 4 GB a checkout, and several checkouts share one disk. Stack traces and
# debuggers read the compressed sections as they are.
add_link_options(-Wl,--compress-debug-sections=zlib)
# g++ 12's flow-based string and bounds warnings misfire on inlined standard-library code at
# -O2 and above (vector and string copies). The debug build, where they are accurate, keeps
# them as errors; optimised builds leave them out.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-Wno-restrict -Wno-stringop-overflow -Wno-array-bounds -Wno-stringop-overread
    -Wno-maybe-uninitialized)
endif()
if(QM_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QM_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()

# qm_library(<target> DIR <folder> [DEPS <targets...>] [THREADED])
#   THREADED: the folder's tests also run under the thread sanitizer preset.
function(qm_library target)
  cmake_parse_arguments(Q "THREADED" "DIR" "DEPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${Q_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  list(FILTER srcs EXCLUDE REGEX "/fuzz/")  # libFuzzer targets: built by host/fuzz/run.sh only
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${Q_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${Q_DEPS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(tests AND QM_BUILD_TESTS)
    if(QM_SANITIZER STREQUAL "thread" AND NOT Q_THREADED)
      return()
    endif()
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} qm_testing GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
endfunction()
