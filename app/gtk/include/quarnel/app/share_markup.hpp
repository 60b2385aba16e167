#pragma once
// A shared review's Markdown as the share sheet previews it for a person: inline emphasis,
// code spans and links styled, while headings, list markers and the line structure stay as
// written. Every run of text is escaped, so nothing in a note is read as Pango markup.

#include <string>
#include <string_view>

namespace quarnel::app::gtk {

// Pango markup for a label; the input may be any bytes (invalid UTF-8 shows as U+FFFD).
std::string inline_markdown_markup(std::string_view markdown);

}  // namespace quarnel::app::gtk
