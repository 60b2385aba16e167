#pragma once
// A new message in the reader's mail application: through the desktop's e-mail portal,
// else (no portal answers) through a mailto link, which carries no attachment.

#include <gtk/gtk.h>

#include <string>

namespace quarnel::app::studio {

void compose_mail(GtkWindow* parent, const std::string& address, const std::string& subject,
                  const std::string& body);

// A mail to the support address with a report's bundle attached; when no portal answers, the
// bundle shown in the file manager for the reader to attach by hand.
void mail_report(GtkWindow* parent, const std::string& id, const std::string& zip);

}  // namespace quarnel::app::studio
