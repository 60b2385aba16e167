# Builds a project folder and a local package for the path and loading case tables, then
# runs `TOOL eval --cases TABLE` on them.
set(base ${WORK})
file(REMOVE_RECURSE ${base})
set(root ${base}/root)
set(pkg ${base}/packages/ns/paths/1.0.0)

file(WRITE ${root}/dir/main.mrv "#let p(s) = path(s)\n#let inc(x) = include x\n")
file(WRITE ${root}/a.mrv "project a")
file(WRITE ${root}/dir/b.mrv "project dir b")
file(WRITE ${pkg}/morvane.toml
     "[package]\nname = \"paths\"\nversion = \"1.0.0\"\nentrypoint = \"lib.mrv\"\n")
file(WRITE ${pkg}/lib.mrv "#let p(s) = path(s)\n#let inc(x) = include x\n")
file(WRITE ${pkg}/a.mrv "package a")

execute_process(COMMAND ${TOOL} eval --cases ${TABLE} --root ${root} --packages ${base}/packages
                OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 120)
file(REMOVE_RECURSE ${base})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${out}")
endif()
message(STATUS "${out}")
