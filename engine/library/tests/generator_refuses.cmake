# Runs the element generator on a description it must refuse and compares its message.
execute_process(COMMAND ${PYTHON} ${GENERATOR} --out ${OUT} ${DESCRIPTION}
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "the generator accepted ${DESCRIPTION}")
endif()
file(READ ${EXPECTED_FILE} expected)
string(STRIP "${expected}" expected)
string(FIND "${err}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "expected a message containing\n  ${expected}\ngot\n  ${err}")
endif()
