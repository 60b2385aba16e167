#pragma once
// Escaping and decoding shared by the render, the tree passes and the exports.
// (Text operations over the parse tree live with the Markdown parser.)

#include <string>
#include <string_view>

namespace quarnel::text {

// For XML text and attribute values: the five entities; control characters other than
// tab, line feed and carriage return are removed.
std::string escape_xml(std::string_view text);

// For HTML text and attribute values: & < > and the double quote.
std::string escape_html(std::string_view text);

// "%XX" with two hexadecimal digits becomes that byte; other "%" stay; "+" stays.
// The result is read as UTF-8, invalid sequences becoming U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace quarnel::text
