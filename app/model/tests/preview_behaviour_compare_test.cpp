/*
 * Checks how PreviewBehaviour compares the open document with an older version: choosing a target,
 * asking the version sources in turn, sending the result to the page, and recording a finished
 * review. The sources here hold their callbacks until a test calls them, so late, reordered and
 * abandoned answers can be played exactly. What comes out is read from the comparison state, the
 * fake page's calls, the spoken messages and the recorded reviews.
 */
#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_session.hpp"
#include "preview_behaviour_rig.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::testing_rig;

namespace {

// Answers when told to, in any order.
class HeldSource final : public VersionSource {
 public:
  // Each question keeps its callback here; nothing is answered until a test calls it.
  std::vector<std::pair<CompareTarget, std::function<void(Answer)>>> asked;
  std::vector<CompareTarget> offered;
  std::vector<PickedFrom> picked_from;  // one per question, null when asked plainly
  void version(const CompareTarget& target, const files::Url&,
               std::function<void(Answer)> done) override {
    // Runs before the question is added, so picked_from ends up as long as asked, with a null in
    // the new place.
    picked_from.resize(asked.size() + 1);
    asked.emplace_back(target, std::move(done));
  }
  void version_picked(const CompareTarget& target, const files::Url& file, const PickedFrom& picked,
                      std::function<void(Answer)> done) override {
    version(target, file, std::move(done));
    // Overwrites the null that version has just added, so version must be called first.
    picked_from.back() = picked;
  }
  std::vector<CompareTarget> targets(const files::Url&) override { return offered; }
};

// Lists its targets only when told to; never on the calling thread.
class SlowListing final : public VersionSource {
 public:
  std::vector<std::function<void(std::vector<CompareTarget>)>> listing;
  void version(const CompareTarget&, const files::Url&, std::function<void(Answer)> done) override {
    // Answers "none" at once, so the question moves on to the next source within the same call.
    done(std::unexpected(VersionUnavailable{}));
  }
  std::vector<CompareTarget> targets(const files::Url&) override {
    ADD_FAILURE() << "asked on the calling thread";
    return {};
  }
  void list_targets(const files::Url&,
                    std::function<void(std::vector<CompareTarget>)> done) override {
    listing.push_back(std::move(done));
  }
};

OlderVersion version_of(const CompareTarget& t, std::string label) {
  OlderVersion v;
  v.target = t;
  v.text = "# Old\n";
  v.label = std::move(label);
  return v;
}

// Members are built from top to bottom: services refers to the pool declared above it, and the
// behaviour made in the constructor refers to the controller in shared.
struct preview_behaviour_compare : testing::Test, Rig {
  runtime::BackgroundPool pool{1};
  DocumentServices services{main, pool, core};
  std::shared_ptr<PreviewController> shared;
  std::shared_ptr<DocumentSession> open;
  std::shared_ptr<page_bridge::FakePage> page = std::make_shared<page_bridge::FakePage>();
  std::unique_ptr<PreviewBehaviour> cmp;
  // Asked in this order: second gets a question only after first has answered that it has none.
  std::shared_ptr<HeldSource> first = std::make_shared<HeldSource>(),
                              second = std::make_shared<HeldSource>();
  const files::Url file = files::Url::file("/docs/compare.md");
  const CompareTarget last_read{CompareTarget::Kind::last_read, "", 0};
  const CompareTarget main_branch{CompareTarget::Kind::branch, "main", 0};

  preview_behaviour_compare() {
    // The session makes its preview through the callback, which also stores the controller in
    // shared. The lines after this call use shared, so the callback must have run by then.
    open = DocumentSession::create(
        services,
        [&]() -> std::shared_ptr<DocumentPreview> {
          shared = std::make_shared<PreviewController>(
              PreviewController::Services{main, *defaults, core, themes, desktop});
          return shared;
        },
        "# Now\n", file, nullptr, *defaults);
    shared->attach(page);
    shared->set_document_path(file.path());
    cmp = std::make_unique<PreviewBehaviour>(
        PreviewBehaviour::Services{*shared, main, *defaults, core});
    cmp->session = open;
    cmp->announce = [this](const std::string& s) { spoken.push_back(s); };
    cmp->version_sources = [this](const files::Url&) {
      return std::vector<std::shared_ptr<VersionSource>>{first, second};
    };
  }
  ~preview_behaviour_compare() override {
    // The behaviour holds a reference to the controller, so it goes first. The executor is run
    // last to finish queued work while the fixture's other members still exist.
    cmp.reset();
    open.reset();
    shared.reset();
    main.run_until_idle();
  }
};

TEST_F(preview_behaviour_compare, OnlyTheLatestOfTwoQuickRequestsCounts) {
  cmp->compare(last_read);
  cmp->compare(main_branch);
  ASSERT_EQ(first->asked.size(), 2u);
  // The later request is answered first. The answer to the earlier one then arrives too late and
  // must change neither the comparison nor the model's version, nor clear the page.
  first->asked[1].second(version_of(main_branch, "main"));
  first->asked[0].second(version_of(last_read, "Last read"));
  ASSERT_TRUE(cmp->comparison.peek());
  EXPECT_EQ(cmp->comparison.peek()->target, main_branch);
  EXPECT_EQ(cmp->comparison.peek()->label, "main");
  ASSERT_TRUE(open->model()->compared_version().peek());
  EXPECT_EQ(open->model()->compared_version().peek()->label, "main");
  EXPECT_FALSE(cmp->requested_compare);
  EXPECT_EQ(page->count(M::clear_compare), 0u);
}

TEST_F(preview_behaviour_compare, SourcesPassOnNoneAndStopAtAnyOtherAnswer) {
  cmp->compare(main_branch);
  // A default VersionUnavailable means that this source has nothing, so the next one is asked. The
  // failure below ends the search and becomes the comparison shown, with an empty label.
  first->asked[0].second(std::unexpected(VersionUnavailable{}));
  ASSERT_EQ(second->asked.size(), 1u);
  second->asked[0].second(
      std::unexpected(VersionUnavailable{VersionUnavailable::Kind::failed, "disk on fire"}));
  ASSERT_TRUE(cmp->comparison.peek());
  EXPECT_EQ(cmp->comparison.peek()->unavailable,
            (VersionUnavailable{VersionUnavailable::Kind::failed, "disk on fire"}));
  EXPECT_EQ(cmp->comparison.peek()->label, "");
  EXPECT_EQ(spoken, (Names{"Couldn't compare: disk on fire"}));
  EXPECT_EQ(page->count(M::clear_compare), 1u);

  // Ending while another is loading does nothing to the one loading.
  cmp->end_compare();
  cmp->compare(last_read);
  cmp->end_compare();
  // The end_compare before this found nothing shown yet, so the request for last_read is still
  // waiting for its answer.
  EXPECT_EQ(cmp->requested_compare, last_read);
}

TEST_F(preview_behaviour_compare, TheListACommitWasPickedFromReachesEverySourceAsked) {
  const CompareTarget commit{CompareTarget::Kind::commit, "abc", 0};
  const auto list = std::make_shared<const std::vector<core_api::FileCommit>>(
      std::vector<core_api::FileCommit>{{"abc", "abc", "One", "Ann", 1}});
  cmp->compare(commit, list);
  ASSERT_EQ(first->asked.size(), 1u);
  // Compares the pointers, so the very same list has to arrive, not a copy of it.
  EXPECT_EQ(first->picked_from[0], list);
  first->asked[0].second(std::unexpected(VersionUnavailable{}));
  ASSERT_EQ(second->asked.size(), 1u);
  EXPECT_EQ(second->picked_from[0], list);
  cmp->compare(commit);
  // Without a list the target is the same but the place stays null: the earlier list is not
  // remembered.
  EXPECT_EQ(first->picked_from[1], nullptr);
}

TEST_F(preview_behaviour_compare, TheOldHtmlCrossesOncePerVersionAndAgainOnRequest) {
  cmp->compare(main_branch);
  first->asked[0].second(version_of(main_branch, "main"));
  // Drops the calls made while the version was loading, so the three sends below are counted
  // alone.
  page->clear_calls();
  // The numbers are the first and last line now, then the first and last line in the old text. The
  // second change has no old range.
  const std::vector<core_api::ComparedChange> changes = {
      {core_api::BlockChangeKind::modified, 3, 4, 2, 3},
      {core_api::BlockChangeKind::removed, 9, 9, {}, {}}};
  const auto v = version_of(main_branch, "main");
  cmp->show_comparison(changes, "<p>old</p>", v);
  cmp->show_comparison(changes, "<p>old</p>", v);
  cmp->send_comparison(true);
  // Every render hands the page the payload again; the old HTML only the first time.
  auto sent = page->calls_of(M::set_compare);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].argument("comparison")["oldHTML"], "<p>old</p>");
  EXPECT_EQ(sent[0].argument("comparison")["changes"][0],
            (page_bridge::PageValue{{"kind", "modified"},
                                    {"startLine", 3},
                                    {"endLine", 4},
                                    {"oldStartLine", 2},
                                    {"oldEndLine", 3}}));
  // A missing old range is left out of the payload altogether.
  EXPECT_FALSE(sent[0].argument("comparison")["changes"][1].contains("oldStartLine"));
  EXPECT_FALSE(sent[1].argument("comparison").contains("oldHTML"));
  EXPECT_FALSE(sent[2].argument("comparison").contains("oldHTML"));
  EXPECT_EQ(cmp->comparison.peek()->changed, 1);
  EXPECT_EQ(cmp->comparison.peek()->removed, 1);
  // Three sends, but one announcement: repeating the same result is not spoken again.
  EXPECT_EQ(spoken, (Names{"Compared with main: 1 changed, 1 removed"}));

  // The page lost it: it asks, and gets it at once.
  page->clear_calls();
  page->on_call = [n = 0](const page_bridge::PageCall& call) mutable -> page_bridge::PageResult {
    // The counter rises only for set_compare, because && skips it for other calls. Only the first
    // send is told that the old HTML is missing; the second carries it and ends the exchange.
    if (call.method() == M::set_compare && n++ == 0)
      return page_bridge::PageReply(page_bridge::PageValue{{"needsOld", true}});
    return page_bridge::PageReply();
  };
  cmp->send_comparison(true);
  sent = page->calls_of(M::set_compare);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].argument("comparison").contains("oldHTML"));
  EXPECT_EQ(sent[1].argument("comparison")["oldHTML"], "<p>old</p>");
}

TEST_F(preview_behaviour_compare, ToggleAndReopenChooseTheirTarget) {
  cmp->toggle_compare();
  EXPECT_EQ(shared->code_ref_notice.peek(), "Nothing to compare with yet");
  EXPECT_EQ(platform.log, (Names{"fail"}));

  second->offered = {CompareTarget{CompareTarget::Kind::last_change, "", 0},
                     CompareTarget{CompareTarget::Kind::uncommitted, "", 0}};
  cmp->toggle_compare();
  ASSERT_EQ(first->asked.size(), 1u);
  // The kind decides, not the order of the list: last_change was offered first. The offer came
  // from second, but the question still starts at first.
  EXPECT_EQ(first->asked[0].first.kind, CompareTarget::Kind::uncommitted);

  // Now remembered for the file, by its canonical path.
  cmp->toggle_compare();
  EXPECT_EQ(first->asked.size(), 2u);
  EXPECT_EQ(first->asked[1].first.kind, CompareTarget::Kind::uncommitted);

  EXPECT_FALSE(cmp->take_pending_compare());  // "compare.onReopen" unset: fresh
  cmp->pending_compare = main_branch;
  EXPECT_EQ(cmp->take_pending_compare(), main_branch);
  // A pending target is handed out once and then forgotten.
  EXPECT_FALSE(cmp->take_pending_compare());
}

TEST_F(preview_behaviour_compare, ToggleWaitsForTheTargetsOfEachSourceInTurn) {
  auto slow = std::make_shared<SlowListing>();
  cmp->version_sources = [&](const files::Url&) {
    return std::vector<std::shared_ptr<VersionSource>>{slow, second};
  };
  second->offered = {CompareTarget{CompareTarget::Kind::last_change, "", 0}};
  cmp->toggle_compare();
  ASSERT_EQ(slow->listing.size(), 1u);
  // While the list is outstanding nothing is requested, and no failure is reported either.
  EXPECT_FALSE(cmp->requested_compare);
  EXPECT_TRUE(platform.log.empty());
  slow->listing[0]({CompareTarget{CompareTarget::Kind::uncommitted, "", 0}});
  // The slow source answered the version question with "none" at once, so second is already being
  // asked.
  ASSERT_EQ(second->asked.size(), 1u);
  EXPECT_EQ(second->asked[0].first.kind, CompareTarget::Kind::uncommitted);

  // Gone before the answer: nothing happens.
  cmp->end_compare();
  // Forgets the remembered target, so the toggle has to list the targets again.
  defaults->set_string_map("compare.lastTarget", {});
  cmp->toggle_compare();
  ASSERT_EQ(slow->listing.size(), 2u);
  // Copied out so that the callback outlives the behaviour. Calling it afterwards must not touch
  // the destroyed object, and the count stays at one.
  auto answer = slow->listing[1];
  cmp.reset();
  answer({CompareTarget{CompareTarget::Kind::uncommitted, "", 0}});
  EXPECT_EQ(second->asked.size(), 1u);
}

TEST_F(preview_behaviour_compare,
       RenderedAndReopenedComparisonsReachTheBehaviourThroughTheController) {
  cmp->compare(main_branch);  // remembered for the file
  first->asked[0].second(version_of(main_branch, "main"));
  // Called on the controller, not on cmp; the change count and the page call show that it hands
  // the result on to the behaviour.
  shared->show_comparison({{core_api::BlockChangeKind::added, 1, 1, {}, {}}}, "<p>old</p>",
                          version_of(main_branch, "main"));
  EXPECT_EQ(cmp->comparison.peek()->changed, 1);
  EXPECT_EQ(page->calls_of(M::set_compare).size(), 1u);

  // A reopened document: a new behaviour over the same controller, asked after its first render.
  const auto reopen = [&](const char* choice) {
    defaults->set_string("compare.onReopen", choice);
    first->asked.clear();
    // The new behaviour is built before the assignment destroys the old one, so for a moment both
    // share the controller. The old one's end must leave the new one connected, or the question
    // expected after "keep" would not come.
    cmp = std::make_unique<PreviewBehaviour>(
        PreviewBehaviour::Services{*shared, main, *defaults, core});
    cmp->session = open;
    cmp->version_sources = [this](const files::Url&) {
      return std::vector<std::shared_ptr<VersionSource>>{first, second};
    };
    int finished = 0;
    shared->run_pending_compare([&] { ++finished; });
    shared->run_pending_compare([&] { ++finished; });
    // Both renders have gone on although no source has answered: the comparison starts, but the
    // render does not wait for it.
    EXPECT_EQ(finished, 2);
  };
  reopen("keep");
  ASSERT_EQ(first->asked.size(), 1u);  // once per controller, not per render
  EXPECT_EQ(first->asked[0].first, main_branch);
  reopen("fresh");
  EXPECT_TRUE(first->asked.empty());
  // Without a behaviour the render goes on as before.
  cmp.reset();
  bool finished = false;
  shared->run_pending_compare([&] { finished = true; });
  EXPECT_TRUE(finished);
}

}  // namespace

namespace {

// Adds a copy that belongs to request 12. The callbacks read copy and in_copy at the time of the
// call, so a test can change either field after construction.
struct preview_behaviour_request_review : preview_behaviour_compare {
  std::vector<std::pair<std::string, std::string>> recorded;
  MirrorCopy copy;
  bool in_copy = true;

  preview_behaviour_request_review() {
    copy.host = "GitHub.com";
    copy.project = "Owner/Repo";
    copy.commit = "c0ffee";
    copy.request = RequestInfo{};
    copy.request->number = 12;
    copy.request->merge_base = "base";
    copy.request->forge_name = "github";
    shared->is_in_remote_mirror_test = [this](const files::Url&) { return in_copy; };
    cmp->mirror_containing = [this](const files::Url&) -> std::optional<MirrorCopy> {
      if (!in_copy) return std::nullopt;
      return copy;
    };
    cmp->record_review = [this](const std::string& key, const std::string& commit) {
      recorded.emplace_back(key, commit);
    };
  }
  void show(const CompareTarget& target, std::optional<VersionUnavailable> failure = std::nullopt) {
    cmp->compare(target);
    ASSERT_FALSE(first->asked.empty());
    // Taken out before the list is cleared, since clearing destroys the stored callbacks. The
    // empty list lets the next round start afresh.
    auto answer = std::move(first->asked.back().second);
    first->asked.clear();
    if (failure)
      answer(std::unexpected(*failure));
    else
      answer(version_of(target, "PR #12"));
  }
};

// A review is recorded only if all of this holds: recording is on, the file lies in a copy, the
// target is that copy's own request, whole or since the last review, and a version was shown or
// found unchanged.
TEST_F(preview_behaviour_request_review, EndingAComparisonOfTheRequestRecordsItOnce) {
  using K = CompareTarget::Kind;
  using U = VersionUnavailable::Kind;
  struct Case {
    const char* what;
    CompareTarget target;
    std::optional<VersionUnavailable> failure;
    bool in_copy, recording, records;
  };
  const Case cases[] = {
      {"whole request", {K::request, "", 12}, {}, true, true, true},
      {"since the last review", {K::since_review, "", 12}, {}, true, true, true},
      {"unchanged counts as shown",
       {K::request, "", 12},
       VersionUnavailable{U::unchanged, "New in #12"},
       true,
       true,
       true},
      {"recording off", {K::request, "", 12}, {}, true, false, false},
      {"failed", {K::request, "", 12}, VersionUnavailable{U::failed, "offline"}, true, true, false},
      {"not in the version",
       {K::request, "", 12},
       VersionUnavailable{U::not_in_version, "PR #12"},
       true,
       true,
       false},
      {"another request", {K::request, "", 13}, {}, true, true, false},
      {"a branch", {K::branch, "main", 0}, {}, true, true, false},
      {"outside any copy", {K::request, "", 12}, {}, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorded.clear();
    in_copy = c.in_copy;
    show(c.target, c.failure);
    cmp->end_compare(c.recording);
    // The first call has already emptied the comparison, so a second record would make the lists
    // below differ.
    cmp->end_compare(c.recording);  // nothing left to end
    if (c.records) {
      // The key joins host, project and number. The host is in lower case, "GitHub.com" becoming
      // "github.com", while "Owner/Repo" keeps its capitals.
      EXPECT_EQ(recorded, (std::vector<std::pair<std::string, std::string>>{
                              {"review:github.com|Owner/Repo|12", "c0ffee"}}));
    } else {
      EXPECT_TRUE(recorded.empty());
    }
    EXPECT_FALSE(cmp->comparison.peek());
  }
}

TEST_F(preview_behaviour_request_review, AComparisonStillLoadingRecordsNothing) {
  cmp->compare(CompareTarget{CompareTarget::Kind::request, "", 12});
  cmp->end_compare(true);
  cmp->record_review_if_comparing_request();
  EXPECT_TRUE(recorded.empty());
  cmp->record_review = nullptr;  // a window without a reading history
  // The two calls above did not cancel the request, so its answer is still taken and gives a
  // comparison that can be ended.
  first->asked[0].second(version_of(CompareTarget{CompareTarget::Kind::request, "", 12}, "PR #12"));
  cmp->end_compare(true);
  EXPECT_FALSE(cmp->comparison.peek());
}

TEST_F(preview_behaviour_request_review, TheMenuNamesTheRequestOfTheCopy) {
  ASSERT_TRUE(cmp->compare_request());
  EXPECT_EQ(cmp->compare_request()->number, 12);
  // The forge name picks both the wording and the sign before the number: "Pull Request #12" for
  // github, "Merge Request !12" for gitlab.
  EXPECT_EQ(cmp->compare_request()->menu_title({CompareTarget::Kind::request, "", 12}),
            "Pull Request #12 \u00B7 Whole Pull Request");
  copy.request->forge_name = "gitlab";
  EXPECT_EQ(cmp->compare_request()->menu_title({CompareTarget::Kind::since_review, "", 12}),
            "Merge Request !12 \u00B7 Since My Last Review");
  // A copy without a request and a file outside any copy give the same result: no request to
  // offer.
  copy.request.reset();
  EXPECT_FALSE(cmp->compare_request());
  in_copy = false;
  EXPECT_FALSE(cmp->compare_request());
}

// Offers branches on request, and counts the questions.
class OnRequestSource final : public VersionSource {
 public:
  bool on_request = true;
  int asked = 0;
  void version(const CompareTarget&, const files::Url&, std::function<void(Answer)> done) override {
    done(std::unexpected(VersionUnavailable{}));
  }
  std::vector<CompareTarget> targets(const files::Url&) override { return {}; }
  bool branches_on_request(const files::Url&) override {
    // Each refresh pass asks once, so the count shows how many passes ran to their end.
    ++asked;
    return on_request;
  }
};

TEST_F(preview_behaviour_compare, RefreshesFoldIntoOneMorePassAndWriteOnlyChanges) {
  auto slow = std::make_shared<SlowListing>();
  auto on_request = std::make_shared<OnRequestSource>();
  cmp->version_sources = [&](const files::Url&) {
    return std::vector<std::shared_ptr<VersionSource>>{slow, on_request};
  };
  int target_writes = 0, flag_writes = 0;
  auto t = cmp->compare_menu_targets.subscribe([&] { ++target_writes; });
  auto f = cmp->compare_branches_on_request.subscribe([&] { ++flag_writes; });

  const std::vector<CompareTarget> offered = {
      CompareTarget{CompareTarget::Kind::uncommitted, "", 0}};
  // The first call starts a pass that waits for the slow list. The other two arrive meanwhile and
  // together ask for just one more.
  cmp->refresh_compare_targets();
  cmp->refresh_compare_targets();
  cmp->refresh_compare_targets();
  ASSERT_EQ(slow->listing.size(), 1u);
  slow->listing[0](offered);
  EXPECT_EQ(cmp->compare_menu_targets.peek(), offered);
  EXPECT_TRUE(cmp->compare_branches_on_request.peek());
  ASSERT_EQ(slow->listing.size(), 2u);  // the two asked for meanwhile: one more pass
  // Nothing was asked for during this pass, so no third one starts.
  slow->listing[1](offered);
  EXPECT_EQ(slow->listing.size(), 2u);
  EXPECT_EQ(on_request->asked, 2);
  EXPECT_EQ(target_writes, 1);  // the second pass found the same
  EXPECT_EQ(flag_writes, 1);

  on_request->on_request = false;
  cmp->refresh_compare_targets();
  // The third pass finds neither targets nor branches, so both values change and are written once
  // more.
  slow->listing[2]({});
  EXPECT_TRUE(cmp->compare_menu_targets.peek().empty());
  EXPECT_FALSE(cmp->compare_branches_on_request.peek());
  EXPECT_EQ(target_writes, 2);

  // The menu follows what the refresh found.
  slow->listing.clear();
  cmp->refresh_compare_targets();
  slow->listing[0](offered);
  const auto menu = cmp->compare_menu();
  EXPECT_TRUE(std::any_of(menu.items.begin(), menu.items.end(), [](const CompareMenuItem& i) {
    return i.kind == CompareMenuItem::Kind::uncommitted;
  }));
}

TEST_F(preview_behaviour_compare, ARefreshWithoutADocumentOffersNothing) {
  // Puts in a target left from before, so the empty list below proves that the refresh cleared it.
  cmp->compare_menu_targets.set({CompareTarget{CompareTarget::Kind::uncommitted, "", 0}});
  cmp->session.reset();
  cmp->refresh_compare_targets();
  EXPECT_TRUE(cmp->compare_menu_targets.peek().empty());
  // A pass that ends early for want of a document must still count as finished, or later refreshes
  // would wait behind it.
  cmp->refresh_compare_targets();  // the runner is free again
  EXPECT_FALSE(cmp->compare_branches_on_request.peek());
}

}  // namespace
