/*
 * Parses the arguments, settles the language, then prints the words one per line, cut at the byte
 * offsets layout reports. The words are all checked before the first is printed, so a malformed
 * one leaves no partial output. Usage errors return 2, a missing language or bad UTF-8 returns 1.
 */
#include "hyphenate_command.hpp"

#include <unicode/uchar.h>

#include <string>
#include <string_view>
#include <vector>

#include "morvane/layout/lines.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::dev {

namespace {

// Only a word of letters is hyphenated in a paragraph; anything else stays whole here too.
bool letters_only(std::string_view word) {
  for (std::size_t at = 0; at < word.size();) {
    const auto dec = utils::decode_utf8(word, at);
    const char32_t c = dec.scalar;
    // ASCII is decided without ICU. Nothing from U+0080 to U+00A9 is alphabetic, so the lookup
    // starts at U+00AA.
    const bool letter =
        c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                 : c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
    if (!letter) return false;
    at += dec.length;
  }
  return true;
}

}  // namespace

int hyphenate_command(std::ostream& out, std::ostream& err, int argc, char** argv) {
  std::string_view tag;
  std::vector<std::string_view> words;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--lang" && i + 1 < argc) {
      tag = argv[++i];
    } else if (arg.starts_with("--")) {
      // An emptied tag leads to the usage message below. A `--lang` with no value after it lands
      // here too.
      tag = {};
      break;
    } else {
      words.push_back(arg);
    }
  }
  if (tag.empty() || words.empty()) {
    err << "usage: morvane-dev hyphenate --lang L WORD...\n";
    return 2;
  }
  // The region (de-CH, pt_BR) never chooses the patterns.
  const std::string_view code = tag.substr(0, tag.find_first_of("-_"));
  const auto lang = library::text::Lang::parse(code);
  if (!lang || code.size() != 2 || !layout::par::hyphenation::supported(*lang)) {
    err << "morvane-dev: no hyphenation patterns for \"" << tag << "\"\n";
    return 1;
  }
  for (const std::string_view word : words) {
    if (!utils::valid_utf8(word)) {
      err << "morvane-dev: a word is not UTF-8\n";
      return 1;
    }
  }
  std::vector<std::size_t> points;
  for (const std::string_view word : words) {
    points.clear();
    if (letters_only(word)) layout::par::hyphenation::syllable_breaks(*lang, word, points);
    std::size_t from = 0;
    // Points are byte offsets in rising order: 2 and 5 in "abcdefg" give "ab-cde-fg". With none,
    // the word prints whole.
    for (const std::size_t p : points) {
      out << word.substr(from, p - from) << '-';
      from = p;
    }
    out << word.substr(from) << '\n';
  }
  return 0;
}

}  // namespace morvane::dev
