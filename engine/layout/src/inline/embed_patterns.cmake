# With IN (a hyphenation pattern file) and OUT (a source) set: the file's bytes as
# english_patterns(). Without the file the patterns are empty and nothing hyphenates.
if(EXISTS ${IN})
  file(READ ${IN} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
else()
  set(bytes "0")
endif()
file(WRITE ${OUT}.tmp "#include <span>\nnamespace morvane::layout::par::hyphenation {\nnamespace {\nconst unsigned char kBytes[] = {${bytes}};\n}\nstd::span<const unsigned char> english_patterns() {\n  return sizeof(kBytes) > 1 ? std::span<const unsigned char>(kBytes) : std::span<const unsigned char>();\n}\n}  // namespace morvane::layout::par::hyphenation\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
