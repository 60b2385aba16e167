# Shared build settings: compiler cache, warnings, sanitizers, test registration.

find_program(QUARNEL_CCACHE ccache)
if(QUARNEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # CCACHE_BASEDIR makes paths relative to the source root, and NOHASHDIR keeps the
  # build folder out of the hash, so a fresh clone elsewhere still hits the cache.
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${QUARNEL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# A build tree holds some two hundred test programs, and a CI machine's disk must hold
# the plain and the sanitised tree one after the other. Packed relative relocations take a
# few bytes per pointer instead of 24 (a third of a sanitised binary is its relocations),
# and thin archives name their objects instead of copying them.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" QUARNEL_HAVE_PACKED_RELOCS)
if(QUARNEL_HAVE_PACKED_RELOCS)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()
# On CI the objects, and so the compiler cache, keep their debug sections, but the programs
# need fewer: the plain tree's drop them as they are linked (some three hundred programs
# with full debug sections no longer fit the CI disk even compressed), and the sanitised
# trees, whose reports name source lines, compress theirs (to some 40 % of a program). A
# developer's own builds keep them whole and link faster.
if("$ENV{CI}")
  if(QUARNEL_SANITIZE OR QUARNEL_TSAN)
    check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" QUARNEL_HAVE_COMPRESSED_DEBUG)
    if(QUARNEL_HAVE_COMPRESSED_DEBUG)
      add_link_options(-Wl,--compress-debug-sections=zlib)
    endif()
  else()
    add_link_options(-Wl,--strip-debug)
  endif()
endif()
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

if(QUARNEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer for the locks of the core's shared objects; it cannot share a build with
# AddressSanitizer.
option(QUARNEL_TSAN "Build with ThreadSanitizer" OFF)
if(QUARNEL_TSAN)
  if(QUARNEL_SANITIZE)
    message(FATAL_ERROR "QUARNEL_TSAN and QUARNEL_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Fuzzing: every library built with AddressSanitizer, UBSan and the coverage hooks
# libFuzzer reads, and each fuzz target a test replays (a `fuzz/*_fuzzer.cpp` among a
# test's sources) also built as a fuzzer over the same libraries. g++ has no
# -fsanitize=fuzzer, so the targets link libFuzzer's runtime from clang's package.
option(QUARNEL_FUZZ "Build the fuzz targets (with AddressSanitizer and UBSan)" OFF)
if(QUARNEL_FUZZ)
  if(QUARNEL_TSAN)
    message(FATAL_ERROR "QUARNEL_FUZZ and QUARNEL_TSAN exclude each other")
  endif()
  file(GLOB QUARNEL_FUZZ_RUNTIME /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)
  if(NOT QUARNEL_FUZZ_RUNTIME)
    message(FATAL_ERROR "QUARNEL_FUZZ needs libFuzzer's runtime: apt-get install libclang-rt-14-dev")
  endif()
  list(GET QUARNEL_FUZZ_RUNTIME 0 QUARNEL_FUZZ_RUNTIME)
  if(NOT QUARNEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
  add_compile_options(-fsanitize-coverage=trace-pc,trace-cmp)
  add_custom_target(quarnel_fuzzers)
  set_property(GLOBAL PROPERTY QUARNEL_FUZZ_LIST "")
endif()

# The corpus folder of a fuzz target source, relative to the source root: fuzz/<stem>_corpus
# when it exists, else fuzz/corpus.
function(quarnel_fuzz_corpus src out)
  get_filename_component(abs ${src} ABSOLUTE)
  get_filename_component(fuzz_dir ${abs} DIRECTORY)
  get_filename_component(stem ${abs} NAME_WE)
  string(REGEX REPLACE "_fuzzer$" "" stem ${stem})
  if(EXISTS ${fuzz_dir}/${stem}_corpus)
    set(corpus ${fuzz_dir}/${stem}_corpus)
  else()
    set(corpus ${fuzz_dir}/corpus)
  endif()
  file(RELATIVE_PATH corpus ${CMAKE_SOURCE_DIR} ${corpus})
  set(${out} ${corpus} PARENT_SCOPE)
endfunction()

# A test program holding a fuzz target also replays its corpus, through one test written
# from cmake/fuzz_replay_test.cpp.in (one fuzz target per program: the entry is one symbol).
function(quarnel_fuzz_replay test)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  foreach(src IN LISTS ARG_SOURCES)
    if(NOT src MATCHES "(^|/)fuzz/([A-Za-z0-9_]+)_fuzzer\\.cpp$")
      continue()
    endif()
    set(QUARNEL_FUZZ_NAME ${CMAKE_MATCH_2})
    set(QUARNEL_FUZZ_TEST ${test})
    quarnel_fuzz_corpus(${src} QUARNEL_FUZZ_CORPUS)
    file(RELATIVE_PATH module ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "${module}_${QUARNEL_FUZZ_NAME}" suite)
    set(QUARNEL_FUZZ_SUITE FuzzCorpus_${suite})
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${test}_corpus_replay.cpp)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_test.cpp.in ${generated} @ONLY)
    target_sources(${test} PRIVATE ${generated})
    return()
  endforeach()
endfunction()

# In a fuzzing build: a fuzzer named fuzz.<module path>.<stem> for each fuzz target among
# `sources`, linked with `libs`, and a line "<target> <source> <corpus>" in fuzzers.txt
# of the build folder, which scripts/fuzz reads.
function(quarnel_fuzz_targets)
  cmake_parse_arguments(ARG "" "TEST" "SOURCES;LIBS" ${ARGN})
  if(NOT QUARNEL_FUZZ)
    return()
  endif()
  foreach(src IN LISTS ARG_SOURCES)
    if(NOT src MATCHES "(^|/)fuzz/([A-Za-z0-9_]+)_fuzzer\\.cpp$")
      continue()
    endif()
    set(stem ${CMAKE_MATCH_2})
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH module ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "." module ${module})
    set(target fuzz.${module}.${stem})
    if(TARGET ${target})
      continue()
    endif()
    quarnel_fuzz_corpus(${abs} corpus)
    set(corpus ${CMAKE_SOURCE_DIR}/${corpus})
    add_executable(${target} ${abs} ${CMAKE_SOURCE_DIR}/cmake/fuzz_coverage.cpp)
    # The hook must not count itself.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/cmake/fuzz_coverage.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-pc,trace-cmp)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${QUARNEL_FUZZ_RUNTIME})
    if(ARG_TEST)
      # What the replaying test is given after it is declared (private headers, say).
      target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${ARG_TEST},INCLUDE_DIRECTORIES>)
      target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${ARG_TEST},COMPILE_DEFINITIONS>)
    endif()
    target_link_options(${target} PRIVATE -Wl,--allow-multiple-definition)
    add_dependencies(quarnel_fuzzers ${target})
    set_property(GLOBAL APPEND PROPERTY QUARNEL_FUZZ_LIST "${target} ${abs} ${corpus}")
  endforeach()
endfunction()

# Writes the fuzzer list once every folder has been read.
function(quarnel_write_fuzz_list)
  if(NOT QUARNEL_FUZZ)
    return()
  endif()
  get_property(list GLOBAL PROPERTY QUARNEL_FUZZ_LIST)
  string(REPLACE ";" "\n" text "${list}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${text}\n")
endfunction()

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

# The modules are static libraries, except where QUARNEL_SHARED_MODULES asks for shared
# ones: a sanitised test program holding the whole engine is some 1 GB, and sixty of them
# do not fit a CI machine's disk, while with shared modules each program holds only its
# tests. The objects are the same either way (they are position-independent), so the
# compiler cache serves both.
option(QUARNEL_SHARED_MODULES "Build the modules as shared libraries" OFF)

# quarnel_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A library whose public headers live in include/ beside its CMakeLists.txt.
function(quarnel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(QUARNEL_SHARED_MODULES)
    add_library(${name} SHARED ${ARG_SOURCES})
    # No <name>_EXPORTS definition: the compile lines stay those of the static build.
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  quarnel_warnings(${name})
endfunction()

# quarnel_test(<name> SOURCES ... LIBS ... [LABELS ...] [PREFIX <text>] [TIMEOUT seconds])
# One GoogleTest executable; each test case becomes a CTest test with the labels given,
# its name led by PREFIX when one is given (so `ctest -R` can pick a module's tests).
function(quarnel_test name)
  cmake_parse_arguments(ARG "" "PREFIX;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  quarnel_fuzz_targets(TEST ${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
  quarnel_fuzz_replay(${name} SOURCES ${ARG_SOURCES})
  quarnel_warnings(${name})
  target_compile_definitions(${name} PRIVATE QUARNEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             QUARNEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # A hung test fails after five minutes (or the time given) instead of holding CI to its limit.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       TEST_PREFIX "${ARG_PREFIX}" PROPERTIES TIMEOUT ${ARG_TIMEOUT})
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

# quarnel_display_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds] [ENVIRONMENT ...]
#                      [EACH_IN_ITS_OWN_PROCESS])
# A GoogleTest executable for GTK and WebKit code, run as one CTest test (one web context
# per binary) on its own X server and session bus, so the suite needs no display. Each run
# gets a fresh HOME and XDG folders under a temporary folder removed afterwards.
# EACH_IN_ITS_OWN_PROCESS runs every test of the binary in a process of its own, on the same
# X server: for tests that free presented windows, whose leftover work GTK may still run in
# the next test's main loop.
function(quarnel_display_test name)
  cmake_parse_arguments(ARG "EACH_IN_ITS_OWN_PROCESS" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  quarnel_warnings(${name})
  target_compile_definitions(${name} PRIVATE QUARNEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             QUARNEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(wrapper [=[
t=$(mktemp -d) || exit 1
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/home" "$t/config" "$t/data" "$t/cache" "$t/state" "$t/runtime"
chmod 700 "$t/runtime"
# Run as root, WebKit's bubblewrap sandbox writes /.flatpak-info into the real root, and
# from then on GLib takes every process for a sandboxed one (trash and other calls go to
# portals that are not there). Tests run by root therefore go without the sandbox.
if [ "$(id -u)" = 0 ]; then export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1; fi
# Each run looks for a free display from a number of its own: runs that all start at the
# same one can take the same display, and the server refuses the loser's clients.
HOME="$t/home" XDG_CONFIG_HOME="$t/config" XDG_DATA_HOME="$t/data" XDG_CACHE_HOME="$t/cache" \
XDG_STATE_HOME="$t/state" XDG_RUNTIME_DIR="$t/runtime" \
GDK_BACKEND=x11 GSETTINGS_BACKEND=memory GTK_A11Y=none NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1 \
  xvfb-run -a -n $((100 + $$ % 20000)) -s "-screen 0 1280x1024x24" dbus-run-session -- \
  sh -c 'command -v gnome-keyring-daemon >/dev/null && printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' sh @QUARNEL_RUN@
]=])
  if(ARG_EACH_IN_ITS_OWN_PROCESS)
    set(run [=[sh -c 'status=1
for t in $("$1" --gtest_list_tests | awk "/^[^ ]/ {s=\$1} /^  / {print s \$1}"); do
  [ $status = 1 ] && status=0
  "$1" --gtest_filter="$t" || status=2
done
exit $status' sh "$@"]=])
  else()
    set(run [=["$@"]=])
  endif()
  string(REPLACE "@QUARNEL_RUN@" "${run}" wrapper "${wrapper}")
  add_test(NAME ${name} COMMAND sh -c "${wrapper}" sh $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS "display;${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()

# Writes layering/targets.txt in the build folder once every folder has been read: one line
# per target of ours, "<name> <type> <folder> <linked item>...", the folder relative to the
# source root. The layering test holds these links to the table of which module may use
# which.
function(quarnel_write_link_list)
  set(text "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      set(items "")
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(linked ${target} ${property})
        if(linked)
          list(APPEND items ${linked})
        endif()
      endforeach()
      # Generator expressions keep the item they may link: $<LINK_ONLY:x> and
      # $<$<condition>:x> become x.
      list(TRANSFORM items REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
      list(TRANSFORM items REPLACE "^\\$<\\$<[^>]*>:(.*)>$" "\\1")
      list(REMOVE_DUPLICATES items)
      string(REPLACE ";" " " items "${items}")
      string(APPEND text "${target} ${type} ${folder} ${items}\n")
    endforeach()
  endwhile()
  file(WRITE ${CMAKE_BINARY_DIR}/layering/targets.txt "${text}")
endfunction()

# Names libraries first in a program's link, in the order given: the loader looks each
# symbol up along the program's libraries in order, and most lookups end in a few of them.
# Only libraries the program loads anyway are named: those among INPUTS (a pkg-config
# list of library paths) and what ldd says they load. A sanitised build keeps the usual
# order, its runtime first.
function(quarnel_lookup_order target)
  cmake_parse_arguments(ARG "" "" "INPUTS;NAMES" ${ARGN})
  if(QUARNEL_SANITIZE OR QUARNEL_TSAN OR QUARNEL_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
  endif()
  find_program(QUARNEL_LDD ldd)
  if(NOT QUARNEL_LDD OR NOT ARG_INPUTS)
    return()
  endif()
  execute_process(COMMAND ${QUARNEL_LDD} ${ARG_INPUTS} OUTPUT_VARIABLE listing ERROR_QUIET
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    return()
  endif()
  # Each library as ldd names it ("libfoo.so.1 => /path"), and the ones given to it.
  string(REGEX MATCHALL "[^\n\t ]+ => /[^\n\t ]+" pairs "${listing}")
  set(loaded "")
  foreach(pair IN LISTS pairs)
    string(REGEX REPLACE " => .*" "" soname "${pair}")
    string(REGEX REPLACE ".* => " "" path "${pair}")
    list(APPEND loaded "${soname}|${path}")
  endforeach()
  foreach(path IN LISTS ARG_INPUTS)
    get_filename_component(file "${path}" NAME)
    list(APPEND loaded "${file}|${path}")
  endforeach()
  set(first "")
  foreach(name IN LISTS ARG_NAMES)
    foreach(entry IN LISTS loaded)
      string(REGEX REPLACE "\\.so(\\.[^|]*)?\\|.*" "" stem "${entry}")
      if(stem STREQUAL "lib${name}")
        string(REGEX REPLACE "^[^|]*\\|" "" path "${entry}")
        list(APPEND first "${path}")
        break()
      endif()
    endforeach()
  endforeach()
  if(first)
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed" ${first}
                        "LINKER:--pop-state")
  endif()
endfunction()

# The lookup order of a short-lived program over the engine (the thumbnailer, the engine's
# developer command, which benchmarks start once a file): the loader's symbol binding was a
# tenth of a thumbnail's instructions and nine tenths of a bare start of the developer
# command, some 10,000 lookups each along the program's sixty libraries in order, most
# ending in the C++ and C libraries, qpdf (which binds its own symbols through the global
# scope) and the crypto libraries qpdf brings in, forty or more deep in the usual order.
# Those are named first, the most looked-up first; libm stays ahead of libc. The binding of
# every symbol is the same but for libstdc++'s own string buffer destructors, which
# yaml-cpp also exports and no longer stands in for.
#
# ALLOCATOR: the allocator library the program links (its path), named first.
function(quarnel_engine_lookup_order target)
  cmake_parse_arguments(ARG "" "" "ALLOCATOR" ${ARGN})
  set(allocator "")
  foreach(path IN LISTS ARG_ALLOCATOR)
    get_filename_component(stem "${path}" NAME_WE)
    string(REGEX REPLACE "^lib" "" stem "${stem}")
    list(APPEND allocator ${stem})
  endforeach()
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    return()
  endif()
  pkg_check_modules(QUARNEL_ENGINE_LOADED QUIET libqpdf icu-uc harfbuzz lcms2 cairo oniguruma
                    libxml-2.0)
  if(NOT QUARNEL_ENGINE_LOADED_FOUND)
    return()
  endif()
  quarnel_lookup_order(${target} INPUTS ${QUARNEL_ENGINE_LOADED_LINK_LIBRARIES} ${ARG_ALLOCATOR}
    NAMES ${allocator} stdc++ qpdf m c icuuc nettle gnutls unistring harfbuzz lcms2 hogweed X11 onig png16
          freetype gmp xml2)
endfunction()

# The installed programs find the core's C interface, and with shared modules the modules,
# in a folder of their own under lib/ rather than on the system's library path.
set(QUARNEL_PRIVATE_LIBDIR "lib/quarnel-studio")
# An installed target's run path in the build tree is padded for installing to rewrite it
# in place, with empty entries, which the loader reads as the working folder. Built with
# its installed run path instead (the build tree's lib/ holds what the installed lib/
# does), a program started from the build tree never loads a library lying in the folder
# it was started in.
function(quarnel_rpath target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${ARGN}" BUILD_WITH_INSTALL_RPATH ON)
endfunction()
function(quarnel_install_program target)
  quarnel_rpath(${target} "$ORIGIN/../${QUARNEL_PRIVATE_LIBDIR}" "$ORIGIN/../lib")
  install(TARGETS ${target} RUNTIME DESTINATION bin COMPONENT studio)
  set_property(GLOBAL APPEND PROPERTY QUARNEL_INSTALLED_PROGRAMS ${target})
endfunction()

# Called once every folder has been read: the shared libraries of ours that the installed
# programs load, followed through the links of each.
function(quarnel_install_libraries)
  get_property(pending GLOBAL PROPERTY QUARNEL_INSTALLED_PROGRAMS)
  set(seen "")
  set(libraries "")
  while(pending)
    list(POP_FRONT pending target)
    if(NOT TARGET ${target} OR target IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${target})
    # The system's libraries stay where the system has them.
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      quarnel_rpath(${target} "$ORIGIN")
      list(APPEND libraries ${target})
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${target} ${property})
      if(links)
        foreach(link IN LISTS links)
          # $<LINK_ONLY:x> from a static library's private links.
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
          if(TARGET ${link})
            list(APPEND pending ${link})
          endif()
        endforeach()
      endif()
    endforeach()
  endwhile()
  if(libraries)
    install(TARGETS ${libraries} LIBRARY DESTINATION ${QUARNEL_PRIVATE_LIBDIR} COMPONENT studio)
  endif()
endfunction()
