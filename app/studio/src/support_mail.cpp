/*
 * Each function hands gtk::compose_email a message and a fallback taking a window: a mailto link
 * for a plain mail, the bundle in the file manager for a report.
 */
#include "support_mail.hpp"

#include "platform_gtk.hpp"
#include "quarnel/app/compose_email.hpp"
#include "quarnel/app/report_uploader.hpp"
#include "quarnel/app/support.hpp"

namespace quarnel::app::studio {

void compose_mail(GtkWindow* parent, const std::string& address, const std::string& subject,
                  const std::string& body) {
  // Captured by value below, so the fallback keeps its own copy if it runs after this returns.
  const std::string link = support::mailto(address, subject, body);
  gtk::compose_email(parent, address, subject, body,
                     [link](GtkWindow* window) { open_external_uri(window, link); });
}

void mail_report(GtkWindow* parent, const std::string& id, const std::string& zip) {
  gtk::compose_email(parent, support::email(), support::report_subject(id),
                     support::report_body(id), {zip},
                     [zip](GtkWindow* window) { reveal_files(window, {zip}); });
}

}  // namespace quarnel::app::studio
