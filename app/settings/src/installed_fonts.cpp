#include "quarnel/app/installed_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <map>

#include "quarnel/app/natural_order.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::app::settings {

namespace {

struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

// Fonts whose family matches `family` (any when null), with their family names and spacing.
FontSet list_fonts(const char* family) {
  FcPattern* pattern = family ? FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr)
                              : FcPatternCreate();
  if (!pattern) return nullptr;
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_FILE, nullptr);
  FontSet set(objects ? FcFontList(nullptr, pattern, objects) : nullptr);
  if (objects) FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return set;
}

std::optional<std::string> first_family(FcPattern* font) {
  FcChar8* name = nullptr;
  if (FcPatternGetString(font, FC_FAMILY, 0, &name) != FcResultMatch || !name) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(name));
}

bool fixed_pitch(FcPattern* font) {
  int spacing = FC_PROPORTIONAL;
  if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) != FcResultMatch) return false;
  // Dual-width fonts (wide CJK beside narrow Latin) are the usual code fonts too.
  return spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
}

// Whether valid UTF-8 holds more than `limit` user-perceived characters (extended grapheme
// clusters): a letter with its accents or an emoji sequence counts once. Counting stops
// just past the limit, so a long name costs no more than a short one.
bool longer_than(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return false;  // a cluster takes at least one byte
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, decltype(&utext_close)> ut(
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status),
      &utext_close);
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> it(
      ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
  if (U_SUCCESS(status)) ubrk_setUText(it.get(), ut.get(), &status);
  // Without ICU's break rules the code points are the nearest count, and never fewer.
  if (U_FAILURE(status) || !it) return util::utf8::count_chars(text) > limit;
  std::size_t clusters = 0;
  ubrk_first(it.get());
  while (ubrk_next(it.get()) != UBRK_DONE)
    if (++clusters > limit) return true;
  return false;
}

}  // namespace

namespace installed_fonts {

std::optional<std::string> quoted(std::string_view family) {
  // The name ends up inside a style sheet: anything that could close the string, the
  // declaration or the element it sits in is refused or escaped.
  if (family.empty() || !util::utf8::is_valid(family) || longer_than(family, 200))
    return std::nullopt;
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < family.size()) {
    const std::size_t start = pos;
    const char32_t c = util::utf8::next(family, pos);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == '<' || c == '>') return std::nullopt;
    if (c == '"' || c == '\\') out += '\\';
    out.append(family.substr(start, pos - start));
  }
  out += '"';
  return out;
}

std::optional<std::string> generic_family(Generic generic) {
  const char* name = generic == Generic::sans_serif ? "sans-serif"
                     : generic == Generic::serif    ? "serif"
                                                    : "monospace";
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
  if (!pattern) return std::nullopt;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  auto family = first_family(match);
  FcPatternDestroy(match);
  return family;
}

std::set<std::string> FontconfigListing::installed_family_names() const {
  std::set<std::string> out;
  for (const auto& f : installed_families()) out.insert(f.name);
  return out;
}

bool FontconfigListing::can_load_family(const std::string& name) const {
  if (name.empty()) return false;
  auto set = list_fonts(name.c_str());
  if (!set) return false;
  // fontconfig matches families ignoring case and blanks; the preview names it exactly.
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* value = nullptr;
    for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &value) == FcResultMatch; ++k)
      if (value && name == reinterpret_cast<const char*>(value)) return true;
  }
  return false;
}

std::vector<Family> FontconfigListing::installed_families() const {
  auto set = list_fonts(nullptr);
  if (!set) return {};
  // The first face of a family is the first font of the list that names it first; the
  // list's order is fontconfig's, kept as it is.
  std::vector<Family> out;
  std::map<std::string, std::size_t> seen;
  for (int i = 0; i < set->nfont; ++i) {
    auto name = first_family(set->fonts[i]);
    if (!name || seen.contains(*name)) continue;
    seen.emplace(*name, out.size());
    out.push_back({*name, fixed_pitch(set->fonts[i])});
  }
  return out;
}

}  // namespace installed_fonts

std::optional<FontRole> font_role(std::string_view raw) {
  if (raw == "body") return FontRole::body;
  if (raw == "code") return FontRole::code;
  return std::nullopt;
}

std::string_view raw_value(FontRole role) { return role == FontRole::body ? "body" : "code"; }

namespace installed_fonts {

std::optional<std::string> Suggestion::installed_family(
    const std::set<std::string>& installed) const {
  if (installed.contains(name)) return name;
  // A std::set is in plain string order, so the first name with the prefix is the answer.
  for (auto it = installed.lower_bound(name); it != installed.end() && it->starts_with(name); ++it)
    return *it;
  return std::nullopt;
}

const std::vector<Suggestion>& suggested() {
  static const std::vector<Suggestion> list = {
      {"OpenDyslexic", "Weighted letter shapes for readers with dyslexia.",
       "https://opendyslexic.org/"},
      {"Lexend", "Widely spaced letters designed to reduce reading effort.",
       "https://www.lexend.com/"},
  };
  return list;
}

std::set<std::string> family_names(const Listing& listing,
                                   const std::vector<std::string>& including) {
  auto names = listing.installed_family_names();
  std::vector<std::string> loadable;
  for (const auto& n : including) {
    if (n.empty() || names.contains(n)) continue;
    if (listing.can_load_family(n)) loadable.push_back(n);
  }
  names.insert(loadable.begin(), loadable.end());
  return names;
}

std::vector<Family> ordered(std::vector<Family> families, FontRole role) {
  std::vector<std::pair<std::string, Family>> keyed;
  keyed.reserve(families.size());
  for (auto& f : families) keyed.emplace_back(natural_key(f.name), std::move(f));
  std::stable_sort(keyed.begin(), keyed.end(), [role](const auto& a, const auto& b) {
    if (role == FontRole::code && a.second.is_fixed_pitch != b.second.is_fixed_pitch)
      return a.second.is_fixed_pitch;
    return a.first < b.first;
  });
  families.clear();
  for (auto& [key, f] : keyed) families.push_back(std::move(f));
  return families;
}

}  // namespace installed_fonts

}  // namespace quarnel::app::settings
