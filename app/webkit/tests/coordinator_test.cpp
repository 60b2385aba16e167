/*
 * Tests PreviewCoordinator with no web view: a fake surface records page calls and loads, a fake
 * controller records what it is told, and a manual executor runs queued work when a test says so.
 * Content goes in through show, and did_finish plays the part of a finished load. The tests then
 * compare the calls sent to the page with what reached the controller, through reloads, crashes,
 * links and messages.
 */
#include <gtest/gtest.h>

#include "fake_controller.hpp"
#include "quarnel/app/fake_page.hpp"
#include "quarnel/app/manual_executor.hpp"

namespace quarnel::app::webkit::testing {
namespace {

// Loading only counts here and never finishes by itself; a test reports the end of a load through
// the fixture's load().
class FakeSurface final : public PreviewSurface {
 public:
  page_bridge::PageBridge& page() override { return fake; }
  void load_page() override { ++loads; }
  std::optional<std::string> current_url() const override { return url; }
  page_bridge::FakePage fake;
  int loads = 0;
  std::optional<std::string> url = "qnv-preview://app/index.html";
};

// The coordinator is declared last because it is built from controller and main; it is also
// destroyed first, while the surface attached to it still exists.
class Coordinator : public ::testing::Test {
 protected:
  Coordinator() { coordinator.attach(surface); }
  // Work queued by the finished load is run as well, so that a test sees its full effect.
  void load() {
    coordinator.did_finish();
    main.run_until_idle();
  }
  runtime::ManualExecutor main;
  FakeController controller;
  FakeSurface surface;
  PreviewCoordinator coordinator{controller, main};
};

const core_api::BlockChange added{core_api::BlockChangeKind::added, 3, 4};

// Nothing may reach the page before it has loaded. Of the two contents shown early just the second
// is sent, after setActive.
TEST_F(Coordinator, coordinator_content_before_load_is_applied_once_after_the_settings) {
  coordinator.show("<p>1</p>", std::nullopt, {}, std::nullopt);
  coordinator.show("<p>2</p>", "qnv-preview://app/fs/doc/", {added}, std::nullopt);
  main.run_until_idle();
  EXPECT_TRUE(surface.fake.calls().empty());
  load();
  EXPECT_EQ(surface.fake.methods(), (std::vector<std::string>{"setActive", "apply"}));
  const page_bridge::PageCall apply = surface.fake.calls_of(page_bridge::PageMethod::apply).at(0);
  EXPECT_EQ(apply.names(), (std::vector<std::string>{"html", "base", "changes", "unread"}));
  EXPECT_EQ(apply.argument("html"), "<p>2</p>");
  EXPECT_EQ(apply.argument("base"), "qnv-preview://app/fs/doc/");
  EXPECT_EQ(apply.argument("changes").dump(), R"([{"endLine":4,"kind":"added","startLine":3}])");
  EXPECT_TRUE(apply.argument("unread").is_null());
  EXPECT_EQ(controller.did_load, 1);
  EXPECT_EQ(controller.applied, 1);
  EXPECT_EQ(controller.fronts, 1);  // no answer from activeState counts as active
  // The same content again sends nothing.
  coordinator.show("<p>2</p>", "qnv-preview://app/fs/doc/", {}, std::nullopt);
  // The count stays at 1 although this call leaves out the block change: the same text and base
  // are enough to skip it.
  EXPECT_EQ(surface.fake.count(page_bridge::PageMethod::apply), 1u);
}

TEST_F(Coordinator, coordinator_unread_ranges_go_once_and_the_reply_sets_the_summary) {
  // The fake page answers 2 when ranges come with the content and 0 when they don't, so the
  // controller's summary reveals which was sent.
  surface.fake.on_call = [](const page_bridge::PageCall& c) -> page_bridge::PageResult {
    if (c.method() != page_bridge::PageMethod::apply) return page_bridge::PageReply{};
    return page_bridge::PageReply{
        page_bridge::PageValue{{"unread", c.argument("unread").is_array() ? 2 : 0}}};
  };
  controller.commits = 3;
  load();
  coordinator.show("<p>a</p>", std::nullopt, {}, UnreadRanges{{added, added}, 1000});
  ASSERT_EQ(controller.unread.size(), 1u);
  // The 2 comes from the page's reply, 1000 from the ranges given to show, and 3 from
  // controller.commits.
  EXPECT_EQ(controller.unread[0], (PageUnreadSummary{2, 1000, 0, 3}));
  coordinator.show("<p>b</p>", std::nullopt, {}, UnreadRanges{{added}, 2000});
  // This show had ranges of its own, yet null is sent, because ranges went out with the content
  // before.
  EXPECT_TRUE(
      surface.fake.calls_of(page_bridge::PageMethod::apply).at(1).argument("unread").is_null());
  EXPECT_EQ(controller.unread.size(), 1u);  // no unread sent: the reply changes nothing

  // After a reload the last content comes back without marks and without unread ranges.
  controller.reload();
  EXPECT_FALSE(controller.loaded);
  EXPECT_EQ(surface.loads, 1);
  load();
  const page_bridge::PageCall again = surface.fake.calls_of(page_bridge::PageMethod::apply).at(2);
  EXPECT_EQ(again.argument("html"), "<p>b</p>");
  EXPECT_EQ(again.argument("changes"), page_bridge::PageValue::array());
  EXPECT_TRUE(again.argument("unread").is_null());
}

// Zero is passed on as an empty summary, not as a summary that counts 0, and the controller is
// told once.
TEST_F(Coordinator, coordinator_a_reply_of_zero_unread_clears_the_summary) {
  surface.fake.replies[page_bridge::PageMethod::apply] =
      page_bridge::PageReply{page_bridge::PageValue{{"unread", 0}}};
  load();
  coordinator.show("<p>a</p>", std::nullopt, {}, UnreadRanges{{added}, 1});
  ASSERT_EQ(controller.unread.size(), 1u);
  EXPECT_FALSE(controller.unread[0]);
}

TEST_F(Coordinator, coordinator_crashes_reload_then_stop_by_the_controllers_answer) {
  load();
  coordinator.show("<p>a</p>", std::nullopt, {added}, std::nullopt);
  // Two answers for three crashes: the first two each cause a load, and the third, with no answer
  // left, causes none.
  controller.crash_script = {CrashAction::reload, CrashAction::reload_without_diagrams};
  const struct {
    double at;
    int loads;
  } steps[] = {{1, 1}, {20, 2}, {40, 2}};
  for (const auto& s : steps) {
    // The executor moves by steps, so the present time is taken off: from 1 to 20 seconds is a
    // step of 19. The first and last crash are therefore 39 seconds apart.
    main.advance_seconds(s.at - std::chrono::duration<double>(main.clock().now()).count());
    coordinator.content_process_terminated();
    EXPECT_EQ(surface.loads, s.loads);
    EXPECT_FALSE(controller.loaded);
  }
  EXPECT_EQ(controller.crash_times.size(), 3u);
  EXPECT_EQ(controller.crash_times[2] - controller.crash_times[0], runtime::seconds(39));
  load();
  // The content was shown with a block change, but after the crashes it comes back without marks.
  EXPECT_EQ(surface.fake.calls_of(page_bridge::PageMethod::apply).back().argument("changes"),
            page_bridge::PageValue::array());
}

// With no answer about the active state, an adopted page is taken as inactive and a loaded one as
// active. Only the second brings the controller's front count to 1.
TEST_F(Coordinator, coordinator_unanswered_active_state_adopted_inactive_loaded_active) {
  coordinator.active_state = [] { return std::optional<bool>(); };
  coordinator.adopted();
  EXPECT_EQ(surface.fake.calls_of(page_bridge::PageMethod::set_active).at(0).argument("value"),
            false);
  EXPECT_EQ(controller.fronts, 0);
  coordinator.did_finish();
  EXPECT_EQ(surface.fake.calls_of(page_bridge::PageMethod::set_active).at(1).argument("value"),
            true);
  EXPECT_EQ(controller.fronts, 1);
}

TEST_F(Coordinator, coordinator_recovery_after_content_arrives) {
  load();
  controller.recovery = page_bridge::PreviewRecovery::enable_diagrams;
  coordinator.show("<p>a</p>", std::nullopt, {}, std::nullopt);
  EXPECT_EQ(surface.fake.count(page_bridge::PageMethod::set_diagrams_enabled),
            0u);  // checked on a later turn
  // The recovery check is queued and not made inside show, so it takes effect when the executor
  // runs.
  main.run_until_idle();
  ASSERT_EQ(surface.fake.count(page_bridge::PageMethod::set_diagrams_enabled), 1u);
  EXPECT_EQ(
      surface.fake.calls_of(page_bridge::PageMethod::set_diagrams_enabled)[0].argument("value"),
      true);
  controller.recovery = page_bridge::PreviewRecovery::restart_page;
  coordinator.show("<p>b</p>", std::nullopt, {}, std::nullopt);
  main.run_until_idle();
  // The fixture's load() does not call load_page, so this one load comes from the recovery.
  EXPECT_EQ(surface.loads, 1);
}

// A web address opens outside only after a link click. Inside the preview, a fragment of the page
// itself is allowed and another page is denied.
TEST_F(Coordinator, coordinator_navigation_and_new_windows) {
  std::vector<std::string> opened;
  coordinator.open_externally = [&](const std::string& url) { opened.push_back(url); };
  EXPECT_EQ(
      coordinator.decide_navigation("https://example.org/", page_bridge::Activation::link_click)
          .kind,
      page_bridge::LinkDecision::Kind::open_externally);
  EXPECT_EQ(
      coordinator.decide_navigation("https://example.org/", page_bridge::Activation::other).kind,
      page_bridge::LinkDecision::Kind::deny);
  EXPECT_EQ(coordinator
                .decide_navigation("qnv-preview://app/index.html#top",
                                   page_bridge::Activation::link_click)
                .kind,
            page_bridge::LinkDecision::Kind::allow);
  EXPECT_EQ(
      coordinator
          .decide_navigation("qnv-preview://app/other.html", page_bridge::Activation::link_click)
          .kind,
      page_bridge::LinkDecision::Kind::deny);
  coordinator.new_window_requested("https://example.org/w", page_bridge::Activation::other);
  coordinator.new_window_requested("https://example.org/w", page_bridge::Activation::link_click);
  // Four requests named a web address and two were clicks. The first entry shows that
  // decide_navigation opens the link itself, besides returning the decision.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/", "https://example.org/w"}));
}

// A type with no decoding of its own still arrives, as a Platform message. Text that is not JSON
// and an object without a type are dropped, so two of the four get through.
TEST_F(Coordinator, coordinator_messages_reach_the_controller_decoded) {
  coordinator.receive_message(R"({"type":"section","id":"intro"})");
  coordinator.receive_message(R"({"type":"dragDiagram","x":1})");
  coordinator.receive_message("not json");
  coordinator.receive_message(R"({"id":"no type"})");
  ASSERT_EQ(controller.messages.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<page_bridge::page_message::Section>(controller.messages[0]));
  EXPECT_TRUE(std::holds_alternative<page_bridge::page_message::Platform>(controller.messages[1]));
}

}  // namespace
}  // namespace quarnel::app::webkit::testing
