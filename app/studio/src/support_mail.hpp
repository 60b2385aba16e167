#pragma once
// A new message in the reader's mail application: through the desktop's e-mail portal,
// else (no portal answers) through a mailto link, which carries no attachment.

#include <gtk/gtk.h>

#include <string>

namespace quarnel::app::studio {

void compose_mail(GtkWindow* parent, const std::string& address, const std::string& subject,
                  const std::string& body);

}  // namespace quarnel::app::studio
