#include "quarnel/app/remote_source_bar.hpp"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <nlohmann/json.hpp>

namespace quarnel::app::gtk {
namespace {

class SourceBar : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
  }
  static nlohmann::json state(const RemoteSourceBar& bar) {
    return nlohmann::json::parse(bar.state_json());
  }
};

TEST_F(SourceBar, controls_follow_the_status_and_the_accounts) {
  RemoteSourceBar bar;
  RemoteSourceBar::Model model;
  model.host = "127.0.0.1:8443";
  model.source = "127.0.0.1:8443 \u00b7 g/p @ 1111111111";
  bar.show(model);
  auto got = state(bar);
  EXPECT_EQ(got["status"], "");
  EXPECT_FALSE(got["read_as"]);
  EXPECT_TRUE(got["refresh_enabled"]);
  EXPECT_FALSE(bar.last_announcement());  // the first showing announces nothing

  forge::ForgeAccount ann{"127.0.0.1:8443", core_api::RemoteForge::gitlab, "ann", std::nullopt};
  forge::ForgeAccount bo{"127.0.0.1:8443", core_api::RemoteForge::gitlab, "bo", "Work"};
  model.accounts = {ann};
  model.status = remote::SourceStatus::refreshing();
  bar.show(model);
  got = state(bar);
  EXPECT_FALSE(got["read_as"]);  // one account is no choice
  EXPECT_FALSE(got["refresh_enabled"]);
  EXPECT_EQ(got["status"], "Refreshing\u2026");
  EXPECT_EQ(bar.last_announcement(), "Refreshing\u2026");

  model.accounts = {ann, bo};
  model.status = remote::SourceStatus::error("The token for 127.0.0.1:8443 no longer works.");
  bar.show(model);
  got = state(bar);
  EXPECT_TRUE(got["read_as"]);
  EXPECT_EQ(got["accounts"], (nlohmann::json{"ann", "Work"}));
  EXPECT_TRUE(got["refresh_enabled"]);  // a failure leaves every control on
  EXPECT_EQ(got["icon"], "dialog-warning-symbolic");

  model.capped =
      "This folder has more files than Quarnel Studio downloads; showing the first 2,000.";
  model.shows_star = false;
  bar.show(model);
  got = state(bar);
  EXPECT_EQ(got["capped"], *model.capped);
  EXPECT_FALSE(got["star"]);
}

TEST_F(SourceBar, refresh_runs_the_hosts_action) {
  RemoteSourceBar bar;
  int refreshes = 0;
  RemoteSourceBar::Model model;
  model.refresh = [&] { ++refreshes; };
  bar.show(model);
  auto* button = bar.get_first_child();  // the row
  ASSERT_TRUE(button);
  for (Gtk::Widget* w = button->get_first_child(); w; w = w->get_next_sibling())
    if (auto* b = dynamic_cast<Gtk::Button*>(w); b && b->get_icon_name() == "view-refresh-symbolic")
      g_signal_emit_by_name(b->gobj(), "clicked");
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace quarnel::app::gtk
