#pragma once
// A copy of a Markdown (or AsciiDoc) document that keeps its shape but not its content:
// every letter becomes "X" or "x" and every digit "0", except the syntax a problem report
// needs to reproduce a rendering fault (fence languages, front-matter keys, Mermaid
// keywords, HTML names, markers and link prefixes). Character count is kept exactly.

#include <span>
#include <string>
#include <string_view>

namespace quarnel::review::anonymize {

std::string anonymize(std::string_view text);
std::string scrub(std::string_view text);
// The word unchanged when its ASCII-lowercased form is one of `names`, else scrubbed.
void push_name(std::string& out, std::string_view word, std::span<const std::string_view> names);
// Words of a Mermaid line: kept when `keep` accepts them, else scrubbed; the rest copied.
void scrub_words(std::string_view line, std::string& out, bool (*keep)(std::string_view word));

}  // namespace quarnel::review::anonymize
