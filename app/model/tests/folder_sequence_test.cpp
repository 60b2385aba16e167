#include <gtest/gtest.h>

#include "quarnel/app/folder_sequence.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/stub_core.hpp"

using namespace quarnel::app;

namespace {

TreeItem item(TreeItemKind kind, std::optional<std::string> path, bool missing = false) {
  TreeItem i;
  i.kind = kind;
  i.path = std::move(path);
  i.missing = missing;
  return i;
}

// Pages /d/a.md, /d/b.md, /d/c.md, /d/e.md with a section, a link, a missing page and a
// page without a path among them.
WorkspaceTree four_pages() {
  WorkspaceTree t;
  t.root = "/d";
  t.items = {item(TreeItemKind::page, "/d/a.md"),       item(TreeItemKind::section, std::nullopt),
             item(TreeItemKind::link, std::nullopt),    item(TreeItemKind::page, "/d/b.md"),
             item(TreeItemKind::page, "/d/x.md", true), item(TreeItemKind::page, std::nullopt),
             item(TreeItemKind::page, "/d/c.md"),       item(TreeItemKind::page, "/d/e.md")};
  return t;
}

using K = StepResult::Kind;

TEST(DocumentSequence, SkipsSectionsLinksMissingAndPathlessPages) {
  DocumentSequence seq(four_pages());
  EXPECT_EQ(seq.pages(), (std::vector<std::string>{"/d/a.md", "/d/b.md", "/d/c.md", "/d/e.md"}));
  EXPECT_EQ(seq.position_of(Url::file("/d/a.md")), (DocumentSequence::Position{1, 4}));
  EXPECT_FALSE(seq.position_of(Url::file("/d/x.md")));
  EXPECT_TRUE(DocumentSequence(std::nullopt).pages().empty());
  WorkspaceTree only_missing;
  only_missing.items = {item(TreeItemKind::page, "/d/x.md", true)};
  EXPECT_EQ(DocumentSequence(only_missing).step(Url::file("/d/x.md"), 1).result(),
            StepResult::of(K::unavailable));
}

TEST(DocumentSequence, StepTable) {
  DocumentSequence seq(four_pages());
  struct Case {
    std::optional<std::string> from;
    std::int64_t by;
    std::optional<std::string> to;  // a page, else the result below
    K result = K::moved;
  };
  const std::vector<Case> cases = {
      {"/d/a.md", 1, "/d/b.md"},
      {"/d/c.md", 3, "/d/e.md"},  // held at the last page
      {"/d/e.md", 1, std::nullopt, K::last},
      {"/d/e.md", 0, std::nullopt, K::last},
      {"/d/a.md", -1, std::nullopt, K::first},
      {"/d/e.md", -4, "/d/a.md"},
      {"/d/b.md", INT64_MAX, "/d/e.md"},
      {"/d/b.md", INT64_MIN, "/d/a.md"},
      {"/d/zzz.md", 1, std::nullopt, K::unavailable},
      {std::nullopt, 1, std::nullopt, K::unavailable},
  };
  for (const auto& c : cases) {
    std::optional<Url> from;
    if (c.from) from = Url::file(*c.from);
    auto t = seq.step(from, c.by);
    if (c.to) {
      EXPECT_EQ(t.kind, DocumentSequence::Target::Kind::page)
          << c.from.value_or("-") << " " << c.by;
      EXPECT_EQ(t.url, Url::file(*c.to));
    } else {
      EXPECT_EQ(t.result(), StepResult::of(c.result)) << c.from.value_or("-") << " " << c.by;
    }
  }
}

TEST(DocumentSequence, CommandsAndMessages) {
  EXPECT_EQ(document_step("next-document", 4), 4);
  EXPECT_EQ(document_step("prev-document", 0), -1);
  EXPECT_EQ(document_step("prev-document", 1), -1);
  EXPECT_EQ(document_step("prev-document", -3), -1);
  EXPECT_FALSE(document_step("close", 2));
  EXPECT_EQ(StepResult::of(K::last).message(), "Last document");
  EXPECT_EQ(StepResult::of(K::first).message(), "First document");
  EXPECT_EQ(StepResult::of(K::unavailable).message(), "Not available for this document");
  EXPECT_EQ(StepResult::failed("boom").message(), "Can't list this folder: boom");
  EXPECT_FALSE(StepResult::of(K::moved).message());
  EXPECT_FALSE(StepResult::of(K::needs_access).message());
}

struct StepRig {
  ManualExecutor main;
  FakeCore core;
  std::vector<Job> jobs;
  std::function<void(Priority, Job)> off_main = [this](Priority, Job job) {
    jobs.push_back(std::move(job));
  };
  StepRequest request;
  std::optional<StepDecision> decision;

  StepRig() {
    request.document = Url::file("/granted/docs/a.md");
    request.covering_folder = [](const Url& folder) -> std::optional<Url> {
      if (folder.path().starts_with("/granted/")) return Url::directory("/granted");
      return std::nullopt;
    };
    request.app_support = Url::directory("/support");
    request.current_section = [] { return std::optional<std::string>("intro"); };
    request.neighbour = [this](const Url& doc, std::int64_t by,
                               std::function<void(DocumentSequence::Target)> done) {
      DocumentSequence::neighbour(core, off_main, main, doc, by, std::move(done));
    };
  }
  StepDecision decide() {
    decision.reset();
    decide_step(request, [this](StepDecision d) { decision = std::move(d); });
    for (auto& job : std::exchange(jobs, {})) job();
    main.run_until_idle();
    return decision.value();
  }
};

TEST(DocumentStepper, DecisionTable) {
  StepRig rig;
  rig.core.on_neighbour_document = [](const std::string& doc,
                                      std::int32_t) -> CoreResult<DocumentStep> {
    if (doc.ends_with("fail.md")) return std::unexpected(CoreError{CoreErrorKind::io, "denied"});
    if (doc.ends_with("end.md")) return DocumentStep{DocumentStep::Kind::end, ""};
    if (doc.ends_with("odd.md")) return DocumentStep{DocumentStep::Kind::not_listed, ""};
    return DocumentStep{DocumentStep::Kind::page, "/granted/docs/b.md"};
  };
  auto moved = rig.decide();
  EXPECT_EQ(moved.kind, StepDecision::Kind::move);
  EXPECT_EQ(moved.url, Url::file("/granted/docs/b.md"));
  EXPECT_EQ(moved.back, (DocumentPlace{Url::file("/granted/docs/a.md"), "intro", true}));

  rig.request.document = Url::file("/granted/docs/fail.md");
  EXPECT_EQ(rig.decide().result, StepResult::failed("denied"));
  rig.request.document = Url::file("/granted/docs/end.md");
  rig.request.count = -2;
  EXPECT_EQ(rig.decide().result, StepResult::of(K::first));
  rig.request.document = Url::file("/granted/docs/odd.md");
  EXPECT_EQ(rig.decide().result, StepResult::of(K::unavailable));

  const auto asked = rig.core.count("neighbourDocument");
  rig.request.document = Url::file("/elsewhere/a.md");
  auto access = rig.decide();
  EXPECT_EQ(access.kind, StepDecision::Kind::needs_access);
  EXPECT_EQ(access.url, Url::file("/elsewhere/a.md"));
  rig.request.document = Url::file("/support/mirrors/a.md");
  EXPECT_EQ(rig.decide().result, StepResult::of(K::unavailable));
  rig.request.document.reset();
  EXPECT_EQ(rig.decide().result, StepResult::of(K::unavailable));
  EXPECT_EQ(rig.core.count("neighbourDocument"), asked);  // none of these asks the core

  rig.request.document_path = "/support/mirrors/a.md";
  rig.request.is_in_mirror = [](const Url&) { return true; };
  rig.request.covering_folder = [](const Url&) {
    return std::optional<Url>(Url::directory("/support/mirrors"));
  };
  EXPECT_EQ(rig.decide().kind, StepDecision::Kind::move);
}

}  // namespace
