# With IN (a text file), OUT (a source) and NAME set: the file's bytes as
# `std::string_view NAME()` in the paragraph layout's namespace.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}.tmp "#include <string_view>\nnamespace morvane::layout::par {\nnamespace {\nconst unsigned char kBytes[] = {${bytes}0};\n}\nstd::string_view ${NAME}() { return {reinterpret_cast<const char*>(kBytes), sizeof(kBytes) - 1}; }\n}  // namespace morvane::layout::par\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
