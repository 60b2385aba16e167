# morvane-dev pdfw-sample with every kind of input, compressed and readable; qpdf checks
# each file when it is installed.
file(MAKE_DIRECTORY ${WORK})
set(data ${SOURCE}/engine/pdfwriter/tests/data)
set(args --image ${data}/gradient.jpg --image ${data}/gray.jpg
         --pdf ${SOURCE}/engine/pdfwriter/fuzz/page_import_corpus/v17.pdf 1 --attach ${data}/gray.jpg)
foreach(font /usr/share/fonts/opentype/inter/Inter-Regular.otf /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf)
  if(EXISTS ${font})
    list(APPEND args --font ${font})
  endif()
endforeach()
find_program(QPDF qpdf)
find_program(GS gs)
foreach(mode compressed readable)
  set(extra "")
  if(mode STREQUAL readable)
    set(extra --readable)
  endif()
  execute_process(COMMAND ${TOOL} pdfw-sample ${WORK}/${mode}.pdf ${args} ${extra}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pdfw-sample ${mode} failed (${rc}): ${out}${err}")
  endif()
  if(QPDF)
    execute_process(COMMAND ${QPDF} --check ${WORK}/${mode}.pdf RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR out MATCHES "WARNING")
      message(FATAL_ERROR "qpdf --check ${mode}: ${out}${err}")
    endif()
  endif()
  # Ghostscript stops at the first error: shadings, the sweep's PostScript function, the tiling.
  if(GS)
    execute_process(COMMAND ${GS} -q -dNOPAUSE -dBATCH -sDEVICE=nullpage -dPDFSTOPONERROR ${WORK}/${mode}.pdf
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
      message(FATAL_ERROR "gs ${mode}: ${out}${err}")
    endif()
  endif()
endforeach()
# A page the file does not have is refused with the reason, and nothing is written.
execute_process(COMMAND ${TOOL} pdfw-sample ${WORK}/bad.pdf --pdf ${SOURCE}/engine/pdfwriter/fuzz/page_import_corpus/v17.pdf 3
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "invalid page number for PDF file" OR EXISTS ${WORK}/bad.pdf)
  message(FATAL_ERROR "a missing page: ${rc} ${err}")
endif()
# A PDF 2.0 page cannot go into PDF 1.7.
execute_process(COMMAND ${TOOL} pdfw-sample ${WORK}/bad.pdf --pdf ${SOURCE}/engine/pdfwriter/fuzz/page_import_corpus/v20.pdf 1
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "the version of the PDF is too high")
  message(FATAL_ERROR "a PDF 2.0 page: ${rc} ${err}")
endif()
