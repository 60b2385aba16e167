# Each script through wast2json, then through spectest-interp and through morvane-dev's
# runner: both must pass every command. Also a relaxed-SIMD module from wat2wasm must be
# refused by name.
#   cmake -DTOOL=morvane-dev -DSCRIPTS=dir -DWORK=dir -P wast_scripts.cmake
find_program(WAST2JSON wast2json)
find_program(SPECTEST spectest-interp)
find_program(WAT2WASM wat2wasm)
if(NOT WAST2JSON OR NOT SPECTEST OR NOT WAT2WASM)
  message("wabt is not installed (apt-get install wabt)")
  cmake_language(EXIT 77)
endif()
set(features --enable-tail-call --enable-extended-const)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB scripts ${SCRIPTS}/*.wast)
set(failures 0)
foreach(script IN LISTS scripts)
  get_filename_component(stem ${script} NAME_WE)
  execute_process(COMMAND ${WAST2JSON} ${features} ${script} -o ${WORK}/${stem}.json
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${stem}: wast2json failed:\n${err}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  execute_process(COMMAND ${SPECTEST} ${features} ${WORK}/${stem}.json
                  RESULT_VARIABLE oracle_rc OUTPUT_VARIABLE oracle_out ERROR_QUIET)
  execute_process(COMMAND ${TOOL} wasm --script ${WORK}/${stem}.json
                  RESULT_VARIABLE ours_rc OUTPUT_VARIABLE ours_out ERROR_VARIABLE ours_err)
  string(REGEX MATCH "[0-9]+ passed, [0-9]+ failed[^\n]*" summary "${ours_out}")
  message("${stem}: ${summary}")
  if(NOT oracle_rc EQUAL 0)
    message(SEND_ERROR "${stem}: spectest-interp disagrees:\n${oracle_out}")
    math(EXPR failures "${failures} + 1")
  endif()
  if(NOT ours_rc EQUAL 0)
    message(SEND_ERROR "${stem}: morvane-dev wasm --script failed:\n${ours_out}${ours_err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

file(WRITE ${WORK}/relaxed.wat
  "(module (func (export \"f\") (param v128 v128) (result v128)\n"
  "  (i8x16.relaxed_swizzle (local.get 0) (local.get 1))))\n")
execute_process(COMMAND ${WAT2WASM} --enable-relaxed-simd ${WORK}/relaxed.wat -o ${WORK}/relaxed.wasm
                RESULT_VARIABLE rc)
execute_process(COMMAND ${TOOL} wasm ${WORK}/relaxed.wasm --list
                RESULT_VARIABLE ours_rc ERROR_VARIABLE ours_err OUTPUT_QUIET)
if(NOT rc EQUAL 0 OR ours_rc EQUAL 0 OR NOT ours_err MATCHES "SIMD instructions are not supported")
  message(SEND_ERROR "relaxed SIMD: expected a refusal, got (${ours_rc}) ${ours_err}")
  math(EXPR failures "${failures} + 1")
endif()
if(failures)
  message(FATAL_ERROR "${failures} script(s) failed")
endif()
