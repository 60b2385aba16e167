# The pure rules of the preview web view host: what the preview scheme serves, which links
# a click may follow or open, which redirects a download follows, and which remote images
# a page may load. Included from this folder's CMakeLists.txt.
target_sources(quarnel_app_page_bridge PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/scheme_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/scheme_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/link_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/redirect_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/remote_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/remote_mirror_image.cpp)
target_link_libraries(quarnel_app_page_bridge PUBLIC quarnel_app_files)

quarnel_test(quarnel_app_scheme_rules_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/scheme_request_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/scheme_fuzz_inputs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fuzz/scheme_fuzzer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/link_policy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/redirect_policy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/remote_image_test.cpp
  LIBS quarnel_app_page_bridge
  LABELS app)

# Images of a document's copy looked up over the real core's forge addresses.
quarnel_test(quarnel_app_scheme_mirror_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/remote_mirror_image_test.cpp
  LIBS quarnel_app_page_bridge quarnel_app_core_bindings
  LABELS app)
