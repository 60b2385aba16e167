/*
 * Builds one self-contained HTML page from source text, with images as data URLs, styles inlined
 * and a policy that allows no network loads. html() and html_with() lead to html_here(), which
 * runs through on_export_stack. There the options are checked, the text is rendered and the job's
 * fields are filled, and the body is then rewritten twice, images before diagrams. Head, styles
 * and backdrops come last, because styles() searches the finished body to decide whether a font is
 * needed. The reading theme is absent, fixed, or a light and dark pair, and the helpers branch on
 * these cases.
 */
#include "quarnel/export/standalone.hpp"

#include <system_error>

#include <fmt/format.h>

#include "quarnel/export/assets.hpp"
#include "quarnel/export/diagram_inline.hpp"
#include "quarnel/export/htmlpost.hpp"
#include "quarnel/export/job.hpp"
#include "quarnel/export/keywords.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/themes/tokens.hpp"
#include "quarnel/util/base64.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/text.hpp"
#include "resources.hpp"

namespace quarnel::exports::html {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kImageExtensions[] = {"png",  "jpg", "jpeg", "gif",
                                                 "webp", "svg", "avif"};
// Matches only the root element that html_attributes() marks for a pair. The attribute text has to
// be the same in both places, or neither theme of a pair applies.
constexpr std::string_view kPairSelector = ":root[data-qnv-theme=\"auto\"]";

// Shows the alt text in place of an image that was not embedded. The value is unescaped and then
// escaped again, so a source of A &amp; B is not escaped twice. A missing or empty alt gives the
// word Image.
std::string missing_image(std::string_view attrs) {
  std::string alt;
  if (const auto r = htmlpost::attr_range(attrs, "alt"))
    alt = htmlpost::unescape(attrs.substr(r->first, r->second - r->first));
  if (alt.empty()) alt = "Image";
  return fmt::format("<span class=\"qnv-image-missing\">{}</span>", util::text::escape_html(alt));
}

// The data URL of a local image, or none when it may not or cannot be embedded.
std::optional<std::string> data_url(const fs::path& folder, std::string_view source) {
  // A source that local_image rejects, an extension without a type and a failed read all give
  // none, and embed_images() then writes the placeholder.
  const auto image = assets::local_image(folder, source, kImageExtensions);
  if (!image) return std::nullopt;
  const auto type = assets::mime(image->extension);
  if (!type) return std::nullopt;
  // The checked path holds no link any more: refuse one swapped in since.
  auto bytes =
      util::fsutil::read_limited(image->path, assets::kImageLimit, util::fsutil::Links::Refuse);
  if (!bytes) return std::nullopt;
  return fmt::format("data:{};base64,{}", *type, util::base64::encode(*bytes));
}

// Copies the body and replaces each opening img tag. The offset copied marks the first byte not
// yet handled, so tags must come in document order. With one tag from 10 to 40 in a body of 50
// bytes, bytes 0 to 10 are copied, the tag is rewritten, and 40 to 50 follow after the loop.
// Without a folder, each image becomes a placeholder.
std::string embed_images(std::string_view body, const std::optional<fs::path>& folder) {
  std::string out;
  out.reserve(body.size() + body.size() / 8);
  std::size_t copied = 0;
  for (const quarnel::html::Tag& tag : quarnel::html::tags(body)) {
    if (tag.closing || tag.name != "img") continue;
    out.append(body.substr(copied, tag.start - copied));
    copied = tag.end;
    const std::string_view attrs = tag.rest;
    const auto src = htmlpost::attr_range(attrs, "src");
    std::optional<std::string> url;
    if (folder && src)
      url =
          data_url(*folder, htmlpost::unescape(attrs.substr(src->first, src->second - src->first)));
    if (!url) {
      out.append(missing_image(attrs));
      continue;
    }
    // A url exists only if src was found, so src holds a range here. Only the bytes of its value
    // are swapped; the other attributes stay as they were.
    out += "<img";
    out.append(attrs.substr(0, src->first));
    out.append(*url);
    out.append(attrs.substr(src->second));
    out += '>';
  }
  out.append(body.substr(copied));
  return out;
}

std::string head(const FilledJob& filled, const std::vector<std::string>& keywords,
                 const HtmlOptions& page) {
  // The policy stands first because a policy in a meta element governs only what the parser meets
  // after it. The style element needs 'unsafe-inline', and embedded images and fonts need data:. A
  // script, or a resource loaded by address, would be blocked.
  std::string out =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; style-src "
      "'unsafe-inline'; font-src data:\">\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // Without a fixed theme the page follows the reader's preference, so both schemes are declared.
  // A fixed theme declares its own kind alone, which keeps scrollbars and form controls from
  // switching.
  std::string_view scheme = "light dark";
  if (page.reading_theme)
    if (const auto* fixed = std::get_if<FixedTheme>(&*page.reading_theme))
      scheme = themes::text(fixed->theme.kind);
  out += fmt::format("<meta name=\"color-scheme\" content=\"{}\">\n", scheme);
  out += fmt::format("<title>{}</title>\n", util::text::escape_html(filled.title));
  if (auto it = filled.settings.values.find("author");
      it != filled.settings.values.end() && !it->second.empty())
    out +=
        fmt::format("<meta name=\"author\" content=\"{}\">\n", util::text::escape_html(it->second));
  out += fmt::format("<meta name=\"generator\" content=\"Quarnel Studio {}\">\n", kVersion);
  constexpr std::string_view prefix = "qnview:";
  // Keywords of the form qnview:name=value become meta elements and others are skipped. The prefix
  // has 7 characters, so in qnview:lang=en the search starts at 7 and finds the sign at 11, which
  // gives lang and en. Further = signs stay in the value.
  for (const std::string_view k : keywords) {
    if (k.size() < 7 || !k.starts_with(prefix)) continue;
    const std::size_t eq = k.find('=', prefix.size());
    if (eq == std::string_view::npos) continue;
    out += fmt::format("<meta name=\"qnview:{}\" content=\"{}\">\n",
                       util::text::escape_html(k.substr(prefix.size(), eq - prefix.size())),
                       util::text::escape_html(k.substr(eq + 1)));
  }
  if (page.reading_theme) {
    std::string name;
    if (const auto* fixed = std::get_if<FixedTheme>(&*page.reading_theme))
      name = fixed->theme.name;
    else {
      const auto& pair = std::get<ThemePair>(*page.reading_theme);
      name = pair.light.name + " / " + pair.dark.name;
    }
    out += fmt::format("<meta name=\"qnview:reading-theme\" content=\"{}\">\n",
                       util::text::escape_html(name));
  }
  return out;
}

// At equal specificity the later rule wins, so the order is the shared theme rules, the reading
// stylesheet, the accent, then the reading theme.
std::string styles(std::string_view body, const FilledJob& filled, const HtmlOptions& page) {
  std::string out;
  // Embedding adds four characters for every three bytes of the font, so pages without a diagram
  // go without it. The search wants this exact attribute text: another class inside the quotes
  // would drop the font.
  if (body.find("class=\"qnv-diagram-svg\"") != std::string_view::npos)
    out += fmt::format(
        "@font-face {{ font-family: \"Inter\"; src: url(data:font/ttf;base64,{}) format(\"truetype\"); }}\n",
        util::base64::encode(resources::inter_regular()));
  out += ::quarnel::themes::css();
  out += "\n";
  out += resources::reading_stylesheet();
  out += resources::kMissingImageRule;
  const auto accent = filled.settings.accent();
  if (accent) out += fmt::format("\n:root {{ --qnv-accent: {}; }}\n", *accent);
  if (!page.reading_theme) return out;
  out += "\n";
  if (accent)
    out += fmt::format(":root {{ --qnv-system-accent-light: {}; --qnv-system-accent-dark: {}; }}\n",
                       *accent, *accent);
  if (const auto* fixed = std::get_if<FixedTheme>(&*page.reading_theme)) {
    out += themes::theme_css(fixed->theme);
    return out;
  }
  // Both themes use the same selector. The light one applies by default, and the dark one wins by
  // coming later when the reader prefers dark, so the two cannot change places.
  const auto& pair = std::get<ThemePair>(*page.reading_theme);
  out += themes::theme_css_with_selector(pair.light, kPairSelector);
  out += "\n@media (prefers-color-scheme: dark) {\n";
  out += themes::theme_css_with_selector(pair.dark, kPairSelector);
  out += "}\n";
  // A pair puts both backdrops in the page, and these rules hide the one that does not suit the
  // reader's scheme. A theme without an effect has no element to hide.
  if (pair.light.effect != themes::ThemeEffect::None)
    out += "\n@media (prefers-color-scheme: dark) { .qnv-backdrop-light { display: none; } }\n";
  if (pair.dark.effect != themes::ThemeEffect::None)
    out += "\n@media (prefers-color-scheme: light) { .qnv-backdrop-dark { display: none; } }\n";
  return out;
}

// The result starts with a space because it is placed directly after the lang attribute.
std::string html_attributes(const HtmlOptions& page) {
  if (!page.reading_theme) return {};
  if (const auto* fixed = std::get_if<FixedTheme>(&*page.reading_theme))
    return fmt::format(" data-qnv-theme=\"{}\" data-theme=\"{}\"",
                       util::text::escape_html(fixed->theme.id), themes::text(fixed->theme.kind));
  return " data-qnv-theme=\"auto\"";
}

std::string backdrops(const HtmlOptions& page) {
  if (!page.reading_theme) return {};
  if (const auto* fixed = std::get_if<FixedTheme>(&*page.reading_theme))
    return backdrop_elements(fixed->theme.effect, std::nullopt);
  const auto& pair = std::get<ThemePair>(*page.reading_theme);
  return backdrop_elements(pair.light.effect, "light") +
         backdrop_elements(pair.dark.effect, "dark");
}

}  // namespace

// The class parts carry their own leading spaces, as the format string puts none between them.
// Aurora with light gives qnv-backdrop qnv-effect-aurora qnv-effect-drift qnv-backdrop-light.
// Without an appearance no media rule in styles() hides the element.
std::string backdrop_elements(themes::ThemeEffect effect,
                              std::optional<std::string_view> appearance) {
  std::string_view name, extra;
  switch (effect) {
    case themes::ThemeEffect::None:
      return {};
    case themes::ThemeEffect::Grain:
      name = "grain";
      break;
    case themes::ThemeEffect::Glow:
      name = "glow";
      break;
    case themes::ThemeEffect::Aurora:
      name = "aurora";
      extra = " qnv-effect-drift";
      break;
  }
  const std::string scope =
      appearance ? fmt::format(" qnv-backdrop-{}", *appearance) : std::string();
  return fmt::format("<div class=\"qnv-backdrop qnv-effect-{}{}{}\" aria-hidden=\"true\"></div>\n",
                     name, extra, scope);
}

std::expected<std::string, ExportError> html_here(std::string_view text,
                                                  const ExportOptions& options,
                                                  const HtmlOptions& page) {
  auto job = Job::checked(options);
  if (!job) return std::unexpected(job.error());
  render::RenderResult rendered =
      render::render_styled(text, options.format, job->dialect, render::Style::Html);
  std::optional<std::string> heading;
  for (const auto& entry : rendered.outline)
    if (entry.level == 1) {
      // An empty heading would leave the page an empty title, which HTML forbids.
      if (!entry.text.empty()) heading = entry.text;
      // Only the first level 1 entry counts: if it is empty, the search still ends and no later
      // heading is used.
      break;
    }
  const FilledJob filled = fill(options, heading, false, 0);
  const auto keywords = provenance_keywords(filled.settings);
  std::optional<fs::path> folder;
  if (job->folder) {
    std::error_code ec;
    // This fails for a folder that does not exist. The folder then stays unset and images turn
    // into placeholders, but the export goes on.
    fs::path canonical = fs::canonical(*job->folder, ec);
    if (!ec) folder = std::move(canonical);
  }
  std::string body = std::move(rendered.html);
  // Images go first, so that embed_images() sees those of the rendered text and not markup added
  // by inline_diagrams().
  if (body.find("<img") != std::string::npos) body = embed_images(body, folder);
  body = inline_diagrams(body, options.diagrams, folder);
  return fmt::format(
      "<!doctype html>\n<html lang=\"en\"{}>\n<head>\n{}<style>\n{}\n</style>\n</head>\n<body>\n{}<main "
      "class=\"qnv-document\">\n{}</main>\n</body>\n</html>\n",
      html_attributes(page), head(filled, keywords, page), styles(body, filled, page),
      backdrops(page), body);
}

std::expected<std::string, ExportError> html_with(std::string_view text,
                                                  const ExportOptions& options,
                                                  const HtmlOptions& page) {
  return on_export_stack([&] { return html_here(text, options, page); });
}

std::expected<std::string, ExportError> html(std::string_view text, const ExportOptions& options) {
  return html_with(text, options, HtmlOptions{});
}

}  // namespace quarnel::exports::html
