// The document utilities: outline, titles, ranking, sections, speech, files and links.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ffi_bodies.hpp"
#include "quarnel/docbuild/speech.hpp"
#include "quarnel/render/section.hpp"
#include "quarnel/structure/references.hpp"
#include "quarnel/testing/scratch.hpp"
#include "quarnel/util/format.hpp"

namespace {

using namespace quarnel;
namespace misc = quarnel::ffi::misc;
namespace fs = std::filesystem;

TEST(DocumentBody, OutlineTreeNestsByLevel) {
  std::vector<ffi::OutlineEntry> entries;
  // The entries get the indexes 0 to 4, and the tree speaks of them by index only.
  for (std::uint8_t level : {1, 2, 2, 1, 3}) entries.push_back({level, "h", "h", 1});
  const auto tree = misc::outline_tree(entries);
  // Each entry hangs under the nearest earlier one of a lower level: 1 and 2 go under 0, while 4
  // goes under 3 although its level skips from 1 to 3. The children table has one list for each
  // entry, empty for a leaf.
  EXPECT_EQ(tree.roots, (std::vector<std::uint32_t>{0, 3}));
  EXPECT_EQ(tree.children, (std::vector<std::vector<std::uint32_t>>{{1, 2}, {}, {}, {4}, {}}));
}

TEST(DocumentBody, RankHeadingsBestFirstTiesByPositionMisfitsLeftOut) {
  // Both "Install" titles match equally well, so their position decides and 0 comes before 2.
  // "Usage" does not fit and is absent rather than ranked last.
  EXPECT_EQ(misc::rank_headings({"Install", "Usage", "Install"}, "inst"),
            (std::vector<std::uint32_t>{0, 2}));
  // A word start beats a match inside a word; "xyz" does not occur in order anywhere.
  EXPECT_EQ(misc::rank_headings({"reinstall", "Install guide", "xyz"}, "install"),
            (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(misc::rank_headings({"a", "b"}, "zq"), (std::vector<std::uint32_t>{}));
  // No words: every title scores 0 and keeps its place.
  EXPECT_EQ(misc::rank_headings({"b", "a", ""}, "  "), (std::vector<std::uint32_t>{0, 1, 2}));
  // Words match independently and in any order; case is folded in full.
  EXPECT_EQ(misc::rank_headings({"Guide to SETUP", "Setup"}, "setup guide"),
            (std::vector<std::uint32_t>{0}));
  // The sharp s and a double S do not match each other here, so only index 1 is found.
  EXPECT_EQ(misc::rank_headings({"STRASSE", "Straße"}, "straße"), (std::vector<std::uint32_t>{1}));
}

// The stem is only a fallback, used when no heading has text.
TEST(DocumentBody, DocumentTitleIsTheFirstHeadingElseTheStem) {
  EXPECT_EQ(misc::document_title("no heading here\n", "notes.md"), "notes");
  // The first heading in the text wins whatever its level, so the later "# First" is passed over,
  // and the run of spaces inside it shrinks to one.
  EXPECT_EQ(misc::document_title("text\n\n## Second   level\n\n# First\n", "x.md"), "Second level");
  // Only the last extension goes, which leaves "archive.tar".
  EXPECT_EQ(misc::document_title("", "archive.tar.md"), "archive.tar");
  EXPECT_EQ(misc::document_title("", "README"), "README");
  // A heading without text counts as no heading, and a name that merely starts with a dot has no
  // extension to drop.
  EXPECT_EQ(misc::document_title("#\n", ".hidden"), ".hidden");
}

TEST(DocumentBody, SpokenTitle) {
  // The first row goes through most of the rules: outer spaces are trimmed, the extension goes
  // whatever its case, "_" and "-" become spaces, and "v2" is read as "version 2". A dot between
  // digits stays, as in "1.2", while the one in "a.b" becomes a space. A "v" with no digit right
  // after it is left as it is.
  struct Row {
    const char* in;
    const char* out;
  } const rows[] = {
      {"  release_notes-v2.MD ", "release notes version 2"},
      {"guide.markdown", "guide"},
      {".md", ".md"},
      {"file.name.txt", "file name"},
      {"v1.2", "version 1.2"},
      {"v", "v"},
      {"a.b", "a b"},
      {"3.5 stars", "3.5 stars"},
      {"Vx1", "Vx1"},
      {"two  spaces\there", "two spaces here"},
  };
  for (const auto& r : rows) EXPECT_EQ(misc::spoken_title(r.in), r.out) << r.in;
}

TEST(DocumentBody, SectionMarkdownIsTheCoreSection) {
  const std::string text = "# A\n\nx\n\n## B\n\ny\n\n# C\n";
  EXPECT_EQ(misc::section_markdown(text, "b", std::nullopt),
            render::section_with(text, "b", {})->markdown);
  // A section takes its deeper headings along and ends before the next heading of its own level,
  // so "a" includes "## B" but not "# C". The blank line before "# C" is not part of it.
  EXPECT_EQ(misc::section_markdown(text, "a", std::nullopt), "# A\n\nx\n\n## B\n\ny\n");
  EXPECT_EQ(misc::section_markdown(text, "missing", std::nullopt), std::nullopt);
}

TEST(DocumentBody, SpeechScriptNamesTheCoreKinds) {
  const std::string text =
      "# Head\n\npara\n\n- item\n\n> quote\n\n```\ncode\n```\n\n| a |\n|---|\n| 1 |\n";
  auto got = misc::speech_script(text, true, false, std::nullopt);
  ASSERT_TRUE(got);
  // Only read_code is changed from the defaults. The arguments false and nullopt passed above must
  // therefore give the same script as the untouched options.
  docbuild::Options options;
  options.read_code = true;
  const auto want = docbuild::speech_script(text, options);
  ASSERT_EQ(got->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    // The interface carries the kind as text, so it is compared with the name of the core's kind
    // and not with the enum value.
    EXPECT_EQ((*got)[i].kind, docbuild::name(want[i].kind));
    EXPECT_EQ((*got)[i].text, want[i].text);
    EXPECT_EQ((*got)[i].level, want[i].level);
    EXPECT_EQ((*got)[i].startLine, want[i].start_line);
    EXPECT_EQ((*got)[i].endLine, want[i].end_line);
  }
  EXPECT_EQ(got->front().kind, "heading");
  EXPECT_EQ(got->front().level, 1);
}

TEST(DocumentBody, ReadDocumentText) {
  quarnel::testing::Scratch dir;
  // The byte FF can't occur in UTF-8 and comes back as U+FFFD, the bytes EF BF BD, while the valid
  // two-byte letter before it is kept. The space after FF also ends the hex escape, which would
  // otherwise swallow the "e" of "end".
  const auto ok = dir.write("a.md", std::string("caf\xC3\xA9 \xFF end\n"));
  EXPECT_EQ(misc::read_document_text(ok.string()), "caf\xC3\xA9 \xEF\xBF\xBD end\n");

  const auto big = dir / "big.md";
  {
    std::FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Growing the file by truncation gives it a size of 25,000,000 bytes without writing that much
    // data, enough to pass the 20 MB limit.
    ASSERT_EQ(::ftruncate(fileno(f), 25 * 1000 * 1000), 0);
    std::fclose(f);
  }
  // All three failures have the same kind, so only the message tells a caller which one it was.
  struct Row {
    fs::path path;
    ffi::QuarnelStudioError::Case kind;
    std::string message;
  } const rows[] = {
      {big, ffi::QuarnelStudioError::Case::Io, "larger than 20 MB"},
      {dir.dir("folder.md"), ffi::QuarnelStudioError::Case::Io, "not a regular file"},
      {dir / "missing.md", ffi::QuarnelStudioError::Case::Io, "No such file or directory"},
  };
  for (const auto& r : rows) {
    const auto got = misc::read_document_text(r.path.string());
    ASSERT_FALSE(got) << r.path;
    EXPECT_EQ(got.error().kind, r.kind) << r.path;
    EXPECT_EQ(got.error().message, r.message) << r.path;
  }
}

// Run as an unprivileged user (root is never denied), through the test binary itself.
TEST(DocumentBody, ReadDocumentTextDeniedIsNoAccess) {
  // This test runs in two processes. With the variable set it is the child, which does the read as
  // the unprivileged user and returns before the setup below, so it never starts a child of its
  // own.
  if (const char* target = std::getenv("QNV_NOACCESS_TARGET")) {
    const auto got = misc::read_document_text(target);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ffi::QuarnelStudioError::Case::NoAccess);
    EXPECT_EQ(got.error().message, "Permission denied");
    return;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
  quarnel::testing::Scratch dir;
  // The folder is opened to everyone and the file to its owner only, so that the denial comes from
  // the file itself and not from the path leading to it.
  const auto secret = dir.write("secret.md", "x\n");
  ::chmod(dir.root().c_str(), 0755);
  ::chmod(secret.c_str(), 0600);
  // The link is resolved here because inside the command "self" would mean another program.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string cmd =
      "QNV_NOACCESS_TARGET='" + secret.string() +
      "' setpriv --reuid=nobody --regid=nogroup --clear-groups '" + self +
      "' --gtest_filter=DocumentBody.ReadDocumentTextDeniedIsNoAccess >/dev/null 2>&1";
  // The child's output is thrown away, so its exit status is the whole result: zero means that its
  // checks passed.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(DocumentBody, ResolveLocalTargetIsTheCoreResolution) {
  // The target is relative to the document's folder and has an escaped space in its anchor. Both
  // parts are compared with the core's answer, not with fixed text.
  const auto got = misc::resolve_local_target("/docs/guide/a.md", "../b.md#Setup%20Notes");
  const auto want =
      structure::references::resolve_target("/docs/guide/a.md", "../b.md#Setup%20Notes");
  // Both results are checked before they are dereferenced below.
  ASSERT_TRUE(got && want);
  EXPECT_EQ(got->path, want->path.string());
  EXPECT_EQ(got->anchor, want->anchor);
  EXPECT_EQ(misc::resolve_local_target("/docs/a.md", "https://example.com/x.md"), std::nullopt);
}

TEST(DocumentBody, ResolveCodeRefNamesExistingFilesInsideTheRepository) {
  quarnel::testing::Scratch dir;
  const auto repo = dir.dir("repo");
  // A real repository is created because its root is the boundary for the references below.
  ASSERT_EQ(std::system(("git init -q '" + repo.string() + "'").c_str()), 0);
  const auto doc = dir.write("repo/docs/guide.md", "x\n");
  dir.write("repo/src/main.cpp", "int main() {}\n");
  dir.write("repo/docs/local.txt", "x\n");
  dir.write("outside.txt", "x\n");
  // The link lies inside the repository but its target does not, so looking at the path text alone
  // would wrongly accept it.
  fs::create_symlink(dir / "outside.txt", repo / "escape.txt");

  // A reference can be found from the repository root, as "src/main.cpp" is, or from the
  // document's own folder, as "local.txt" is. The empty string is the answer for whatever is
  // missing, outside, absolute or a folder.
  struct Row {
    const char* ref;
    std::string want;
  } const rows[] = {
      {"src/main.cpp", (repo / "src/main.cpp").string()},
      {"././src/main.cpp", (repo / "src/main.cpp").string()},
      {"local.txt", (repo / "docs/local.txt").string()},
      {"src/missing.cpp", ""},
      {"../outside.txt", ""},
      {"/etc/passwd", ""},
      {"escape.txt", ""},
      {"src", ""},
  };
  for (const auto& r : rows)
    EXPECT_EQ(misc::resolve_code_ref(doc.string(), r.ref), r.want) << r.ref;
}

TEST(DocumentBody, FileNameQuestions) {
  // The extension is compared without regard to case, and the bare name "adoc" has no dot, so it
  // has no extension at all.
  struct Row {
    const char* path;
    bool asciidoc;
  } const rows[] = {
      {"a.ADOC", true}, {"b.asciidoc", true}, {"c.md", false}, {"README", false}, {"adoc", false}};
  for (const auto& r : rows) EXPECT_EQ(misc::is_asciidoc(r.path), r.asciidoc) << r.path;

  // The loop only shows that each listed extension is accepted by the core. The count below it
  // catches an entry that was added or dropped.
  for (const auto& ext : misc::document_extensions())
    EXPECT_TRUE(util::format::is_document_extension(ext)) << ext;
  EXPECT_EQ(misc::document_extensions().size(), 7u);
  EXPECT_EQ(misc::data_extensions(), (std::vector<std::string>{"csv", "tsv", "json"}));
  EXPECT_EQ(misc::image_extensions().size(), 13u);
  EXPECT_EQ(misc::image_extensions().front(), "png");
  EXPECT_EQ(misc::safe_file_name("a/b: c"), util::format::safe_file_name("a/b: c"));
}

}  // namespace
