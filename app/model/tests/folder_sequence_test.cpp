/*
 * Covers stepping from one document to the next in two layers. DocumentSequence is first tested on
 * a tree in memory: which pages it keeps, where a step lands and what the user is told. Then
 * decide_step is tested through StepRig, which supplies the granted folders, a fake core and
 * queues in place of threads. There a request either ends early or goes through
 * DocumentSequence::neighbour to the core, and its reply becomes a StepDecision.
 */
#include <gtest/gtest.h>

#include "quarnel/app/folder_sequence.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/stub_core.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;

namespace {

core_api::TreeItem item(core_api::TreeItemKind kind, std::optional<std::string> path,
                        bool missing = false) {
  core_api::TreeItem i;
  i.kind = kind;
  i.path = std::move(path);
  i.missing = missing;
  return i;
}

// Pages /d/a.md, /d/b.md, /d/c.md, /d/e.md with a section, a link, a missing page and a
// page without a path among them.
core_api::WorkspaceTree four_pages() {
  core_api::WorkspaceTree t;
  t.root = "/d";
  t.items = {item(core_api::TreeItemKind::page, "/d/a.md"),
             item(core_api::TreeItemKind::section, std::nullopt),
             item(core_api::TreeItemKind::link, std::nullopt),
             item(core_api::TreeItemKind::page, "/d/b.md"),
             item(core_api::TreeItemKind::page, "/d/x.md", true),
             item(core_api::TreeItemKind::page, std::nullopt),
             item(core_api::TreeItemKind::page, "/d/c.md"),
             item(core_api::TreeItemKind::page, "/d/e.md")};
  return t;
}

using K = StepResult::Kind;

TEST(DocumentSequence, SkipsSectionsLinksMissingAndPathlessPages) {
  DocumentSequence seq(four_pages());
  EXPECT_EQ(seq.pages(), (std::vector<std::string>{"/d/a.md", "/d/b.md", "/d/c.md", "/d/e.md"}));
  // Positions count from one and among the kept pages: a.md is 1 of 4, although the tree has eight
  // items.
  EXPECT_EQ(seq.position_of(files::Url::file("/d/a.md")), (DocumentSequence::Position{1, 4}));
  EXPECT_FALSE(seq.position_of(files::Url::file("/d/x.md")));
  EXPECT_TRUE(DocumentSequence(std::nullopt).pages().empty());
  // With no page left to step to, the answer is unavailable and not last or first, which are for a
  // document that has a position.
  core_api::WorkspaceTree only_missing;
  only_missing.items = {item(core_api::TreeItemKind::page, "/d/x.md", true)};
  EXPECT_EQ(DocumentSequence(only_missing).step(files::Url::file("/d/x.md"), 1).result(),
            StepResult::of(K::unavailable));
}

TEST(DocumentSequence, StepTable) {
  DocumentSequence seq(four_pages());
  struct Case {
    std::optional<std::string> from;
    std::int64_t by;
    // When set, the step must land on this page and result is not looked at.
    std::optional<std::string> to;  // a page, else the result below
    K result = K::moved;
  };
  // A step too long is held at the nearer end if that still moves: from e.md, index 3, going by -4
  // stops at a.md. A step from the end page itself reports last or first, and zero counts as
  // forwards, giving last at e.md. From b.md, index 1 plus INT64_MAX does not fit in 64 bits, so
  // the limit has to be applied without that sum overflowing.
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
    std::optional<files::Url> from;
    if (c.from) from = files::Url::file(*c.from);
    auto t = seq.step(from, c.by);
    if (c.to) {
      EXPECT_EQ(t.kind, DocumentSequence::Target::Kind::page)
          << c.from.value_or("-") << " " << c.by;
      EXPECT_EQ(t.url, files::Url::file(*c.to));
    } else {
      EXPECT_EQ(t.result(), StepResult::of(c.result)) << c.from.value_or("-") << " " << c.by;
    }
  }
}

TEST(DocumentSequence, CommandsAndMessages) {
  // The command gives the direction and the number just the distance. For prev-document a count of
  // 0 or -3 acts as one, so the result is -1 and never turns forwards. Other commands give no
  // value, whatever the count.
  EXPECT_EQ(document_step("next-document", 4), 4);
  EXPECT_EQ(document_step("prev-document", 0), -1);
  EXPECT_EQ(document_step("prev-document", 1), -1);
  EXPECT_EQ(document_step("prev-document", -3), -1);
  EXPECT_FALSE(document_step("close", 2));
  EXPECT_EQ(StepResult::of(K::last).message(), "Last document");
  EXPECT_EQ(StepResult::of(K::first).message(), "First document");
  EXPECT_EQ(StepResult::of(K::unavailable).message(), "Not available for this document");
  EXPECT_EQ(StepResult::failed("boom").message(), "Can't list this folder: boom");
  // These two kinds carry no text, so a caller must handle an empty message.
  EXPECT_FALSE(StepResult::of(K::moved).message());
  EXPECT_FALSE(StepResult::of(K::needs_access).message());
}

// The jobs list stands in for background threads and main for the main loop. Tests change request
// between calls, and what they set stays for the next decide.
struct StepRig {
  runtime::ManualExecutor main;
  core_api::FakeCore core;
  std::vector<runtime::Job> jobs;
  std::function<void(runtime::Priority, runtime::Job)> off_main =
      [this](runtime::Priority, runtime::Job job) { jobs.push_back(std::move(job)); };
  StepRequest request;
  std::optional<StepDecision> decision;

  StepRig() {
    request.document = files::Url::file("/granted/docs/a.md");
    // Access is decided by path prefix: anything below /granted/ is covered by that folder, the
    // rest by none.
    request.covering_folder = [](const files::Url& folder) -> std::optional<files::Url> {
      if (folder.path().starts_with("/granted/")) return files::Url::directory("/granted");
      return std::nullopt;
    };
    request.app_support = files::Url::directory("/support");
    request.current_section = [] { return std::optional<std::string>("intro"); };
    // Goes through the real neighbour function with the fake core beneath it, so the translation
    // of core replies is tested too. The lambda captures this, so a rig must stay where it was
    // built.
    request.neighbour = [this](const files::Url& doc, std::int64_t by,
                               std::function<void(DocumentSequence::Target)> done) {
      DocumentSequence::neighbour(core, off_main, main, doc, by, std::move(done));
    };
  }
  // Clears the old decision so that it can't pass for a new one, then runs the background jobs
  // before the main loop, where their replies arrive. The jobs are swapped out first, so a job
  // that queues another does not disturb the loop. If no decision was made, value throws.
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
  // The reply is chosen by the end of the file name, so each case below picks its outcome by
  // naming its document.
  rig.core.on_neighbour_document =
      [](const std::string& doc, std::int32_t) -> core_api::CoreResult<core_api::DocumentStep> {
    if (doc.ends_with("fail.md"))
      return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::io, "denied"});
    if (doc.ends_with("end.md"))
      return core_api::DocumentStep{core_api::DocumentStep::Kind::end, ""};
    if (doc.ends_with("odd.md"))
      return core_api::DocumentStep{core_api::DocumentStep::Kind::not_listed, ""};
    return core_api::DocumentStep{core_api::DocumentStep::Kind::page, "/granted/docs/b.md"};
  };
  auto moved = rig.decide();
  EXPECT_EQ(moved.kind, StepDecision::Kind::move);
  EXPECT_EQ(moved.url, files::Url::file("/granted/docs/b.md"));
  // The decision also carries the place being left, with the section being read, so that the
  // caller can return there.
  EXPECT_EQ(moved.back,
            (files::DocumentPlace{files::Url::file("/granted/docs/a.md"), "intro", true}));

  rig.request.document = files::Url::file("/granted/docs/fail.md");
  EXPECT_EQ(rig.decide().result, StepResult::failed("denied"));
  rig.request.document = files::Url::file("/granted/docs/end.md");
  // The core says just "end", without saying which one; the sign of the count turns it into first.
  // The count stays -2 for the cases that follow.
  rig.request.count = -2;
  EXPECT_EQ(rig.decide().result, StepResult::of(K::first));
  rig.request.document = files::Url::file("/granted/docs/odd.md");
  EXPECT_EQ(rig.decide().result, StepResult::of(K::unavailable));

  // Taken before the cases that must be settled without the core, and compared after them.
  const auto asked = rig.core.count("neighbourDocument");
  rig.request.document = files::Url::file("/elsewhere/a.md");
  auto access = rig.decide();
  EXPECT_EQ(access.kind, StepDecision::Kind::needs_access);
  EXPECT_EQ(access.url, files::Url::file("/elsewhere/a.md"));
  // A file under the app's own support folder is also not covered, but here the answer is
  // unavailable and no access is asked for.
  rig.request.document = files::Url::file("/support/mirrors/a.md");
  EXPECT_EQ(rig.decide().result, StepResult::of(K::unavailable));
  rig.request.document.reset();
  EXPECT_EQ(rig.decide().result, StepResult::of(K::unavailable));
  EXPECT_EQ(rig.core.count("neighbourDocument"), asked);  // none of these asks the core

  // The document itself is still unset from above. The path names the file, is_in_mirror accepts
  // it and a covering folder is now found, so the same mirror file that was refused before can be
  // stepped from.
  rig.request.document_path = "/support/mirrors/a.md";
  rig.request.is_in_mirror = [](const files::Url&) { return true; };
  rig.request.covering_folder = [](const files::Url&) {
    return std::optional<files::Url>(files::Url::directory("/support/mirrors"));
  };
  EXPECT_EQ(rig.decide().kind, StepDecision::Kind::move);
}

}  // namespace
