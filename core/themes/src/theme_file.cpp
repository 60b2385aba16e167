// The forgiving reader of theme files: a few faults fail the file, every other bad
// value becomes a warning and keeps the base theme's value.
#include "quarnel/themes/theme_file.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "file_keys.hpp"
#include "quarnel/themes/contrast.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::themes {

namespace file {

namespace {

// Reads a TOML theme into a Theme by copying a built-in one and writing the accepted values over
// the copy. load_theme() decides between a built-in id and a path, read_theme_file() checks size
// and encoding, and parse_theme_file() checks the required keys, picks the base and passes the
// colours to Reader. Only when the last colour is written can keep_text_readable() replace
// unreadable text colours and contrast_report() measure the result. A fatal fault returns a
// ThemeError with no theme; all warnings go into one vector in the order they arise.
constexpr std::size_t kMaxNameChars = 80;
constexpr double kLeastTextContrast = 4.5;
constexpr double kMostContrast = 21.0;
// Below this a colour is unreadable whatever the theme's own floor says.
constexpr double kReadable = 3.0;

ThemeError format_error(std::string message) {
  return {std::move(message), util::failure::Failure::Format};
}

// Fewest digits that identify the value, no exponent, no fraction when whole.
std::string plain_number(double v) {
  // Even the longest finite double in fixed form stays well under 512 characters. to_chars writes
  // no terminating zero, so the string is built from the pointer range. 4.5 prints as `4.5` and
  // 21.0 as `21`.
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return r.ec == std::errc{} ? std::string(buf, r.ptr) : fmt::format("{}", v);
}

std::string two_places(double v) { return fmt::format("{:.2f}", v); }

// Covers the C0 and C1 controls, DEL, and the Unicode direction marks, overrides and isolates,
// which can reorder the text displayed around a name.
bool is_dropped_from_name(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::optional<double> as_number(const toml::Value& v) {
  if (v.is(toml::Kind::Integer)) return static_cast<double>(v.integer);
  if (v.is(toml::Kind::Float)) return v.number;
  return std::nullopt;
}

struct Reader {
  std::string possessive;  // "Paper's": what a refused value falls back to
  // Refers to the caller's vector. parse_theme_file() also pushes to it directly, so both kinds of
  // warning keep one shared order.
  std::vector<ThemeWarning>& warnings;

  void warn(std::string_view key, std::string message) {
    warnings.push_back({std::string(key), std::move(message)});
  }

  void refuse_not_colour(std::string_view key) {
    warn(key, fmt::format("`{}` is not a colour; using {}", short_key(key), possessive));
  }
  void refuse_system(std::string_view key) {
    warn(key, fmt::format("`{}` cannot be \"system\" (only `accent` can); using {}", short_key(key),
                          possessive));
  }
  void refuse_accent(std::string_view key) {
    warn(key,
         fmt::format(
             "`{}` cannot be \"accent\" (only the change, note and find highlights can); using {}",
             short_key(key), possessive));
  }

  // The slot's kind decides which sorts of value a key may take. Each refusal returns before
  // anything is written, which is how the theme keeps the base's value.
  void apply(Theme& theme, std::string_view key, const toml::Value& value) {
    const auto slot = field(theme, key);
    if (!slot) return;
    using Sort = ColourValue::Sort;
    if (slot->kind == FieldKind::Strength) {
      const auto n = as_number(value);
      // Written as a negated range so that NaN, which fails every comparison, is refused too. The
      // check precedes rounding: 12.5 is stored as 13, but 0.9 and 100.4 are refused, and the cast
      // to a byte cannot overflow.
      if (!n || !(*n >= 1 && *n <= 100)) {
        warn(key, fmt::format("`{}` must be a percentage from 1 to 100; using {}", short_key(key),
                              possessive));
        return;
      }
      *slot->strength = static_cast<std::uint8_t>(std::round(*n));  // halves away from zero
      return;
    }
    ColourValue cv = colour_value(value);
    switch (cv.sort) {
      case Sort::NotAColour:
        refuse_not_colour(key);
        return;
      case Sort::System:
        // Only the flag changes. The base's accent colour stays in the palette and serves where a
        // fixed colour is needed.
        if (slot->kind == FieldKind::Accent)
          *slot->system_accent = true;
        else
          refuse_system(key);
        return;
      case Sort::Accent:
        // Clearing the override makes the highlight follow the palette's accent, even when the
        // base had given it a colour of its own.
        if (slot->kind == FieldKind::Highlight)
          slot->optional->reset();
        else
          refuse_accent(key);
        return;
      case Sort::Colour:
        break;
    }
    switch (slot->kind) {
      case FieldKind::Plain:
        if (key == "colors.background" && cv.colour.size() == 9) {
          warn(key, fmt::format("`{}` has an alpha channel; it is dropped (the page is opaque)",
                                short_key(key)));
          cv.colour.resize(7);
        }
        *slot->colour = std::move(cv.colour);
        break;
      case FieldKind::Follows:
        *slot->optional = std::move(cv.colour);
        break;
      // An explicit colour must also clear the flag, since a base that follows the system accent
      // would otherwise still have its accent replaced by the system's.
      case FieldKind::Accent:
        *slot->colour = std::move(cv.colour);
        *slot->system_accent = false;
        break;
      case FieldKind::Highlight:
        // with_strength() multiplies strength by alpha, so a kept alpha would weaken the highlight
        // twice: `#ffcc0080` at 40 would come out at about 20%. Seven characters keep just
        // `#rrggbb`.
        if (cv.colour.size() == 9) {
          warn(key,
               fmt::format("`{0}` has an alpha channel; it is dropped (`{0}_strength` sets how "
                           "strong the highlight is)",
                           short_key(key)));
          cv.colour.resize(7);
        }
        *slot->optional = std::move(cv.colour);
        break;
      case FieldKind::Strength:
        break;
    }
  }
};

}  // namespace

// The order matters: characters are dropped first, so that spaces they were hiding get trimmed,
// and the length is counted on what remains.
CleanedName clean_name(std::string_view raw) {
  const std::string valid = util::utf8::is_valid(raw) ? std::string(raw) : util::utf8::lossy(raw);
  CleanedName out;
  std::string kept;
  kept.reserve(valid.size());
  bool dropped = false;
  for (std::size_t pos = 0; pos < valid.size();) {
    const std::size_t start = pos;
    const char32_t c = util::utf8::next(valid, pos);
    if (is_dropped_from_name(c))
      dropped = true;
    else
      kept.append(valid, start, pos - start);
  }
  if (dropped) out.messages.emplace_back("`name` had control characters; they were removed");
  // This is a view into `kept`, which must not change until the result is copied out at the end.
  std::string_view name = util::text::trim(kept, util::text::Space::White);
  if (util::utf8::count_chars(name) > kMaxNameChars) {
    std::size_t pos = 0;
    // Decoding 80 characters turns the limit into a byte offset that never splits a character. The
    // count above ensures there are that many. The cut may fall just after a space, hence the
    // second trim.
    for (std::size_t i = 0; i < kMaxNameChars; ++i) util::utf8::next(name, pos);
    name = util::text::trim_end(name.substr(0, pos), util::text::Space::White);
    out.messages.push_back(
        fmt::format("`name` is longer than {} characters; shortened", kMaxNameChars));
  }
  out.name = std::string(name);
  return out;
}

// Text is measured against the new theme's background, and so is the base's colour offered in its
// place, because the file may have changed the page. A dark base's pale text, for example, can
// fail on a page the file made white.
void keep_text_readable(Theme& theme, const Theme& base, std::vector<ThemeWarning>& warnings) {
  struct ReadableKey {
    std::string_view key;
    bool on_surface;
  };
  static constexpr ReadableKey READABLE_TEXT_KEYS[] = {
      {"colors.text", false},        {"colors.muted", false},       {"colors.heading", false},
      {"colors.link", false},        {"colors.code.keyword", true}, {"colors.code.string", true},
      {"colors.code.comment", true}, {"colors.code.number", true},  {"colors.code.title", true},
      {"colors.code.type", true},    {"colors.code.tag", true},
  };
  for (const auto& [key, on_surface] : READABLE_TEXT_KEYS) {
    const std::string background = on_surface ? theme.palette.surface : theme.palette.bg;
    const std::string_view background_name = on_surface ? "the code surface" : "the background";
    const auto contrast = [&](std::string_view colour) {
      return contrast_on(colour, background, theme.palette.bg, theme.kind);
    };
    const double ratio = contrast(resolved_value(theme, key));
    if (ratio >= kReadable) continue;

    std::string replacement = resolved_value(base, key);
    std::string replacement_name = base.name + "'s";
    if (contrast(replacement) < kReadable) {
      // By the WCAG formula, the ratios of black and of white against one opaque colour multiply
      // to 21, so the better of the two is at least about 4.58 and clears the 3.0 limit.
      const bool black = contrast("#000000") >= contrast("#ffffff");
      replacement = black ? "#000000" : "#ffffff";
      replacement_name = black ? "black" : "white";
    }
    // A key is stored either as a required colour or as an optional one. Filling the optional
    // gives the role its own colour, so it stops following its fallback.
    if (const auto slot = field(theme, key)) {
      if (slot->colour)
        *slot->colour = replacement;
      else if (slot->optional)
        *slot->optional = replacement;
    }
    warnings.push_back(
        {std::string(key),
         fmt::format("`{}` has {}:1 contrast on {}, too low to read (below {}:1); using {}",
                     short_key(key), two_places(ratio), background_name, plain_number(kReadable),
                     replacement_name)});
  }
}

std::expected<LoadedTheme, ThemeError> parse_theme_file(std::string_view source,
                                                        std::string_view stem) {
  if (source.size() > util::fsutil::kThemeLimit)
    return std::unexpected(
        format_error(util::fsutil::too_large(util::fsutil::kThemeLimit).message));

  auto parsed = toml::parse(source);
  if (!parsed) {
    const auto& e = parsed.error();
    if (e.line == 0) return std::unexpected(format_error(fmt::format("not TOML: {}", e.message)));
    return std::unexpected(format_error(fmt::format("not TOML (line {}): {}", e.line, e.message)));
  }
  const toml::Value& root = *parsed;
  std::vector<ThemeWarning> warnings;

  const toml::Value* version = root.find("version");
  if (version == nullptr)
    return std::unexpected(format_error("missing `version` (this app reads version 1)"));
  // The type is checked as well as the value: `1.0` and `"1"` are both refused. A larger integer
  // gets its own message, as the remedy differs.
  if (!version->is(toml::Kind::Integer) || version->integer != 1) {
    if (version->is(toml::Kind::Integer) && version->integer > 1)
      return std::unexpected(format_error(
          fmt::format("version {} is newer than this app reads ({}); update Quarnel Studio",
                      version->integer, 1)));
    return std::unexpected(format_error(fmt::format("`version` must be {}", 1)));
  }

  const toml::Value* name_value = root.find("name");
  if (name_value == nullptr || !name_value->is(toml::Kind::String))
    return std::unexpected(format_error("missing `name`"));
  CleanedName name = clean_name(name_value->text);
  // A name made only of spaces or control characters is empty after cleaning and counts as
  // missing.
  if (name.name.empty()) return std::unexpected(format_error("missing `name`"));
  for (auto& m : name.messages) warnings.push_back({"name", std::move(m)});

  const toml::Value* kind_value = root.find("kind");
  if (kind_value == nullptr)
    return std::unexpected(format_error("missing `kind` (\"light\" or \"dark\")"));
  ThemeKind kind;
  if (kind_value->is(toml::Kind::String) && kind_value->text == "light")
    kind = ThemeKind::Light;
  else if (kind_value->is(toml::Kind::String) && kind_value->text == "dark")
    kind = ThemeKind::Dark;
  else
    return std::unexpected(format_error("`kind` must be \"light\" or \"dark\""));

  // Used without a null check, so both ids must stay among the built-in themes.
  const Theme* base = builtin_theme(kind == ThemeKind::Light ? "paper" : "graphite");
  if (const toml::Value* b = root.find("base")) {
    const Theme* named = b->is(toml::Kind::String) ? builtin_theme(b->text) : nullptr;
    if (named != nullptr) {
      base = named;
    } else {
      warnings.push_back(
          {"base",
           fmt::format("`base` \"{}\" is not a built-in theme; using {}",
                       b->is(toml::Kind::String) ? std::string_view(b->text) : "?", base->name)});
    }
  }
  // A mismatch only warns. The file's kind wins, because it is written over the copied base
  // further down.
  if (base->kind != kind) {
    warnings.push_back({"base", fmt::format("`base` {} is a {} theme but this file is {}",
                                            base->name, text(base->kind), text(kind))});
  }

  // Built only once the base is final, since it copies the base's name for use in messages.
  Reader reader{base->name + "'s", warnings};

  for (std::size_t i = 0; i < root.keys.size(); ++i) {
    const std::string& key = root.keys[i];
    // An unknown name at the top level is reported here only when its value is not a table. `keys`
    // and `items` run in parallel, so one index serves both.
    if (find_key(key) == nullptr && !is_known_table(key) && !root.items[i].is_table())
      reader.warn(key, fmt::format("`{}` is not a known key; ignored", key));
  }
  for (const std::string_view table : known_tables()) {
    const toml::Value* t = lookup(root, table);
    if (t == nullptr) continue;
    if (!t->is_table()) {
      reader.warn(table,
                  fmt::format("`{}` is not a table; using {} colours", table, reader.possessive));
      continue;
    }
    for (const std::string& key : t->keys) {
      const std::string joined = fmt::format("{}.{}", table, key);
      // The table test keeps a nested table such as `colors.code`, met while listing `colors`,
      // from being reported as an unknown key.
      if (find_key(joined) == nullptr && !is_known_table(joined))
        reader.warn(joined, fmt::format("`{}` is not a known key; ignored", short_key(joined)));
    }
  }

  // The copy brings every base value along, so a key the file leaves out needs no handling of its
  // own.
  Theme theme = *base;
  theme.id = fmt::format("custom:{}", stem);
  theme.name = std::move(name.name);
  theme.kind = kind;

  if (const toml::Value* e = root.find("effect")) {
    static constexpr ThemeEffect kEffects[] = {ThemeEffect::None, ThemeEffect::Grain,
                                               ThemeEffect::Glow, ThemeEffect::Aurora};
    bool known = false;
    for (const ThemeEffect effect : kEffects) {
      // Compares with text(), so the accepted spellings are exactly the ones it returns, in lower
      // case.
      if (e->is(toml::Kind::String) && e->text == text(effect)) {
        theme.effect = effect;
        known = true;
      }
    }
    if (!known)
      reader.warn("effect", fmt::format("`effect` must be none, grain, glow or aurora; using {}",
                                        reader.possessive));
  }

  if (const toml::Value* m = root.find("min_text_contrast")) {
    const auto n = as_number(*m);
    // TOML floats can be `inf` or `nan`, which cannot be clamped. Finite values out of range are:
    // 3 becomes 4.5 and 30 becomes 21.
    if (!n || !std::isfinite(*n)) {
      reader.warn("min_text_contrast",
                  fmt::format("`min_text_contrast` is not a number; using {}", reader.possessive));
    } else if (*n < kLeastTextContrast) {
      reader.warn(
          "min_text_contrast",
          fmt::format("`min_text_contrast` {} is below {}, the least body text may have; using {}",
                      plain_number(*n), plain_number(kLeastTextContrast),
                      plain_number(kLeastTextContrast)));
      theme.min_text_contrast = kLeastTextContrast;
    } else if (*n > kMostContrast) {
      reader.warn(
          "min_text_contrast",
          fmt::format("`min_text_contrast` {} is above {}, the most any colours have; using {}",
                      plain_number(*n), plain_number(kMostContrast), plain_number(kMostContrast)));
      theme.min_text_contrast = kMostContrast;
    } else {
      theme.min_text_contrast = *n;
    }
  }

  bool sets_contrast_table = false;
  bool sets_table_or_background = false;
  // Walks the key table rather than the file, so the result does not depend on the order in which
  // the file lists its colours.
  for (const auto& row : THEME_FILE_KEYS) {
    if (!row.key.starts_with("colors.")) continue;
    const toml::Value* value = lookup(root, row.key);
    if (value == nullptr) continue;
    // Either flag is set by a key being present, before apply() decides whether its value is
    // accepted.
    if (row.key.starts_with("colors.table_contrast.")) {
      sets_contrast_table = true;
      // Keys of [colors.table] come earlier, so the copy already carries them.
      if (!theme.table_contrast) theme.table_contrast = theme.table;
    } else if (row.key.starts_with("colors.table.") || row.key == "colors.background") {
      sets_table_or_background = true;
    }
    reader.apply(theme, row.key, *value);
  }
  // A file that recolours tables or the page while keeping the base's high-contrast
  // tables would get tables drawn for a different page.
  if (base->table_contrast && !sets_contrast_table && sets_table_or_background)
    theme.table_contrast.reset();

  // Needs the final colours and runs before the report, so that the report measures the
  // replacements and not the colours they replaced.
  keep_text_readable(theme, *base, warnings);

  for (const auto& failure : contrast_report(theme)) {
    warnings.push_back(
        {failure.label, fmt::format("`{}` contrast is {}:1, below the {}:1 floor", failure.label,
                                    two_places(failure.ratio), plain_number(failure.minimum))});
  }
  return LoadedTheme{std::move(theme), std::move(warnings)};
}

std::string theme_file_stem(const std::filesystem::path& path) {
  std::string_view raw = path.native();
  // The last component: a trailing "/" or "." adds nothing; "..", "/" or "" have none.
  while (true) {
    while (raw.ends_with('/')) raw.remove_suffix(1);
    // `a/.` loses its dot, then its slash on the next round, leaving `a`. A lone `.` becomes empty
    // and has no stem.
    if (raw == "." || raw.ends_with("/.")) {
      raw.remove_suffix(1);
      if (raw.empty()) return {};
      continue;
    }
    break;
  }
  const auto slash = raw.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? raw : raw.substr(slash + 1);
  if (last.empty() || last == "..") return {};
  const std::string name = util::utf8::is_valid(last) ? std::string(last) : util::utf8::lossy(last);

  constexpr std::string_view suffix = ".qnstheme.toml";
  // Strictly longer, so a file named just `.qnstheme.toml` does not get an empty stem; the
  // last-dot rule below gives `.qnstheme`. Letter case is ignored for ASCII: `Dusk.QNSTheme.TOML`
  // gives `Dusk`.
  if (name.size() > suffix.size()) {
    const std::string_view tail = std::string_view(name).substr(name.size() - suffix.size());
    bool same = true;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      const char c = tail[i];
      const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      if (lower != suffix[i]) same = false;
    }
    if (same) return name.substr(0, name.size() - suffix.size());
  }
  const auto dot = name.rfind('.');
  // A dot in first place marks a hidden file, not an extension, so `.dusk` is kept whole.
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::expected<LoadedTheme, ThemeError> read_theme_file(const std::filesystem::path& path) {
  auto bytes = util::fsutil::read_limited(path, util::fsutil::kThemeLimit);
  if (!bytes)
    return std::unexpected(ThemeError{bytes.error().message, util::failure::of_io(bytes.error())});
  // Invalid bytes in the contents fail the file, whereas those in its file name are only replaced.
  if (!util::utf8::is_valid(*bytes)) return std::unexpected(format_error("not UTF-8 text"));
  return parse_theme_file(*bytes, theme_file_stem(path));
}

}  // namespace file

std::expected<LoadedTheme, ThemeError> load_theme(std::string_view name) {
  // Built-in ids come first, so a file called `paper` in the working directory has to be given as
  // `./paper`.
  if (const Theme* t = builtin_theme(name)) return LoadedTheme{*t, {}};

  // A slash or a `.toml` ending makes the name a path without looking at the disk, so a mistyped
  // path reports a read error instead of an unknown theme.
  bool is_path = name.find('/') != std::string_view::npos;
  if (!is_path && name.size() > 4) {
    std::string tail(name.substr(name.size() - 5));
    for (char& c : tail)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    is_path = tail == ".toml";
  }
  if (!is_path && !name.empty()) {
    std::error_code ec;
    // symlink_status() does not follow links, so a dangling link still counts as a path and its
    // read error is what the user sees.
    const auto st = std::filesystem::symlink_status(std::filesystem::path(name), ec);
    is_path = !ec && std::filesystem::exists(st);
  }
  if (is_path) {
    auto read = file::read_theme_file(std::filesystem::path(name));
    if (!read)
      return std::unexpected(
          ThemeError{fmt::format("{}: {}", name, read.error().message), read.error().failure});
    return read;
  }

  std::string ids;
  for (const auto& t : builtin()) {
    if (!ids.empty()) ids += ", ";
    ids += t.id;
  }
  return std::unexpected(
      ThemeError{fmt::format("unknown reading theme `{}` (built-in: {}; or a {} file)", name, ids,
                             ".qnstheme.toml"),
                 util::failure::Failure::Format});
}

}  // namespace quarnel::themes
