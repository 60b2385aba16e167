/*
 * Checks the fixed answers of StubCore, and the scripted answers and call log of FakeCore. The
 * StubCore tests call it directly; the FakeCore test sends renders through a background pool and
 * collects the results through an executor that the test thread drives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/stub_core.hpp"

using namespace quarnel::app;
using namespace quarnel::app::core_api;
using namespace std::chrono_literals;

TEST(StubCore, NeutralAnswers) {
  StubCore core;
  struct Case {
    const char* document;
    const char* sidecar;
  };
  // The last extension gives way to .review.md, so archive.tar.md keeps its .tar; a name with no
  // extension, or with just a leading dot, gets the suffix added.
  const Case cases[] = {
      {"/docs/guide.md", "/docs/guide.review.md"},
      {"/docs/archive.tar.md", "/docs/archive.tar.review.md"},
      {"/docs/.hidden", "/docs/.hidden.review.md"},
      {"/docs/README", "/docs/README.review.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(core.review_file_path(c.document), c.sidecar);
  EXPECT_EQ(core.document_extensions().front(), "md");
  EXPECT_EQ(core.document_extensions().size(), 7u);
  EXPECT_EQ(core.image_extensions().size(), 13u);
  EXPECT_EQ(core.render("# a", std::nullopt).error().kind, CoreErrorKind::internal);
  EXPECT_TRUE(core.diff_blocks({}, {{"h", 1, 1}})->empty());
  auto missing = core.read_document_text("/nonexistent/qnv/doc.md");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, CoreErrorKind::io);
}

TEST(StubCore, HeadingRankingKeepsTitlesHoldingTheQueryInOrder) {
  StubCore core;
  const std::vector<std::string> titles{"Install", "Setup", "Settings", "Usage"};
  struct Case {
    const char* query;
    std::vector<std::uint32_t> want;
  };
  // The letters of the query must appear in order, in either case, but need not be adjacent: "stn"
  // finds Settings, while Install has no n after its t. An empty query keeps all titles.
  const Case cases[] = {
      {"set", {1, 2}}, {"SET", {1, 2}}, {"stn", {2}}, {"zz", {}}, {"", {0, 1, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(core.rank_headings(titles, c.query), c.want) << c.query;
  EXPECT_TRUE(core.rank_headings({}, "a").empty());
}

TEST(FakeCore, ScriptedAnswersAndACallLogFromAnyThread) {
  FakeCore core;
  core.on_render = [](const std::string& md,
                      const std::optional<std::string>&) -> CoreResult<RenderResult> {
    if (md.empty()) return std::unexpected(CoreError{CoreErrorKind::format, "empty"});
    RenderResult r;
    r.html = "<p>" + md + "</p>";
    return r;
  };
  runtime::BackgroundPool pool(2);
  runtime::ManualExecutor main;
  std::vector<std::string> html;
  for (const char* md : {"one", "", "two"})
    runtime::run_in_background(
        pool, runtime::Priority::user_initiated, main,
        [&core, md] { return core.render(md, "/d.md"); },
        [&](CoreResult<RenderResult> r) { html.push_back(r ? r->html : r.error().message); });
  ASSERT_TRUE(main.run_until([&] { return html.size() == 3; }, 5s));
  // The renders may finish in any order, so the results are sorted first; "<" sorts before "e",
  // which puts the error text last.
  std::sort(html.begin(), html.end());
  EXPECT_EQ(html, (std::vector<std::string>{"<p>one</p>", "<p>two</p>", "empty"}));
  // The render that failed on empty text is counted too.
  EXPECT_EQ(core.count("render"), 3u);
  (void)core.review_file_path("/d.md");
  EXPECT_EQ(core.calls().back(), "reviewFilePath");
}
