# Configures the core with the html module left out, in a scratch folder, and passes
# only when that configure fails with the render's message naming html.
# cmake -DSOURCE=... -DSCRATCH=... -DGENERATOR=... -P left_out_check.cmake
file(REMOVE_RECURSE "${SCRATCH}")
set(modules adocdoc admonitions asciidoc doc extras lines markdown mdhtml render structure tabs testing toml util)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${SCRATCH}" -G "${GENERATOR}" -DQUARNEL_PARTS=core
          "-DQUARNEL_CORE_MODULES=${modules}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE "${SCRATCH}")
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the core configured without html:\n${out}")
endif()
if(NOT flat MATCHES "core/render needs core/html")
  message(FATAL_ERROR "the configure failed for another reason:\n${out}")
endif()
