// The engine's parser over the main source of every example document: CommonMark and GFM
// examples, the AsciiDoc fixtures and the fuzz corpus.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine.hpp"
#include "quarnel/docbuild/build.hpp"
#include "quarnel/pdfsource/main_source.hpp"
#include "quarnel/testing/scratch.hpp"
#include "quarnel/testing/suites.hpp"

namespace quarnel::pdfsource {
namespace {

// Turns Markdown and AsciiDoc documents into main sources and checks that the engine's own parser
// reads them without an error. Each text goes through `Job::checked`, `docbuild::from_source` and
// `morvane_from`; the resulting strings gather in a vector, which `parse_errors` feeds to the
// engine one file at a time. The two tests that do so skip when the engine's program is absent,
// while the size test only bounds the output's length and needs no engine. The exports meant for
// the engine share this timestamp, 01:00 UTC on the day named.
constexpr std::int64_t kMarch9th2025 = 1741478400 + 3600;

// One job supplies both the dialect for reading and the settings for writing, so the two halves
// work from the same options. The format stays at its default here, which is why AsciiDoc input
// needs its own path.
MainSource source_of(std::string_view markdown) {
  exports::ExportOptions options;
  options.timestamp = kMarch9th2025;
  const auto job = exports::Job::checked(options);
  const auto tree = docbuild::from_source(markdown, options.format, std::nullopt, job->dialect);
  return morvane_from(*job, tree, markdown, false);
}

// The engine's parser over main sources: those whose tree has "error:" lines.
std::vector<std::string> parse_errors(const quarnel::testing::Scratch& scratch,
                                      const std::vector<std::string>& mains) {
  std::vector<std::string> failures;
  for (std::size_t i = 0; i < mains.size(); ++i) {
    const auto file = scratch.write("m" + std::to_string(i) + ".mrv", mains[i]);
    // Standard error is folded into the captured text, so diagnostics printed there are searched
    // too.
    const std::string tree =
        engine::run(engine::engine_program().string() + " parse " + file.string() + " 2>&1");
    // Empty output counts as a failure, since `run` also returns an empty string when the command
    // cannot be started. A failing source is reported from its document marker on, without what
    // precedes it; the marker must be present, or `substr` throws.
    if (tree.find("error:") != std::string::npos || tree.empty())
      failures.push_back(mains[i].substr(mains[i].find("// ---- Document ----")));
    std::filesystem::remove(file);
  }
  return failures;
}

TEST(MainSource, TheEngineParsesEveryExample) {
  if (!std::filesystem::exists(engine::engine_program()))
    GTEST_SKIP() << "the engine's developer command is not built";
  quarnel::testing::Scratch scratch;
  std::vector<std::string> mains;
  for (const auto& text : quarnel::testing::suite_texts()) mains.push_back(source_of(text).main);
  const std::filesystem::path adoc =
      std::filesystem::path(QUARNEL_SOURCE_DIR) / "core" / "asciidoc" / "tests";
  // With an error code, a folder that cannot be opened yields an end iterator instead of an
  // exception, so it adds no sources. The count asserted below keeps that from passing unnoticed.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(adoc, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".adoc") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    exports::ExportOptions options;
    options.timestamp = kMarch9th2025;
    // The format must be set before `Job::checked`, because the dialect used for reading comes
    // from the job.
    options.format = util::format::Format::AsciiDoc;
    const auto job = exports::Job::checked(options);
    const auto tree = docbuild::from_source(s.str(), options.format, std::nullopt, job->dialect);
    mains.push_back(morvane_from(*job, tree, s.str(), false).main);
  }
  const std::filesystem::path corpus =
      std::filesystem::path(QUARNEL_SOURCE_DIR) / "core" / "pdfsource" / "fuzz" / "corpus";
  for (const auto& entry : std::filesystem::directory_iterator(corpus, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    mains.push_back(source_of(s.str()).main);
  }
  // Guards against an empty success: with too few inputs found, `parse_errors` would have little
  // or nothing to reject.
  ASSERT_GT(mains.size(), 1000u);
  const auto failures = parse_errors(scratch, mains);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed; the first:\n"
                                << (failures.empty() ? "" : failures.front());
}

}  // namespace
}  // namespace quarnel::pdfsource

namespace quarnel::pdfsource {
namespace {

TEST(MainSource, TheEngineParsesNotesAndDeepNesting) {
  if (!std::filesystem::exists(engine::engine_program()))
    GTEST_SKIP() << "the engine's developer command is not built";
  const std::string markdown =
      "# Plan\n\n## Goals\n\nThe plan has clear goals and `code` here.\n\n```sh\nmake\n```\n\n"
      "## Risks\n\nRisks[^r].\n\n[^r]: Note.\n";
  const auto tree =
      docbuild::from_source(markdown, util::format::Format::Markdown, std::nullopt, {});
  exports::ExportOptions options;
  options.timestamp = kMarch9th2025;
  notes::Selection selection;
  review::Review r;
  const auto add = [&](std::string quote, std::uint64_t line, review::AnnotationKind kind,
                       review::Action action) {
    review::Annotation a;
    a.id = "n" + std::to_string(r.notes.size());
    a.quote = std::move(quote);
    a.start_line = line;
    a.kind = kind;
    a.action = action;
    // Quotes, brackets, a hash and a line break all mean something in the engine's syntax, so a
    // note written without escaping could break the parse.
    a.note = "A \"note\" with [brackets] and #hash\nsecond line";
    a.thread.push_back({});
    r.notes.push_back(a);
  };
  add("clear goals", 5, review::AnnotationKind::Text, review::Action::Fix);
  // Overlaps the previous quote on "goals" and runs on into the code span, so highlights have to
  // cope with shared words and a change of inline.
  add("goals and code", 5, review::AnnotationKind::Text, review::Action::Question);
  add("make", 8, review::AnnotationKind::Block, review::Action::Verify);
  add("Goals", 3, review::AnnotationKind::Text, review::Action::Note);
  add("Risks", 12, review::AnnotationKind::Text, review::Action::Keep);
  add("nowhere at all", 40, review::AnnotationKind::Text, review::Action::Expand);
  selection.reviews.emplace_back(std::move(r), notes::NoteOrigin::Repository);
  options.notes = std::move(selection);
  const auto job = exports::Job::checked(options);
  std::vector<std::string> mains = {
      morvane_from(*job, tree, markdown, false).main,
      source_of(std::string(10000, '>') + " deep\n").main,
  };
  // Shows that highlights were really written; otherwise the parse below could succeed on a source
  // without them.
  EXPECT_NE(mains[0].find("#qnv-review-hl["), std::string::npos);
  quarnel::testing::Scratch scratch;
  const auto failures = parse_errors(scratch, mains);
  EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures.front());
}

TEST(MainSource, ATwentyMegabyteDocument) {
  const std::string paragraph =
      "Some *text* with a.b and `code` and [a link](https://x.org), 2023. A year.\n\n";
  // The paragraph is 76 bytes, so the loop stops after 263,157 copies at 19,999,939 bytes, the
  // last size below the limit.
  std::string markdown = "# Big\n\n";
  while (markdown.size() + paragraph.size() < 20 * 1000 * 1000) markdown += paragraph;
  exports::ExportOptions options;
  const auto job = exports::Job::checked(options);
  const MainSource out = exports::on_export_stack([&] {
    const auto tree = docbuild::from_source(markdown, options.format, std::nullopt, job->dialect);
    return morvane_from(*job, tree, markdown, false);
  });
  // Together the two bounds keep the output longer than the input but less than twice its length.
  EXPECT_LT(out.main.size(), 2 * markdown.size());
  EXPECT_GT(out.main.size(), markdown.size());
}

}  // namespace
}  // namespace quarnel::pdfsource
