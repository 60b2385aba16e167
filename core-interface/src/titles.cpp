// The titles a document is shared and spoken under.

#include <unicode/uchar.h>

#include <array>
#include <utility>

#include "quarnel/folder/one_line.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/util/utf8.hpp"
#include "text_tools.hpp"

namespace quarnel::ffi::tools {

namespace {

// Trims text and derives titles from documents and file names. Text to be trimmed or spoken is
// first made valid UTF-8, then judged by code point with Unicode properties, so white space beyond
// ASCII counts too. share_title takes a heading from the rendered outline, and spoken_title
// rewrites a name into words that can be read aloud.
bool white(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
bool alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

// Changes A to Z only; the bytes of longer UTF-8 characters pass through untouched.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is folded, so the suffix must be given in lower case.
bool ends_with_folded(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const auto tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (ascii_lower(tail[i]) != suffix[i]) return false;
    }
    return true;
}

}  // namespace

std::string trim(std::string_view text) {
    const std::string valid = utf8::lossy(text);
    // The size serves as "nothing found yet". If all is white space, begin stays there and end
    // stays 0, which gives an empty result. For " ab " they become 1 and 3.
    std::size_t begin = valid.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < valid.size();) {
        // next moves pos past the character, so its start is kept first.
        const std::size_t at = pos;
        if (!white(utf8::next(valid, pos))) {
            if (begin == valid.size()) begin = at;
            end = pos;
        }
    }
    return begin < end ? valid.substr(begin, end - begin) : std::string();
}

std::string share_title(std::string_view markdown, std::string fallback) {
    const auto r = ::quarnel::render::render_styled(markdown, format::Format::Markdown, dialect::Dialect{},
                                                    ::quarnel::render::Style::Preview);
    if (r.outline.empty()) return fallback;
    // The first outline entry is used whatever its level; if it shrinks to nothing, the fallback
    // is returned.
    std::string title = ::quarnel::share::one_line(r.outline.front().text);
    return title.empty() ? fallback : title;
}

// The steps run in order: trim, drop one extension, split into words, spell out versions.
// "release_notes-v2.md" becomes "release notes version 2".
std::string spoken_title(std::string_view title) {
    const std::string valid = utf8::lossy(title);
    std::u32string chars;
    for (std::size_t pos = 0; pos < valid.size();) chars.push_back(utf8::next(valid, pos));
    std::size_t begin = 0;
    std::size_t end = chars.size();
    while (begin < end && white(chars[begin])) ++begin;
    while (end > begin && white(chars[end - 1])) --end;
    std::u32string text = chars.substr(begin, end - begin);

    std::string narrow;
    for (const char32_t c : text) utf8::append(narrow, c);
    static constexpr std::array<std::string_view, 5> kExtensions = {".markdown", ".md", ".asciidoc", ".adoc", ".txt"};
    for (const auto ext : kExtensions) {
        // The name must be longer than the extension, so a title that is just ".md" is kept. Only
        // one extension goes: "a.md.txt" leaves "a.md".
        if (narrow.size() > ext.size() && ends_with_folded(narrow, ext)) {
            text.resize(text.size() - ext.size());  // the extension is ASCII: one character a byte
            break;
        }
    }

    // Replacements are one for one, so an index means the same place in both strings.
    std::u32string spoken = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'_' || c == U'-') {
            spoken[i] = U' ';
        } else if (c == U'.' && i > 0 && i + 1 < text.size() && alphabetic(text[i - 1]) && alphabetic(text[i + 1])) {
            // A dot becomes a space only between letters: "node.js" is split, while "2.1" keeps
            // its dot.
            spoken[i] = U' ';
        }
    }

    std::string out;
    std::size_t pos = 0;
    while (pos < spoken.size()) {
        while (pos < spoken.size() && white(spoken[pos])) ++pos;
        std::size_t stop = pos;
        while (stop < spoken.size() && !white(spoken[stop])) ++stop;
        // Happens when only white space was left, for example after a final hyphen was turned into
        // a space.
        if (stop == pos) break;
        if (!out.empty()) out += ' ';
        std::size_t from = pos;
        // A v counts as a version only at the start of a word and before an ASCII digit: "v2.1"
        // becomes "version 2.1", while "video" stays.
        if (stop - pos >= 2 && (spoken[pos] == U'v' || spoken[pos] == U'V') && spoken[pos + 1] >= U'0' &&
            spoken[pos + 1] <= U'9') {
            out += "version ";
            from = pos + 1;
        }
        for (std::size_t i = from; i < stop; ++i) utf8::append(out, spoken[i]);
        pos = stop;
    }
    return out;
}

}  // namespace quarnel::ffi::tools
