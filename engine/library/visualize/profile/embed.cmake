# With IN (the profile) and OUT (a source) set: the file's bytes as cmyk_profile_bytes().
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}.tmp "#include \"cmyk_profile.hpp\"\nnamespace morvane::library {\nnamespace {\nconst unsigned char kBytes[] = {${bytes}};\n}\nstd::span<const unsigned char> cmyk_profile_bytes() { return kBytes; }\n}  // namespace morvane::library\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
