// The problem-report sheet and the offer bar over a scripted core: what the sheet shows for
// each kind of input, the request each choice makes, and how a send ends.

#include <gtest/gtest.h>

#include <adwaita.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/report_sheet.hpp"
#include "quarnel/app/stub_core.hpp"

namespace quarnel::app::gtk {
namespace {

using namespace std::chrono_literals;

template <class Pred>
GtkWidget* find(GtkWidget* w, const Pred& pred) {
  if (pred(w)) return w;
  for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = find(c, pred)) return found;
  return nullptr;
}

GtkWidget* switch_of(GtkWindow* window, const std::string& title) {
  GtkWidget* row = find(GTK_WIDGET(window), [&](GtkWidget* w) {
    return ADW_IS_ACTION_ROW(w) && title == adw_preferences_row_get_title(ADW_PREFERENCES_ROW(w));
  });
  return row ? adw_action_row_get_activatable_widget(ADW_ACTION_ROW(row)) : nullptr;
}

GtkWidget* button_of(GtkWindow* window, const std::string& label) {
  return find(GTK_WIDGET(window), [&](GtkWidget* w) {
    return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
           label == gtk_button_get_label(GTK_BUTTON(w));
  });
}

class ReportSheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { adw_init(); }
  void SetUp() override {
    core.on_report_files = [this](const core_api::ReportRequest& r)
        -> core_api::CoreResult<std::vector<core_api::ReportFileInfo>> {
      std::lock_guard lock(m);
      listed.push_back(r);
      std::vector<core_api::ReportFileInfo> files{{"report.json", 120}};
      if (r.document_text) files.push_back({"document/" + *r.document_name, 9});
      for (const auto& a : r.attachments) files.push_back({"attachments/" + a.name, 3});
      return files;
    };
    core.on_build_report =
        [this](const core_api::ReportRequest& r) -> core_api::CoreResult<core_api::BuiltReport> {
      while (hold_build) std::this_thread::sleep_for(2ms);
      std::lock_guard lock(m);
      built.push_back(r);
      if (fail_build)
        return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::io, "Disk full."});
      return core_api::BuiltReport{"QNV-00000000000A", "PK", {}};
    };
    core.on_anonymize_markdown = [](const std::string&) { return std::string("# Xxxx\n"); };
    services.versions = [] { return support::versions("a", "c", "s"); };
    services.endpoint = [] { return std::optional<std::string>(); };
    services.mail = [this](GtkWindow*, const std::string& id, const std::filesystem::path& zip) {
      mailed.push_back({id, zip.string()});
    };
  }
  void TearDown() override {
    sheet.reset();
    spin();
  }
  void open(support::ReportInputs inputs) {
    sheet = std::make_unique<ReportSheet>(ReportSheet::In{
        nullptr, core, main, pool, services, std::move(inputs), [this] { ++dismissed; }});
    sheet->present();
    spin();
  }
  void spin() {
    for (int round = 0; round < 10; ++round) {
      while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
      main.run_until_idle();
    }
  }
  void settle() {
    for (int i = 0; i < 400 && state()["sending"].get<bool>(); ++i) {
      std::this_thread::sleep_for(5ms);
      spin();
    }
  }
  nlohmann::json state() const { return sheet->state(); }
  // The button in whichever shown window has it (the sheet, or its preview).
  void press(const std::string& label) {
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWidget* button = nullptr;
    for (guint i = 0; !button && i < g_list_model_get_n_items(toplevels); ++i) {
      auto* w = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
      g_object_unref(w);
      if (gtk_widget_get_visible(GTK_WIDGET(w))) button = button_of(w, label);
    }
    ASSERT_NE(button, nullptr) << label;
    g_signal_emit_by_name(button, "clicked");
    spin();
  }
  core_api::ReportRequest last_listed() {
    std::lock_guard lock(m);
    return listed.back();
  }

  static support::ReportInputs with_document() {
    return {"export-failed", "PDF failed", std::nullopt, "/home/r/plan.md", "# Plan\n", "PNG"};
  }

  std::mutex m;
  core_api::FakeCore core;
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  ReportServices services;
  std::unique_ptr<ReportSheet> sheet;
  std::vector<core_api::ReportRequest> listed, built;
  std::vector<std::pair<std::string, std::string>> mailed;
  std::atomic<bool> fail_build = false;
  std::atomic<bool> hold_build = false;
  int dismissed = 0;
};

TEST_F(ReportSheetTest, WhatTheSheetShowsFollowsItsInputs) {
  struct Case {
    support::ReportInputs inputs;
    std::string title;
    bool document, screenshot;
  };
  const Case cases[] = {
      {with_document(), "Send a Report?", true, true},
      {{"user", "m", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       "Report a Rendering Problem",
       false,
       false},
      {{"user", "m", std::nullopt, std::nullopt, std::nullopt, "PNG"},
       "Report a Rendering Problem",
       false,
       true},
  };
  for (const auto& c : cases) {
    open(c.inputs);
    const auto s = state();
    EXPECT_EQ(s["title"], c.title);
    EXPECT_EQ(!s["document"].is_null(), c.document) << c.title;
    EXPECT_EQ(!s["anonymize"].is_null(), c.document) << c.title;
    EXPECT_EQ(s["previewButton"].get<bool>(), c.document) << c.title;
    EXPECT_EQ(!s["screenshot"].is_null(), c.screenshot) << c.title;
    const auto r = last_listed();
    EXPECT_EQ(r.document_text.has_value(), c.document);
    EXPECT_TRUE(r.attachments.empty()) << "the screenshot starts off";
    EXPECT_EQ(s["files"].size(), c.document ? 2u : 1u);
  }
}

TEST_F(ReportSheetTest, ChoicesChangeTheRequestAndTheList) {
  open(with_document());
  EXPECT_EQ(state()["caption"], support::document_caption(true));
  gtk_switch_set_active(GTK_SWITCH(switch_of(sheet->window(), "Anonymize its text")), FALSE);
  spin();
  EXPECT_EQ(state()["caption"], "The document is sent exactly as it is.");
  EXPECT_FALSE(last_listed().anonymize);

  gtk_switch_set_active(GTK_SWITCH(switch_of(sheet->window(), "The document")), FALSE);
  spin();
  auto s = state();
  EXPECT_FALSE(s["anonymize"]["sensitive"].get<bool>()) << "held while the document is off";
  EXPECT_TRUE(s["caption"].is_null());
  EXPECT_FALSE(s["previewButton"].get<bool>());
  EXPECT_FALSE(last_listed().document_text);
  EXPECT_FALSE(last_listed().document_name);
  EXPECT_FALSE(last_listed().anonymize) << "the flag travels without the document";

  gtk_switch_set_active(GTK_SWITCH(switch_of(sheet->window(), "A screenshot of the window")), TRUE);
  spin();
  ASSERT_EQ(last_listed().attachments.size(), 1u);
  EXPECT_EQ(last_listed().attachments[0].name, "window.png");
  EXPECT_EQ(last_listed().attachments[0].bytes, "PNG");

  // The note refreshes the list only as it turns non-empty or empty again.
  const auto refreshes = state()["fileRefreshes"].get<int>();
  GtkWidget* note = find(GTK_WIDGET(sheet->window()), [](GtkWidget* w) {
    return GTK_IS_TEXT_VIEW(w) && gtk_text_view_get_editable(GTK_TEXT_VIEW(w));
  });
  ASSERT_NE(note, nullptr);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(note));
  gtk_text_buffer_insert_at_cursor(buffer, " ", -1);
  gtk_text_buffer_insert_at_cursor(buffer, "more", -1);
  spin();
  EXPECT_EQ(state()["fileRefreshes"].get<int>(), refreshes + 1);
  EXPECT_EQ(last_listed().note, " ") << "a note of spaces is the reader's note";
}

TEST_F(ReportSheetTest, PreviewShowsTheTextAsItWouldGo) {
  open(with_document());
  press("Preview\u2026");
  EXPECT_EQ(state()["preview"], "# Xxxx\n");
  press("Done");
  EXPECT_TRUE(state()["preview"].is_null());
  gtk_switch_set_active(GTK_SWITCH(switch_of(sheet->window(), "Anonymize its text")), FALSE);
  press("Preview\u2026");
  EXPECT_EQ(state()["preview"], "# Plan\n");
}

TEST_F(ReportSheetTest, AFailedBuildShowsWhyAndSendRetries) {
  open(with_document());
  EXPECT_TRUE(built.empty()) << "nothing is built before Send";
  fail_build = true;
  press("Send");
  settle();
  EXPECT_EQ(state()["error"], "Disk full.");
  EXPECT_EQ(dismissed, 0) << "the sheet stays, choices intact";
  EXPECT_TRUE(mailed.empty());
  fail_build = false;
  press("Send");
  settle();
  EXPECT_TRUE(state()["error"].is_null());
  ASSERT_EQ(mailed.size(), 1u) << "no endpoint: mailed";
  EXPECT_EQ(mailed[0].first, "QNV-00000000000A");
  EXPECT_TRUE(mailed[0].second.ends_with("/quarnel-reports/QNV-00000000000A.zip"));
  EXPECT_EQ(dismissed, 1) << "closed at once, no confirmation";
  EXPECT_TRUE(state()["sent"].is_null());
  std::filesystem::remove(mailed[0].second);
}

TEST_F(ReportSheetTest, DontSendSendsNothing) {
  open(with_document());
  press("Don't Send");
  EXPECT_EQ(dismissed, 1);
  EXPECT_TRUE(built.empty());
  EXPECT_TRUE(mailed.empty());
}

TEST_F(ReportSheetTest, ClosedWhileSendingTheReportStillGoes) {
  open(with_document());
  hold_build = true;
  press("Send");
  EXPECT_TRUE(state()["sending"].get<bool>());
  EXPECT_FALSE(gtk_widget_get_sensitive(button_of(sheet->window(), "Send")));
  EXPECT_TRUE(gtk_widget_get_sensitive(button_of(sheet->window(), "Don't Send")));
  press("Don't Send");
  EXPECT_EQ(dismissed, 1);
  sheet.reset();  // its owner drops it
  hold_build = false;
  for (int i = 0; i < 400 && mailed.empty(); ++i) {
    std::this_thread::sleep_for(5ms);
    spin();
  }
  ASSERT_EQ(mailed.size(), 1u);
  EXPECT_EQ(dismissed, 1) << "closed once";
  std::filesystem::remove(mailed[0].second);
}

TEST(ReportOfferBar, TitleByKindAndOneLine) {
  adw_init();
  int reviews = 0, dismissals = 0;
  ReportOfferBar bar([&] { ++reviews; }, [&] { ++dismissals; });
  g_object_ref_sink(bar.widget());
  EXPECT_TRUE(bar.state().is_null()) << "hidden without an offer";
  bar.show(std::pair{std::string("export-failed"), std::string("first line\nsecond line")});
  EXPECT_EQ(bar.state()["title"], "Export failed. Send a report?");
  bar.show(std::pair{std::string("panic"), std::string("m")});
  EXPECT_EQ(bar.state()["title"], "Something went wrong. Send a report?");
  GtkWidget* message = find(bar.widget(), [](GtkWidget* w) {
    return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == "m";
  });
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(gtk_label_get_single_line_mode(GTK_LABEL(message)));
  EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(message)), PANGO_ELLIPSIZE_END);
  g_signal_emit_by_name(find(bar.widget(),
                             [](GtkWidget* w) {
                               return GTK_IS_BUTTON(w) &&
                                      std::string(gtk_button_get_label(GTK_BUTTON(w))) == "Not Now";
                             }),
                        "clicked");
  EXPECT_EQ(dismissals, 1);
  EXPECT_EQ(reviews, 0);
  bar.show(std::nullopt);
  EXPECT_TRUE(bar.state().is_null());
  g_object_unref(bar.widget());
}

}  // namespace
}  // namespace quarnel::app::gtk
