#include "support_mail.hpp"

#include "platform_gtk.hpp"
#include "quarnel/app/compose_email.hpp"
#include "quarnel/app/support.hpp"

namespace quarnel::app::studio {

void compose_mail(GtkWindow* parent, const std::string& address, const std::string& subject,
                  const std::string& body) {
  const std::string link = support::mailto(address, subject, body);
  gtk::compose_email(parent, address, subject, body,
                     [link](GtkWindow* window) { open_external_uri(window, link); });
}

}  // namespace quarnel::app::studio
