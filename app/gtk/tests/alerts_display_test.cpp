/*
 * Puts up real alerts and answers them as a reader would, checking their texts, buttons and
 * callbacks. Each display test opens an alert, runs the main loop with spin, finds the dialog
 * among GTK's toplevels by its heading, and answers it. The callbacks write to locals of the test,
 * so an alert must be answered before those go out of scope. The last test checks how a response
 * id is turned into a button position and opens no dialog.
 */
#include "quarnel/app/alerts.hpp"

#include <gtest/gtest.h>

#include <adwaita.h>

#include <optional>
#include <string>

namespace quarnel::app::gtk {
namespace {

// Handles what is pending without blocking. The limit of 100 turns keeps a source that is always
// ready from hanging the test.
void spin() {
  for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i)
    g_main_context_iteration(nullptr, FALSE);
}

// Only visible dialogs count, so null means that no such alert is on screen, even if a closed one
// is still in GTK's list.
AdwMessageDialog* find_alert(const std::string& heading) {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    g_object_unref(w);  // the list keeps its own reference
    if (ADW_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w) &&
        heading == adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(w)))
      return ADW_MESSAGE_DIALOG(w);
  }
  return nullptr;
}

// Searches depth first, because a dialog's buttons sit deep inside its own widget tree. The label
// must match in full.
GtkWidget* find_button(GtkWidget* w, const std::string& label) {
  if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
      label == gtk_button_get_label(GTK_BUTTON(w)))
    return w;
  for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = find_button(c, label)) return found;
  return nullptr;
}

// As the reader answers: a button by its label, or Escape ("").
void answer(AdwMessageDialog* d, const std::string& label) {
  if (label.empty()) {
    gtk_window_close(GTK_WINDOW(d));
  } else {
    GtkWidget* b = find_button(GTK_WIDGET(d), label);
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's own
    // checks still run.
    ASSERT_NE(b, nullptr) << label;
    g_signal_emit_by_name(b, "clicked");
  }
  // Lets the answer and the closing be handled before the caller looks at the results.
  spin();
}

std::string body_of(AdwMessageDialog* d) {
  const char* body = adw_message_dialog_get_body(d);
  return body ? body : "";
}

class AlertsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { adw_init(); }
  void TearDown() override {
    // No alert outlives its test.
    spin();
  }
};

// Response ids are the button positions written as text, so "1" is the disabled "New Window".
// Escape gives 0 here, the same as the default button.
TEST_F(AlertsTest, AskAnswersThePositionAndGreysOutTheDisabled) {
  struct Case {
    const char* button;  // what the reader picks ("" for Escape)
    std::optional<int> answer;
  };
  const Case cases[] = {{"Here", 0}, {"Browser", 2}, {"", 0}};
  for (const auto& c : cases) {
    // Starts empty so that a callback that was never called can't pass for the answer 0.
    std::optional<int> got;
    int calls = 0;
    alerts::ask("Open the link?", "Where should it open?", {"Here", "New Window", "Browser"}, {1},
                [&](int p) {
                  got = p;
                  ++calls;
                });
    spin();
    AdwMessageDialog* d = find_alert("Open the link?");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(body_of(d), "Where should it open?");
    EXPECT_EQ(std::string(adw_message_dialog_get_response_label(d, "2")), "Browser");
    EXPECT_TRUE(adw_message_dialog_get_response_enabled(d, "0"));
    EXPECT_FALSE(adw_message_dialog_get_response_enabled(d, "1"));
    EXPECT_TRUE(adw_message_dialog_get_response_enabled(d, "2"));
    EXPECT_EQ(std::string(adw_message_dialog_get_default_response(d)), "0");
    answer(d, c.button);
    EXPECT_EQ(got, c.answer) << c.button;
    // Picking a button also closes the dialog, and the two together must still report a single
    // answer.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(find_alert("Open the link?"), nullptr) << "the alert is gone";
  }
}

TEST_F(AlertsTest, ConfirmIsTrueOnlyForTheConfirmingButton) {
  struct Case {
    const char* button;
    bool answer;
  };
  for (const auto& c : {Case{"Open", true}, Case{"Cancel", false}, Case{"", false}}) {
    // An optional tells a callback with false from no callback at all: Cancel and Escape must both
    // report.
    std::optional<bool> got;
    alerts::confirm("Open the favorite?", "It is on another server.", "Open",
                    [&](bool yes) { got = yes; });
    spin();
    AdwMessageDialog* d = find_alert("Open the favorite?");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(adw_message_dialog_get_response_label(d, "0")), "Open");
    EXPECT_EQ(std::string(adw_message_dialog_get_response_label(d, "1")), "Cancel");
    // Escape is Cancel.
    EXPECT_EQ(std::string(adw_message_dialog_get_close_response(d)), "1");
    answer(d, c.button);
    EXPECT_EQ(got, c.answer) << c.button;
    EXPECT_EQ(find_alert("Open the favorite?"), nullptr);
  }
}

// Both calls return while the alert is still up. The difference checked is the callback: inform
// takes none, and show runs its own once the alert has been answered.
TEST_F(AlertsTest, InformOverAWindowReturnsAtOnceAndShowWaitsForTheReader) {
  GtkWidget* window = gtk_window_new();
  gtk_window_present(GTK_WINDOW(window));
  spin();

  alerts::inform("The page couldn't be printed.", "No printer.", GTK_WINDOW(window));
  spin();
  AdwMessageDialog* d = find_alert("The page couldn't be printed.");
  ASSERT_NE(d, nullptr) << "inform has returned with its alert still up";
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(d)), GTK_WINDOW(window));
  EXPECT_EQ(std::string(adw_message_dialog_get_response_label(d, "0")), "OK");
  answer(d, "OK");
  EXPECT_EQ(find_alert("The page couldn't be printed."), nullptr);

  bool done = false;
  alerts::show("The image couldn't be saved.", "The disk is full.", GTK_WINDOW(window),
               [&] { done = true; });
  spin();
  d = find_alert("The image couldn't be saved.");
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(done) << "show ends only when the alert does";
  answer(d, "");
  EXPECT_TRUE(done);
  // GTK holds on to a toplevel until it is destroyed, so without this the window would stay in the
  // list for later tests.
  gtk_window_destroy(GTK_WINDOW(window));
}

// With 3 buttons only 0 to 2 are positions: "2" gives 2 and "3" gives -1. Names, trailing
// characters, an empty or null id and a number too large for an int give -1 too.
TEST(AlertPositions, OnlyItsOwnButtons) {
  struct Case {
    const char* response;
    int buttons;
    int position;
  };
  const Case cases[] = {
      {"0", 3, 0}, {"2", 3, 2},   {"3", 3, -1}, {"-1", 3, -1},    {"close", 3, -1},
      {"", 3, -1}, {"1x", 3, -1}, {"0", 0, -1}, {nullptr, 2, -1}, {"99999999999999999999", 3, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(alerts::position_of(c.response, c.buttons), c.position)
        << (c.response ? c.response : "null");
}

}  // namespace
}  // namespace quarnel::app::gtk
