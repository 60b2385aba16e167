# Shared build settings: compiler cache, warnings, sanitizers, test registration.

find_program(QUARNEL_CCACHE ccache)
if(QUARNEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # CCACHE_BASEDIR makes paths relative to the source root, and NOHASHDIR keeps the
  # build folder out of the hash, so a fresh clone elsewhere still hits the cache.
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${QUARNEL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

if(QUARNEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings for targets of our own (not for third-party code).
function(quarnel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
  if(QUARNEL_WERROR)
    # g++ 12 raises these falsely on standard-library code at -O2; keep them as warnings.
    target_compile_options(${target} PRIVATE -Werror
      -Wno-error=restrict -Wno-error=maybe-uninitialized -Wno-error=array-bounds
      -Wno-error=stringop-overflow -Wno-error=stringop-overread -Wno-error=free-nonheap-object)
  endif()
endfunction()

# quarnel_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A library whose public headers live in include/ beside its CMakeLists.txt.
function(quarnel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  quarnel_warnings(${name})
endfunction()

# quarnel_test(<name> SOURCES ... LIBS ... [LABELS ...] [PREFIX <text>])
# One GoogleTest executable; each test case becomes a CTest test with the labels given,
# its name led by PREFIX when one is given (so `ctest -R` can pick a module's tests).
function(quarnel_test name)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  quarnel_warnings(${name})
  target_compile_definitions(${name} PRIVATE QUARNEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             QUARNEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # A hung test fails after five minutes instead of holding CI to its limit.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       TEST_PREFIX "${ARG_PREFIX}" PROPERTIES TIMEOUT 300)
  # The discovery passes properties on as a flat list, which would keep only the first
  # label; label the discovered tests once they are known instead.
  if(ARG_LABELS)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${script}
      "if(DEFINED ${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt; the cache list
# named by <var> (empty: all) narrows the set. Link order does not depend on this order.
function(quarnel_add_modules var)
  set(${var} "" CACHE STRING "Modules of ${CMAKE_CURRENT_SOURCE_DIR} to build (empty: all)")
  file(GLOB lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS */CMakeLists.txt)
  list(SORT lists)
  foreach(f IN LISTS lists)
    get_filename_component(m ${f} DIRECTORY)
    if("${${var}}" STREQUAL "" OR m IN_LIST ${var})
      add_subdirectory(${m})
    endif()
  endforeach()
endfunction()
