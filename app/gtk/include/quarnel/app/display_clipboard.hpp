#pragma once
// The clipboard of the default display, for every window and sheet that copies.

#include <string>

namespace quarnel::app::gtk {

void clipboard_set_text(const std::string& text);
// HTML with its plain-text form, so pasting into plain fields still works.
void clipboard_set_html(const std::string& html, const std::string& plain);

}  // namespace quarnel::app::gtk
