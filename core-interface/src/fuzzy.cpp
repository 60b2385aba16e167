// Scoring of a query against a short text, word by word, as quick open ranks headings.

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <utility>

#include "quarnel/util/utf8.hpp"
#include "text_tools.hpp"

namespace quarnel::ffi::tools {

namespace {

// Every character replaced by its full lower-case mapping, one character at a time: the
// mapping of a lone character has no context, so a final sigma stays a plain sigma.
std::u32string lower(std::string_view text) {
    // Malformed UTF-8 is replaced before decoding, so the loop below walks valid text only.
    const std::string valid = utf8::lossy(text);
    std::u32string out;
    out.reserve(valid.size());
    std::size_t pos = 0;
    while (pos < valid.size()) {
        const char32_t c = utf8::next(valid, pos);
        // Two units are enough: a character takes one UTF-16 unit, or two when it lies above
        // U+FFFF.
        UChar src[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(src, n, c);
        UChar dst[8];
        UErrorCode status = U_ZERO_ERROR;
        // One character can map to several, hence the larger target. If the mapping fails or does
        // not fit, the simple one-to-one mapping below is used, so no character is dropped.
        const int32_t m = u_strToLower(dst, 8, src, n, "", &status);
        if (U_FAILURE(status) || m > 8) {
            out.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
            continue;
        }
        // The loop has no increment of its own: U16_NEXT moves i on by one unit, or by two for a
        // surrogate pair.
        for (int32_t i = 0; i < m;) {
            UChar32 l;
            U16_NEXT(dst, i, m, l);
            out.push_back(static_cast<char32_t>(l));
        }
    }
    return out;
}

bool alphanumeric(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool white(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

// Rewards matches at word starts: 24 at the very beginning, 18 after a character that is no letter
// or number, such as a space or hyphen, and 10 inside a word.
std::int64_t start_value(const std::u32string& c, std::size_t i) {
    std::int64_t v = (i == 0 || !alphanumeric(c[i - 1])) ? 18 : 10;
    if (i == 0) v += 6;
    return v;
}

// Matches the rest of the word from a fixed start, taking the nearest next occurrence each time.
// For "ab", the text "ab" gives 24 + 10 + 12 = 46, while "a b" gives 24 + 18 - 1 = 41. A late
// start costs at most 5 and a gap at most 10.
std::optional<std::int64_t> greedy(const std::u32string& c, std::u32string_view t, std::size_t s) {
    std::int64_t score = start_value(c, s) - static_cast<std::int64_t>(std::min<std::size_t>(s, 20) / 4);
    std::size_t prev = s;
    for (std::size_t k = 1; k < t.size(); ++k) {
        const std::size_t i = c.find(t[k], prev + 1);
        if (i == std::u32string::npos) return std::nullopt;
        score += start_value(c, i);
        if (i == prev + 1) {
            score += 12;
        } else {
            score -= static_cast<std::int64_t>(std::min<std::size_t>(i - prev - 1, 10));
        }
        prev = i;
    }
    return score;
}

// Needs a non-empty word, as t[0] is read at once. Every start is tried because the first need not
// be best: for "ab" in "axxab", start 0 scores 31 and start 3 scores 32.
std::optional<std::int64_t> word_score(const std::u32string& c, std::u32string_view t) {
    std::optional<std::int64_t> best;
    for (std::size_t s = c.find(t[0]); s != std::u32string::npos; s = c.find(t[0], s + 1)) {
        const auto v = greedy(c, t, s);
        if (v && (!best || *v > *best)) best = v;
    }
    return best;
}

}  // namespace

// Every word must match, but each is searched in the whole candidate, so word order does not
// matter. A blank query scores 0 and thus matches everything.
std::optional<std::int64_t> fuzzy_score(std::string_view query, std::string_view candidate) {
    const std::u32string q = lower(query);
    const std::u32string c = lower(candidate);
    std::int64_t total = 0;
    std::size_t pos = 0;
    while (pos < q.size()) {
        while (pos < q.size() && white(q[pos])) ++pos;
        std::size_t end = pos;
        while (end < q.size() && !white(q[end])) ++end;
        if (end == pos) break;
        // Each word was lower-cased with the query: the word's own mapping is the same,
        // as every character maps alone.
        const auto w = word_score(c, std::u32string_view(q).substr(pos, end - pos));
        if (!w) return std::nullopt;
        total += *w;
        pos = end;
    }
    return total;
}

std::vector<std::uint32_t> rank(std::string_view query, const std::vector<std::string>& candidates) {
    std::vector<std::pair<std::int64_t, std::size_t>> scored;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (const auto s = fuzzy_score(query, candidates[i])) scored.emplace_back(*s, i);
    }
    // The stable sort keeps candidates with equal scores in their given order; a blank query
    // returns all of them unchanged.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::uint32_t> out;
    out.reserve(scored.size());
    for (const auto& [score, i] : scored) out.push_back(static_cast<std::uint32_t>(i));
    return out;
}

}  // namespace quarnel::ffi::tools
