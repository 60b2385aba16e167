#pragma once
// The finishing pass: the custom elements of the cleaned preview HTML become the HTML that
// the preview, the standalone page or an EPUB book shows.

#include <string>
#include <string_view>

#include "quarnel/html/layout.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/html/services.hpp"
#include "quarnel/html/style.hpp"

namespace quarnel::html {

// It cannot fail: markup it does not expect is copied unchanged.
std::string finish(std::string_view html, Style style,
                   const html::Services& services = html::services());
// The same on `html` in place. `spare` is scratch memory (its text is lost): handing in a
// buffer the caller no longer needs, as large as the page, spares fresh memory.
void finish(std::string& html, std::string& spare, Style style,
            const html::Services& services = html::services());
// finish() of a page that Config::clean_marked() gave (with `complete` as it said), or its
// clean_marked_written() with the annotations of `style`, the same as finish() of what
// clean() gives. False, the page left as it is, when the page holds
// a custom element: its phases need the page as clean() writes it.
bool finish_marked(std::string& html, std::string& spare, Style style,
                   const html::Services& services, bool complete);
// The same, told by the cleaner what the page may still hold: it is looked for only then.
bool finish_marked(std::string& html, std::string& spare, Style style,
                   const html::Services& services, bool complete, const MarkedLeft& left);

}  // namespace quarnel::html
