// The Privacy pane: whether previews load images from the web, what the application sends
// where, and a way to send feedback.

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/settings_window.hpp"
#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app::gtk {

namespace rows = settings_rows;

// Makes two groups, one for remote images and one for reports and feedback, and returns the page
// for the caller to place. The row and button callbacks keep references into impl, so impl has to
// outlive the page.
GtkWidget* build_privacy_page(SettingsWindow::Impl& impl) {
  GtkWidget* page = adw_preferences_page_new();
  adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page), "Privacy");
  adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(page), "security-medium-symbolic");

  // Read when a preview's page next finishes loading: pages shown keep what they have.
  GtkWidget* images = rows::group(nullptr);
  // Stored values and visible labels are paired by position: picking the second row stores
  // "always", not its label. A new value therefore has to go in at the same place in both lists.
  rows::add(images, rows::choice(impl.services.defaults, settings::defaults::key::remote_images,
                                 "Remote images", {"ask", "always"},
                                 {"Ask in each document", "Always load"}));
  rows::add(images, rows::caption("Images from the web can tell their servers when a document is "
                                  "opened. Loaded images are fetched by the app over HTTPS "
                                  "without cookies."));
  adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(images));

  GtkWidget* reports = rows::group("Error reports");
  GtkWidget* stays = gtk_label_new(
      "Documents never leave this computer. Quarnel Studio has no analytics and no Quarnel "
      "account, and connects to nothing on its own. Tokens you add in Accounts stay on this "
      "computer.");
  gtk_label_set_wrap(GTK_LABEL(stays), TRUE);
  // A wrapped label centers its text block by default; 0 moves it to the start edge, in line with
  // the other rows.
  gtk_label_set_xalign(GTK_LABEL(stays), 0);
  rows::add(reports, stays);
  GtkWidget* offer = gtk_label_new(
      "If something fails, the app can offer to send a report. You see every file it contains "
      "first; documents are anonymized by default, and nothing is sent until you press Send.");
  gtk_label_set_wrap(GTK_LABEL(offer), TRUE);
  gtk_label_set_xalign(GTK_LABEL(offer), 0);
  gtk_widget_add_css_class(offer, "dim-label");
  gtk_widget_set_margin_top(offer, 6);
  rows::add(reports, offer);
  GtkWidget* feedback = gtk_button_new_with_label("Send Feedback…");
  gtk_widget_set_halign(feedback, GTK_ALIGN_START);
  gtk_widget_set_margin_top(feedback, 12);
  // The callback is tested when the button is pressed, not when the page is built, so a
  // send_feedback set later still works, and with none set a press does nothing.
  rows::on_clicked(feedback, [&impl] {
    if (impl.services.send_feedback) impl.services.send_feedback();
  });
  rows::add(reports, feedback);
  adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(reports));
  return page;
}

}  // namespace quarnel::app::gtk
