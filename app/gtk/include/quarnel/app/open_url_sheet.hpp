#pragma once
// The small dialog in which the reader types or pastes a link to open: a repository,
// folder, file or request on GitHub or GitLab, or a Markdown document on the web.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace quarnel::app::gtk::open_url_sheet {

inline constexpr const char* kTitle = "Open URL";
inline constexpr const char* kInformative =
    "A GitHub or GitLab repository, folder or file, on any branch, or a link to a Markdown "
    "document.";

// What the field starts with: a copied HTTPS link with a host, trimmed; else nothing.
std::string prefill(const std::optional<std::string>& text);

// `open` gets the field's text, trimmed, when "Open" was chosen and something remains.
void run(GtkWindow* parent, const std::string& prefilled, std::function<void(std::string)> open);

}  // namespace quarnel::app::gtk::open_url_sheet
