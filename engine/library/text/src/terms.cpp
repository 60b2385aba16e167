// The built-in term bundles (data/terms.txt, written into terms_bundles.inc at
// configure time), their line reader and the lookup with its two fallbacks. Both
// lookups are memoised: a bundle is read once, a term found once per language, region
// and key.

#include "morvane/library/text/terms.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "morvane/library/text/style.hpp"
#include "white_space.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::library::text {
namespace {

#include "terms_bundles.inc"

// The presence byte keeps a key without a region apart from one with a region, whatever bytes
// follow it.
void hash_locale(utils::StableHasher& h, Lang lang, std::optional<Region> region) {
  lang.hash(h);
  h.write_u8(region.has_value() ? 1 : 0);
  if (region) region->hash(h);
}

}  // namespace

std::span<const LanguageBundle> language_bundles() { return kLanguageBundles; }

// Takes one "key = value" pair per line and stops at the first bad line with one of three fixed
// messages. Blank lines at either end are trimmed off beforehand, but one in the middle has no "="
// and is an error.
std::expected<TermMap, std::string_view> parse_bundle_text(std::string_view text) {
  TermMap out;
  text = trim_white_space(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The last line may lack a newline: npos is cut down to the text's size, and the position then
    // lands past the end and stops the loop.
    const std::size_t nl = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Comes before the search for "=", so a comment need not contain one.
    if (trim_white_space(line).starts_with('#')) continue;
    // The key and value are split at the untrimmed line's first "=": a value may hold
    // more of them.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::unexpected(kBundleLineWithoutEquals);
    // "a = b = c" gives the key "a" and the value "b = c".
    const std::string_view value = trim_white_space(line.substr(eq + 1));
    if (value.empty()) return std::unexpected(kBundleEmptyValue);
    // emplace does not overwrite, so a repeated key is reported instead of the later line winning.
    if (!out.emplace(trim_white_space(line.substr(0, eq)), value).second)
      return std::unexpected(kBundleDuplicateKey);
  }
  return out;
}

// A language without a bundle gives an empty map, not an error. An error means that a bundle
// exists but could not be parsed, and it is memoised like any other result.
std::expected<std::shared_ptr<const TermMap>, std::string_view> parse_language_bundle(
    Lang lang, std::optional<Region> region) {
  using Result = std::expected<std::shared_ptr<const TermMap>, std::string_view>;
  using Cache = memo::Cache<Result>;
  static Cache& cache = Cache::make();
  utils::StableHasher h;
  hash_locale(h, lang, region);
  return memo::memoize(cache, h.finish128(), [&]() -> Result {
    // Builds the code that bundles are listed under, such as "pt" or "pt-BR". The match is exact;
    // falling back from region to language is left to localized_str.
    std::string code(lang.as_str());
    if (region) {
      code += '-';
      code += region->as_str();
    }
    for (const LanguageBundle& b : kLanguageBundles) {
      if (b.code != code) continue;
      auto map = parse_bundle_text(b.text);
      if (!map) return std::unexpected(map.error());
      return std::make_shared<const TermMap>(std::move(*map));
    }
    return std::make_shared<const TermMap>();
  });
}

// For German in Austria this tries "de-AT", then "de", then English, and gives an empty view if
// none has the key. The fallback works per key, so a regional bundle needs to hold only the terms
// that differ.
std::string_view localized_str(Lang lang, std::optional<Region> region, std::string_view key) {
  using Cache = memo::Cache<std::string_view>;
  static Cache& cache = Cache::make();
  utils::StableHasher h;
  hash_locale(h, lang, region);
  h.write_str(key);
  return memo::memoize(cache, h.finish128(), [&]() -> std::string_view {
    auto find = [&](Lang l, std::optional<Region> r) -> std::optional<std::string_view> {
      auto bundle = parse_language_bundle(l, r);
      // A bundle that fails to parse counts as one without the term, so the search goes on and the
      // error is not passed to the caller.
      if (!bundle) return std::nullopt;
      auto it = (*bundle)->find(key);
      if (it == (*bundle)->end()) return std::nullopt;
      return it->second;
    };
    if (region) {
      if (auto v = find(lang, region)) return *v;
    }
    if (auto v = find(lang, std::nullopt)) return *v;
    return find(Lang::kEnglish, std::nullopt).value_or(std::string_view{});
  });
}

std::string_view localized_str_in(const StyleChain& styles, std::string_view key) {
  const Locale locale = locale_in(styles);
  return localized_str(locale.lang, locale.region, key);
}

// An unreadable language code becomes English. An unreadable region is dropped, which leaves the
// plain language to answer.
utils::SharedString local_name_of(std::string_view key, std::string_view lang,
                                  std::optional<std::string_view> region) {
  const Lang l = Lang::parse(lang).value_or(Lang::kEnglish);
  std::optional<Region> r;
  if (region) r = Region::parse(*region);
  return utils::SharedString(localized_str(l, r, key));
}

}  // namespace morvane::library::text
