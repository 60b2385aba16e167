#pragma once
// Escaping and decoding shared by the render, the tree passes and the exports.
// (Text operations over the parse tree live with the Markdown parser.)

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::text {

// For XML text and attribute values: the five entities; control characters other than
// tab, line feed and carriage return are removed.
std::string escape_xml(std::string_view text);

// For HTML text and attribute values: & < > and the double quote.
std::string escape_html(std::string_view text);

// "%XX" with two hexadecimal digits becomes that byte; other "%" stay; "+" stays.
// The result is read as UTF-8, invalid sequences becoming U+FFFD.
std::string percent_decode(std::string_view text);

// The text cut after every line feed, each piece keeping its ending (as the line passes
// read a document: rewriting them never adds or removes a line).
std::vector<std::string_view> lines_with_endings(std::string_view text);

// The lines of a source text without their endings: a line feed, a carriage return or both.
std::vector<std::string_view> source_lines(std::string_view text);

}  // namespace quarnel::text
