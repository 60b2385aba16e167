# `TOOL world ROOT --fonts --font-path DIR` lists the faces the world's book holds, read
# from below the folder in path order; files that are not fonts add nothing, and no
# folder gives an empty book.
set(base ${WORK})
file(REMOVE_RECURSE ${base})
file(MAKE_DIRECTORY ${base}/root ${base}/fonts/sub)
file(COPY_FILE /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ${base}/fonts/sub/DejaVuSans.TTF)
file(COPY_FILE /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ${base}/fonts/a-bold.ttf)
file(WRITE ${base}/fonts/broken.otf "not a font")
file(WRITE ${base}/fonts/notes.txt "not read")

execute_process(COMMAND ${TOOL} world ${base}/root --fonts --font-path ${base}/fonts
                OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 60)
set(expected "0 DejaVu Sans normal 700 1000\n1 DejaVu Sans normal 400 1000\n2 fonts\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "fonts: got (${rc}) '${out}', expected '${expected}'")
endif()

execute_process(COMMAND ${TOOL} world ${base}/root --fonts OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "0 fonts\n")
  message(FATAL_ERROR "no fonts: got (${rc}) '${out}'")
endif()

# A folder that does not exist holds no fonts; it is not an error.
execute_process(COMMAND ${TOOL} world ${base}/root --fonts --font-path ${base}/missing
                OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "0 fonts\n")
  message(FATAL_ERROR "missing folder: got (${rc}) '${out}'")
endif()
file(REMOVE_RECURSE ${base})
