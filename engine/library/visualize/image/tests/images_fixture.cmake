# Builds a project of images made by ImageMagick, exiftool, ghostscript and qpdf, then
# runs the element's case table over it and compares `TOOL images main.mrv` with the
# expected listing.
set(root ${WORK})
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root})
file(COPY ${DOCUMENT}/main.mrv DESTINATION ${root})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${root} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${err}")
  endif()
endfunction()

# A picture whose pixels all differ, as PNG under an upper-case name, as a JPEG named
# .png, and as a JPEG turned by its EXIF field; PDFs of two, one and no pages.
run(convert -size 5x3 xc:white -fill red -draw "point 0,0" -fill blue -draw "point 4,2" PPM:base.ppm)
run(convert base.ppm PNG24:logo.PNG)
run(convert base.ppm -quality 95 JPEG:photo.png)
run(convert base.ppm -quality 95 -units PixelsPerInch -density 300 turned.jpg)
run(exiftool -q -q -n -overwrite_original -Orientation=6 -EXIF:XResolution=300 -EXIF:YResolution=300 turned.jpg)
run(gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o two.pdf -c
    "<</PageSize [200 300]>> setpagedevice showpage <</PageSize [612 792]>> setpagedevice showpage")
run(qpdf --empty --pages two.pdf 1 -- one.pdf)
run(qpdf --empty zero.pdf)
run(qpdf --encrypt u o 256 -- two.pdf locked.pdf)
file(WRITE ${root}/layers.pdf "%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [3 0 R] /D << >> >> >> endobj
2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj
3 0 obj << /Type /OCG /Name (Layer) >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Rotate 90 >> endobj
trailer << /Root 1 0 R >>
%%EOF
")
file(WRITE ${root}/broken.pdf "%PDF-1.7\nnothing here\n")
file(WRITE ${root}/drawing.svg "<svg xmlns=\"http://www.w3.org/2000/svg\"><foreignObject/></svg>")
file(WRITE ${root}/notes.txt "not an image")

# The table names files by their place on disk, which only this run knows.
file(READ ${TABLE} table)
string(REPLACE "{root}" "${root}" table "${table}")
file(WRITE ${root}.cases "${table}")
execute_process(COMMAND ${TOOL} eval --cases ${root}.cases --root ${root}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${out}")
endif()
execute_process(COMMAND ${TOOL} images ${root}/main.mrv --dump ${root}/dump
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 120)
file(READ ${EXPECTED} expected)
if(NOT listing STREQUAL expected)
  message(FATAL_ERROR "`images` output differs from ${EXPECTED}:\n${listing}")
endif()
if(NOT EXISTS ${root}/dump/image-1.png)
  message(FATAL_ERROR "no PNG written for the first image")
endif()
file(REMOVE_RECURSE ${root} ${root}.cases)
message(STATUS "${out}")
