// Every body of the families turned on, fed text no editor would write: each answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffi_bodies.hpp"

namespace {

namespace misc = quarnel::ffi::misc;
namespace render = quarnel::ffi::render;

// The text with embedded null bytes is given a length, because the constructor from a pointer
// alone would stop at the first null. The long runs of '>' and '[' ask for very deep nesting,
// which would exhaust the stack of a parser that recurses once per level.
std::vector<std::string> inputs() {
  return {
      std::string("\xFF\xFE\xC0\x80 broken \xED\xA0\x80 utf-8\n# h\xE2\x82\n"),
      std::string("nul\0inside\n# a\0b\n", 18),
      std::string(200000, '#'),
      std::string(20000, '>') + " deep\n",
      std::string(50000, '[') + std::string(50000, ']'),
      "# a\n# a\n# a\n" + std::string(3000, '\n') + "| a |\n|" + std::string(5000, '-') + "|\n",
      std::string(100000, '\r'),
  };
}

// Calls cast to void have no expected value; they pass by returning.
TEST(BadInput, DocumentAndRenderBodiesAnswerEverything) {
  const std::vector<quarnel::ffi::Block> none;
  for (const auto& text : inputs()) {
    // The trace is cut to 16 bytes, since some inputs have 100000 or more.
    SCOPED_TRACE(text.substr(0, 16));
    const auto r = render::render(text, std::nullopt);
    // Stops the test here because r is dereferenced below.
    ASSERT_TRUE(r);
    EXPECT_TRUE(render::diff_blocks(r->blocks, none));
    EXPECT_TRUE(render::compare_blocks(none, r->blocks));
    EXPECT_TRUE(render::compare_versions(text, "x\n", std::string("a.adoc")));
    // The last number is 2147483648, far beyond the length of these texts.
    std::vector<quarnel::ffi::BlockChange> changes = {
        {quarnel::ffi::BlockChangeKind::added, 1, 1u << 31}};
    (void)render::describe_changes(text, changes, std::nullopt);
    (void)misc::link_preview_html(text, std::string(text.substr(0, 8)), std::nullopt);
    (void)misc::outline_tree(r->outline);
    (void)misc::section_markdown(text, "a", std::nullopt);
    (void)misc::document_title(text, text.substr(0, 300));
    (void)misc::rank_headings({text.substr(0, 2000), "a"}, text.substr(0, 200));
    (void)misc::spoken_title(text.substr(0, 5000));
    (void)misc::safe_file_name(text.substr(0, 5000));
    (void)misc::resolve_local_target("/d/a.md", text.substr(0, 500));
    (void)misc::resolve_code_ref("/d/a.md", text.substr(0, 500));
    EXPECT_TRUE(misc::speech_script(text, true, false, std::nullopt));
  }
}

}  // namespace
