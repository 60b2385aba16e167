#pragma once
// Small edits of HTML the sanitiser wrote, where every attribute value stands in double
// quotes and a quote inside a value is a reference. Not a general HTML parser.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarnel::exports::htmlpost {

// The byte range of the value of ` name="…"` in a tag's attribute text, quotes excluded.
std::optional<std::pair<std::size_t, std::size_t>> attr_range(std::string_view attrs,
                                                              std::string_view name);

// The text with &lt; &gt; &amp; &quot; &apos; &nbsp; and numeric references decoded;
// anything else stays as written.
std::string unescape(std::string_view text);

}  // namespace quarnel::exports::htmlpost
