#pragma once
// The words that elements print of their own (Figure 1, Contents, the alternative text
// of a mail link) in the text's language. Built-in bundles of "key = value" lines, one
// per language or language and region; a term a bundle lacks comes from the language's
// bundle, then from English. Every result is a static text.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "morvane/library/text/lang.hpp"
#include "morvane/utils/shared_string.hpp"

namespace morvane::library {
class StyleChain;
}

namespace morvane::library::text {

// A bundle code is a language code, or a language code, "-" and a region code (fr-CA).
struct LanguageBundle {
  std::string_view code;
  std::string_view text;
};

// Every built-in bundle, ordered by code, a region's bundle right after its language's.
std::span<const LanguageBundle> language_bundles();

// Keys and values borrow the bundle's text.
using TermMap = std::unordered_map<std::string_view, std::string_view>;

inline constexpr std::string_view kBundleLineWithoutEquals =
    "malformed translation file: line without \"=\"";
inline constexpr std::string_view kBundleEmptyValue =
    "malformed translation file: empty translation value";
inline constexpr std::string_view kBundleDuplicateKey = "malformed translation file: duplicate key";

// Reads one bundle's lines: "key = value", or a comment starting with "#".
std::expected<TermMap, std::string_view> parse_bundle_text(std::string_view text);

// The bundle whose code is exactly that of `lang` and `region`, read once per process;
// empty when there is none.
std::expected<std::shared_ptr<const TermMap>, std::string_view> parse_language_bundle(
    Lang lang, std::optional<Region> region);

// The term for `key`: the region's bundle, else the language's, else English. Every key
// an element asks for is in English; the tests hold the built-in data to that, and a
// defect there gives the empty text.
std::string_view localized_str(Lang lang, std::optional<Region> region, std::string_view key);

// The same for the text language and region a style chain gives.
std::string_view localized_str_in(const StyleChain& styles, std::string_view key);

// Elements that print a word of their own specialise this with their term key:
//   template <> struct LocalName<HeadingElem> { static constexpr std::string_view key = "heading";
//   };
template <class E>
struct LocalName;

template <class E>
std::string_view local_name(Lang lang, std::optional<Region> region) {
  return localized_str(lang, region, LocalName<E>::key);
}

template <class E>
std::string_view local_name_in(const StyleChain& styles) {
  return localized_str_in(styles, LocalName<E>::key);
}

// The element table's local-name slot for a key: takes the codes as text; a code that
// is no language (or no region) counts as none.
utils::SharedString local_name_of(std::string_view key, std::string_view lang,
                                  std::optional<std::string_view> region);

template <class E>
utils::SharedString local_name_slot(std::string_view lang, std::optional<std::string_view> region) {
  return local_name_of(LocalName<E>::key, lang, region);
}

}  // namespace morvane::library::text
