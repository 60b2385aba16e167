#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace quarnel::app::gtk {

// Opens a new message in the desktop's mail client through the e-mail portal. An empty address
// or subject is left out. When no portal answers (not cancelled by the reader), `fallback` runs
// with the parent window if it is still open, else with null: callers open a mailto link there.
// `attachments` are paths of files the message carries.
void compose_email(GtkWindow* parent, const std::string& address, const std::string& subject,
                   const std::string& body, std::function<void(GtkWindow*)> fallback);
// The same with the files at `attachments` attached.
void compose_email(GtkWindow* parent, const std::string& address, const std::string& subject,
                   const std::string& body, const std::vector<std::string>& attachments,
                   std::function<void(GtkWindow*)> fallback);

}  // namespace quarnel::app::gtk
