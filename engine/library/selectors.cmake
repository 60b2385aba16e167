# Selectors, contexts and targets (included by CMakeLists.txt): their sources and their
# tests. Text selectors search with the regex program of regex/.

target_sources(morvane_library PRIVATE
  src/selector.cpp
  src/selector_cast.cpp
  src/regex_syntax.cpp
  src/selector_type.cpp
  src/context.cpp
  src/target.cpp)

set(_selector_test_gen_dir ${CMAKE_CURRENT_BINARY_DIR}/selector-test-generated)
morvane_generate_elements(_selector_test_generated DIR ${_selector_test_gen_dir}
  DESCRIPTIONS ${CMAKE_CURRENT_SOURCE_DIR}/tests/selector_elements.toml)

quarnel_test(morvane_library_selector_test
  SOURCES
    tests/selector_test.cpp
    tests/selector_deep_test.cpp
    tests/context_test.cpp
    tests/target_test.cpp
    tests/regex_syntax_test.cpp
    ${_selector_test_generated}
  LIBS morvane_library
  LABELS engine
  PREFIX morvane_library.)
target_include_directories(morvane_library_selector_test PRIVATE ${_selector_test_gen_dir}
                                                                 ${CMAKE_CURRENT_SOURCE_DIR}/tests ${_gen_dir})
