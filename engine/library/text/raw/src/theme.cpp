// Themes of raw text: loading a tmTheme file once per content, and "Morvane Light".

#include "morvane/library/text/raw/theme.hpp"

#include <map>
#include <mutex>

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/loading/load_error.hpp"

namespace morvane::library {

namespace {

using Decoded = std::expected<std::shared_ptr<const highlight::Theme>, LoadError>;

// Decoding is keyed by the bytes alone: the same file under two paths, or as bytes, is
// read once per process. Errors are bound to the file at hand after the cache.
Decoded decode(const Bytes& bytes) {
  // One lock and one map serve the whole process. A failed parse is stored like a theme, so asking
  // again for the same bytes returns the same error without reading them again.
  static std::mutex lock;
  static std::map<utils::Hash128, Decoded> cache;
  const utils::Hash128 key = bytes.content_hash();
  {
    // Held for the lookup alone; parsing below runs unlocked, and the lock is taken again to
    // insert.
    const std::lock_guard guard(lock);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  Decoded out;
  auto theme = highlight::read_theme(bytes.view());
  // The parsed theme moves into a shared const object. Cache and callers then own the same
  // instance, which nobody may alter through these pointers.
  if (theme)
    out = std::make_shared<const highlight::Theme>(std::move(*theme));
  else
    out = std::unexpected(
        LoadError{ReportTextPos{}, SharedString("failed to parse theme (" + theme.error() + ")")});
  const std::lock_guard guard(lock);
  // If another thread stored this key in the meantime, emplace leaves that entry in place and the
  // one built here is discarded. Returning the stored value keeps one theme object per content.
  return cache.emplace(key, std::move(out)).first->second;
}

}  // namespace

// Pairs the source with its parsed theme and content hash. A load failure is returned as it came,
// while a parse failure is first tied to the loaded file, since the cached error knows nothing of
// where its bytes came from.
SourceResult<RawThemeSource> RawTheme::load(const memo::Tracked<World>& world,
                                            const DataSource& source, Span span) {
  // The qualifier is needed: inside this member, a plain load would find RawTheme::load itself and
  // hide the namespace's function.
  auto loaded = library::load(world, source, span);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const Decoded theme = decode(loaded->data);
  if (!theme) return std::unexpected(report_load_error(*loaded, theme.error()));
  return RawThemeSource{source, RawTheme{*theme, loaded->data.content_hash()}};
}

// Shows the source alone; the parsed theme leaves no trace in the text.
std::string RawThemeCarrier::repr() const {
  return library::repr(Cast<DataSource>::into(theme.source));
}

// The theme's items are never walked: the hash of the bytes they were parsed from stands for them,
// next to the source.
void RawThemeCarrier::hash(DynHasher& h) const {
  theme.source.hash(h);
  h.write_u128(theme.derived.hash);
}

// The record is built on the first call and lives on, so every caller gets a reference to the same
// object.
const TypeRecord& RawThemeCarrier::type_record() {
  static const TypeRecord record{"raw theme",
                                 "raw theme",
                                 "Raw Theme",
                                 "A highlighting theme loaded for raw text.",
                                 "engine/library/text/raw/src/theme.cpp",
                                 "RawThemeCarrier",
                                 {},
                                 nullptr,
                                 nullptr,
                                 {},
                                 nullptr,
                                 {},
                                 {}};
  return record;
}

// Feeds the same two parts as RawThemeCarrier::hash, in the same order. The wrapper is there
// because the source hashes through the type-erased interface.
void hash_value(utils::StableHasher& h, const RawThemeSource& t) {
  ErasedHasher<utils::StableHasher> erased(h);
  t.source.hash(erased);
  h.write_u128(t.derived.hash);
}

void debug_value(std::string& out, const RawThemeSource& t) {
  out += library::repr(Cast<DataSource>::into(t.source));
}

namespace raw {

// Builds one theme rule. Both strings must parse, as the results are dereferenced unchecked; this
// suits the literals in default_theme but not text from a user.
highlight::ThemeItem item(std::string_view scopes, std::optional<std::string_view> color,
                          std::optional<std::uint8_t> font_style) {
  highlight::ThemeItem out;
  out.scope = *highlight::parse_selectors(scopes);
  // Without a color the foreground keeps its default, so a rule such as "markup.bold" sets only
  // the font style.
  if (color) out.style.foreground = *highlight::parse_color(*color);
  // Copied as an optional: nullopt, meaning the rule gives no font style, stays distinct from a
  // style of 0.
  out.style.font_style = font_style;
  return out;
}

const highlight::Theme& default_theme() {
  // The lambda runs once, on the first call, and the language makes that initialization
  // thread-safe. The object is allocated and never deleted, so the returned reference stays valid
  // even while other statics are destroyed at exit.
  static const highlight::Theme* const theme = [] {
    using highlight::kBold;
    using highlight::kItalic;
    using highlight::kUnderline;
    auto* t = new highlight::Theme;
    t->name = "Morvane Light";
    const auto none = std::nullopt;
    // One rule may list several selectors, separated by commas, that share a style. Font styles
    // are bit flags: "markup.heading.morvane" joins bold and underline with |, where the general
    // heading rule has bold only.
    t->items = {
        item("comment", "#74747c", none),
        item("constant.character.escape", "#1d6c76", none),
        item("markup.bold", none, kBold),
        item("markup.italic", none, kItalic),
        item("markup.underline", none, kUnderline),
        item("markup.raw", "#6b6b6f", none),
        item("string.other.math.morvane", none, none),
        item("punctuation.definition.math", "#198810", none),
        item("keyword.operator.math, punctuation.math.morvane", "#1d6c76", none),
        item("markup.heading, entity.name.section", none, kBold),
        item("markup.heading.morvane", none, kBold | kUnderline),
        item("punctuation.definition.list", "#8b41b1", none),
        item("markup.list.term", none, kBold),
        item("entity.name.label, markup.other.reference", "#1d6c76", none),
        item("keyword, constant.language, variable.language", "#d73948", none),
        item("storage.type, storage.modifier", "#d73948", none),
        item("constant", "#b60157", none),
        item("string", "#198810", none),
        item("entity.name, variable.function, support", "#4b69c6", none),
        item("support.macro", "#16718d", none),
        item("meta.annotation", "#301414", none),
        item("entity.other, meta.interpolation", "#8b41b1", none),
        item("meta.diff.range", "#8b41b1", none),
        item("markup.inserted, meta.diff.header.to-file", "#198810", none),
        item("markup.deleted, meta.diff.header.from-file", "#d73948", none),
        item("meta.mapping.key.json string.quoted.double.json", "#4b69c6", none),
        item("meta.mapping.value.json string.quoted.double.json", "#198810", none),
    };
    return t;
  }();
  return *theme;
}

}  // namespace raw

}  // namespace morvane::library
