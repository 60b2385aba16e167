# Runs TOOL lex INPUT and compares its output with EXPECTED.
execute_process(COMMAND ${TOOL} lex ${INPUT} OUTPUT_VARIABLE actual RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "morvane-dev exited with ${rc}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "token stream differs from ${EXPECTED}:\n${actual}")
endif()
