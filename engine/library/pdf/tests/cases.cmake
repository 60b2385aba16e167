# Runs a case table over the folder it lies in, which is the root its files are read
# from; "{root}" in the table stands for that folder, whose place only this run knows.
get_filename_component(root ${TABLE} DIRECTORY)
file(READ ${TABLE} table)
string(REPLACE "{root}" "${root}" table "${table}")
get_filename_component(name ${TABLE} NAME)
file(WRITE ${WORK}/${name} "${table}")
execute_process(COMMAND ${TOOL} eval --cases ${WORK}/${name} --root ${root} ${FLAGS}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 240)
file(REMOVE ${WORK}/${name})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${out}")
endif()
message(STATUS "${out}")
