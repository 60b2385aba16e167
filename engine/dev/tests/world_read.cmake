# Builds a folder with awkward entries beside a folder outside it, then checks what
# `TOOL world ROOT --read PATH` answers for each path, and that nothing outside is read.
set(base ${WORK})
file(REMOVE_RECURSE ${base})
set(root ${base}/root)
file(MAKE_DIRECTORY ${root}/dir ${base}/outside)
file(WRITE ${root}/a.txt "hello")
file(WRITE ${base}/outside/secret.txt "outside the root")
file(CREATE_LINK ${base}/outside/secret.txt ${root}/link_out SYMBOLIC)
file(CREATE_LINK a.txt ${root}/link_in SYMBOLIC)
execute_process(COMMAND mkfifo ${root}/pipe RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mkfifo failed")
endif()
execute_process(COMMAND truncate -s 67108865 ${root}/big RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "truncate failed")
endif()
file(REAL_PATH ${root} canonical)

set(cases
  "a.txt|0|5 bytes"
  "link_in|0|5 bytes"
  "../outside/secret.txt|1|failed to load file (access denied)"
  "link_out|1|failed to load file (access denied)"
  "pipe|1|failed to load file (not a regular file)"
  "dir|1|failed to load file (is a directory)"
  "big|1|failed to load file (file is larger than 64 MiB)"
  "missing.txt|1|file not found (searched at ${canonical}/missing.txt)")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 path)
  list(GET parts 1 expected_rc)
  list(GET parts 2 expected)
  execute_process(COMMAND ${TOOL} world ${root} --read ${path} OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 20)
  string(STRIP "${out}" out)
  if(NOT rc STREQUAL expected_rc OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${path}: got (${rc}) '${out}', expected (${expected_rc}) '${expected}'")
  endif()
endforeach()

# A device, in a root that holds devices: refused without being opened.
execute_process(COMMAND ${TOOL} world /dev --read null OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 20)
string(STRIP "${out}" out)
if(NOT rc EQUAL 1 OR NOT out STREQUAL "failed to load file (not a regular file)")
  message(FATAL_ERROR "/dev/null: got (${rc}) '${out}'")
endif()
file(REMOVE_RECURSE ${base})
