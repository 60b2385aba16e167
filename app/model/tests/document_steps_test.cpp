/*
 * Tests stepping from one document to its neighbours in a folder, with a registry, a fake core and
 * a clock moved by hand. A step first needs access to the folder, then asks the core for the
 * target, and finally opens that document or brings its window forward. Opening leaves a pending
 * entry, which the new window takes to learn the way back and which window it replaces. Without
 * access the step is parked for its preview and runs again after a grant. Core answers wait in a
 * queue, so a test can close a window between the question and the answer.
 */
#include <gtest/gtest.h>

#include <deque>

#include "quarnel/app/document_registry.hpp"
#include "quarnel/app/document_steps.hpp"
#include "recording_preview.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;

namespace {

using K = StepResult::Kind;
using Rec = quarnel::app::model::testing::RecordingPreview;
using Target = DocumentSequence::Target;

// A folder /docs of a.md, b.md, c.md; /docs is granted unless `granted` says otherwise. The core's
// answers wait in `queries` until the test hands them back, as the pool would.
struct Steps {
  DocumentRegistry registry;
  bool granted = true;
  std::vector<std::string> pages{"/docs/a.md", "/docs/b.md", "/docs/c.md"};
  std::deque<std::function<void()>> queries;
  std::vector<std::string> opened;
  std::vector<DocumentPreview*> brought;
  DocumentSteps::Clock::time_point clock{};
  // The services refer to the registry and capture this, so a Steps must stay where it was built:
  // a copy or a move would leave them pointing at the old one.
  DocumentSteps steps{DocumentSteps::Services{
      registry,
      [this](const files::Url& folder, const files::Url&) -> std::optional<files::Url> {
        // Folders outside these two prefixes are refused even when granted is true, which gives
        // the table below its needs_access row.
        if (granted &&
            (folder.path().starts_with("/docs") || folder.path().starts_with("/support/mirror")))
          return folder;
        return std::nullopt;
      },
      [this](const files::Url& doc, std::int64_t by, std::function<void(Target)> done) {
        queries.push_back([this, doc, by, done] {
          // The core steps among the documents of the start document's own folder.
          std::vector<std::string> folder;
          const std::string dir = doc.deleting_last_component().path();
          for (const auto& p : pages)
            if (files::Url::file(p).deleting_last_component().path() == dir) folder.push_back(p);
          auto it = std::find(folder.begin(), folder.end(), doc.path());
          Target t;
          if (it == folder.end()) {
            t.kind = Target::Kind::not_listed;
          } else {
            const auto i = it - folder.begin();
            const auto last = static_cast<std::int64_t>(folder.size()) - 1;
            // Holds the target inside the folder. From a.md, index 0, a step of 5 is held at index
            // 2, c.md. From c.md a step of 1 stays at 2, which the next line reports as the end.
            const auto to = std::clamp<std::int64_t>(i + by, 0, last);
            if (to == i) {
              t.kind = Target::Kind::end;
              t.end = StepResult::of(by < 0 ? K::first : K::last);
            } else {
              t.kind = Target::Kind::page;
              t.url = files::Url::file(folder[static_cast<std::size_t>(to)]);
            }
          }
          done(t);
        });
      },
      [this](const files::Url& doc) { opened.push_back(doc.path()); },
      [this](DocumentPreview& shown) { brought.push_back(&shown); },
      files::Url::directory("/support"),
      [](const files::Url& doc) { return doc.path().starts_with("/support/mirror/"); },
      [this] { return clock; }}};

  std::vector<StepResult> results;
  void answer_all() {
    // Each query is taken off the queue before it runs, so an answer may add another query, and
    // the loop goes on until none is left.
    while (!queries.empty()) {
      auto q = std::move(queries.front());
      queries.pop_front();
      q();
    }
  }
  // Describes the window a step starts from. The window number is what the pending entry later
  // names as the one to replace, so tests that check it pass their own.
  DocumentSteps::From from(const std::shared_ptr<DocumentPreview>& c, std::string path,
                           std::uintptr_t window = 7) {
    DocumentSteps::From f;
    f.controller = c;
    f.document_path = std::move(path);
    f.current_section = [] { return std::optional<std::string>("intro"); };
    f.window = window;
    return f;
  }
  void step(const std::shared_ptr<DocumentPreview>& c, std::string path, std::int64_t by) {
    steps.step(from(c, std::move(path)), by, std::nullopt,
               [this](StepResult r) { results.push_back(r); });
  }
};

TEST(DocumentSteps, OutcomesTable) {
  struct Case {
    std::string from;
    std::int64_t by;
    std::optional<std::string> opens;
    K result;
  };
  const std::vector<Case> cases = {
      {"/docs/a.md", 1, "/docs/b.md", K::moved},
      {"/docs/a.md", 5, "/docs/c.md", K::moved},  // held at the last document
      {"/docs/c.md", 1, std::nullopt, K::last},
      {"/docs/a.md", -1, std::nullopt, K::first},
      {"/docs/zz.md", 1, std::nullopt, K::unavailable},
      {"/support/clip.md", 1, std::nullopt, K::unavailable},
      {"/support/mirror/m.md", -1, "/support/mirror/l.md", K::moved},  // a mirror steps
      {"/elsewhere/x.md", 1, std::nullopt, K::needs_access},
  };
  // A fresh Steps for each row keeps one row's opened documents and results out of the next.
  for (const auto& c : cases) {
    Steps s;
    // The mirror's pages share the list with those of /docs, but the fake core steps within one
    // folder, so a.md plus 5 still ends at c.md.
    s.pages.insert(s.pages.end(), {"/support/mirror/l.md", "/support/mirror/m.md"});
    auto preview = std::make_shared<Rec>();
    s.step(preview, c.from, c.by);
    s.answer_all();
    ASSERT_EQ(s.results.size(), 1u) << c.from;
    EXPECT_EQ(s.results[0].kind, c.result) << c.from << " " << c.by;
    EXPECT_EQ(s.opened, c.opens ? std::vector<std::string>{*c.opens} : std::vector<std::string>{})
        << c.from << " " << c.by;
  }
}

TEST(DocumentSteps, AMoveLeavesTheWayBackAndTheWindowToReplaceFor60Seconds) {
  Steps s;
  auto a = std::make_shared<Rec>();
  auto f = s.from(a, "/docs/a.md", 42);
  // The way back that a.md's own window already had. It must outlive that window, as the check on
  // the registry below shows.
  f.origin = files::DocumentPlace{files::Url::file("/docs/start.md"), std::nullopt, true};
  s.steps.step(f, 1, std::nullopt, [&](StepResult r) { s.results.push_back(r); });
  s.answer_all();
  ASSERT_EQ(s.opened, std::vector<std::string>{"/docs/b.md"});
  // What b.md's new window would do when it registers: claim the entry left for its address.
  auto pending = s.steps.take_pending(files::Url::file("/docs/b.md"));
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->replaces, 42u);
  EXPECT_EQ(pending->way_back,
            (files::DocumentPlace{files::Url::file("/docs/a.md"), std::string("intro"), true}));
  // Taken once.
  EXPECT_FALSE(s.steps.take_pending(files::Url::file("/docs/b.md")));
  // The start document keeps its own way back for when the reader returns to it.
  EXPECT_EQ(s.registry.take_replaced(files::Url::file("/docs/a.md")), f.origin);

  // A document that registers after a minute finds nothing waiting.
  s.step(a, "/docs/a.md", 2);
  s.answer_all();
  // One second past the lifetime. The lookup finds nothing, and the expired entry is gone from the
  // count too.
  s.clock += DocumentSteps::kPendingLife + std::chrono::seconds(1);
  EXPECT_FALSE(s.steps.take_pending(files::Url::file("/docs/c.md")));
  EXPECT_EQ(s.steps.pending_count(), 0u);
}

TEST(DocumentSteps, ANeighbourOpenElsewhereComesForwardAndNothingIsRecorded) {
  Steps s;
  auto a = std::make_shared<Rec>();
  std::shared_ptr<DocumentPreview> b = std::make_shared<Rec>();
  s.registry.register_document(files::Url::file("/docs/b.md"), b);
  s.step(a, "/docs/a.md", 1);
  s.answer_all();
  // Bringing an open window forward counts as a move, though nothing was opened.
  EXPECT_EQ(s.results.at(0).kind, K::moved);
  EXPECT_TRUE(s.opened.empty());
  EXPECT_EQ(s.brought, std::vector<DocumentPreview*>{b.get()});
  // An entry is meant for a window still to come. b.md already has one, so none may be left
  // behind.
  EXPECT_EQ(s.steps.pending_count(), 0u);
}

TEST(DocumentSteps, AStepWithoutAccessIsParkedAndRunsAgainOnceGranted) {
  Steps s;
  s.granted = false;
  auto a = std::make_shared<Rec>();
  std::int64_t changes = s.steps.waiting_changed().peek();
  s.step(a, "/docs/a.md", 2);
  s.answer_all();
  EXPECT_EQ(s.results.at(0).kind, K::needs_access);
  EXPECT_FALSE(s.results.at(0).message());
  // The size of the step is kept with it. After the grant, 2 from a.md leads to c.md, where a
  // plain retry by 1 would stop at b.md.
  EXPECT_EQ(s.steps.waiting_step(*a), 2);
  EXPECT_EQ(s.steps.waiting_document(*a), files::Url::file("/docs/a.md"));
  EXPECT_GT(s.steps.waiting_changed().peek(), changes);
  EXPECT_TRUE(s.opened.empty());

  s.granted = true;
  // The caller describes its window afresh, and the parked step supplies the distance.
  s.steps.access_granted(s.from(a, "/docs/a.md"), [&](StepResult r) { s.results.push_back(r); });
  s.answer_all();
  EXPECT_EQ(s.results.at(1).kind, K::moved);
  EXPECT_EQ(s.opened, std::vector<std::string>{"/docs/c.md"});
  EXPECT_FALSE(s.steps.waiting_step(*a));
  // Granted again with nothing parked: nothing happens.
  s.steps.access_granted(s.from(a, "/docs/a.md"), [&](StepResult r) { s.results.push_back(r); });
  s.answer_all();
  // Running the parked step used it up, so the second grant reports no result at all.
  EXPECT_EQ(s.results.size(), 2u);
}

TEST(DocumentSteps, CancelForgetsAndAGoneWindowOpensNothing) {
  Steps s;
  s.granted = false;
  auto a = std::make_shared<Rec>();
  s.step(a, "/docs/a.md", 1);
  s.answer_all();
  // Cancelling takes the preview, since a parked step belongs to a preview and not to a path.
  s.steps.cancel(*a);
  EXPECT_FALSE(s.steps.waiting_step(*a));

  // Parked, then the window closes: a grant later finds no preview to step for.
  s.step(a, "/docs/a.md", 1);
  s.answer_all();
  EXPECT_TRUE(s.steps.waiting_step(*a));
  std::weak_ptr<Rec> gone = a;
  a.reset();
  s.granted = true;
  auto other = std::make_shared<Rec>();
  // The other preview shows the same document, but the step was parked for the closed one, so this
  // grant must not run it.
  s.steps.access_granted(s.from(other, "/docs/a.md"),
                         [&](StepResult r) { s.results.push_back(r); });
  s.answer_all();
  EXPECT_TRUE(s.opened.empty());

  // A window closed while the core was asked opens nothing and hears nothing.
  auto b = std::make_shared<Rec>();
  const auto heard = s.results.size();
  s.step(b, "/docs/a.md", 1);
  // The question is already in the queue at this point. The answer arrives after the preview is
  // gone and must neither open b.md nor call back.
  b.reset();
  s.answer_all();
  EXPECT_TRUE(s.opened.empty());
  EXPECT_EQ(s.results.size(), heard);
}

TEST(DocumentSteps, ManyStepsInARowOpenEachNeighbourOnce) {
  // Fifty keys on a.md before its neighbour's window exists: each asks for b.md, whose window
  // opens once (the opener brings a window it already made forward), and one entry waits.
  Steps s;
  auto a = std::make_shared<Rec>();
  for (int i = 0; i < 50; ++i) s.step(a, "/docs/a.md", 1);
  s.answer_all();
  EXPECT_EQ(s.results.size(), 50u);
  // Each of the fifty steps reports its own result, but they lead to the same document and share
  // one pending entry.
  EXPECT_EQ(s.steps.pending_count(), 1u);
  std::shared_ptr<DocumentPreview> b = std::make_shared<Rec>();
  s.registry.register_document(files::Url::file("/docs/b.md"), b);
  // Once registered, further keys of the old window bring the new one forward.
  s.step(a, "/docs/a.md", 1);
  s.answer_all();
  // Only the last step found b.md registered; the fifty before it went to the opener.
  EXPECT_EQ(s.brought.size(), 1u);
}

}  // namespace
