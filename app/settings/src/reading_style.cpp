#include "quarnel/app/reading_style.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::app {

namespace key = defaults::key;

namespace {

template <class E, std::size_t N>
E saved(const DefaultsStore& d, std::string_view k, const std::array<E, N>& all, E fallback) {
    const auto raw = d.string(k);
    if (!raw) return fallback;
    for (E e : all)
        if (raw_value(e) == *raw) return e;
    return fallback;
}

constexpr std::string_view kBodySystem = R"(-apple-system, BlinkMacSystemFont, system-ui, "Helvetica Neue", sans-serif)";
constexpr std::string_view kCodeSystem = R"(ui-monospace, "SF Mono", Menlo, monospace)";

// Whether valid UTF-8 holds more than `limit` user-perceived characters (extended grapheme
// clusters): a letter with its accents or an emoji sequence counts once. Counting stops
// just past the limit, so a long name costs no more than a short one.
bool longer_than(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return false;  // a cluster takes at least one byte
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> ut(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> it(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status),
                                                              &ubrk_close);
    if (U_SUCCESS(status)) ubrk_setUText(it.get(), ut.get(), &status);
    // Without ICU's break rules the code points are the nearest count, and never fewer.
    if (U_FAILURE(status) || !it) return utf8::count_chars(text) > limit;
    std::size_t clusters = 0;
    ubrk_first(it.get());
    while (ubrk_next(it.get()) != UBRK_DONE)
        if (++clusters > limit) return true;
    return false;
}

}  // namespace

std::string_view raw_value(ReadingWidth v) {
    constexpr std::string_view names[] = {"narrow", "medium", "wide", "full"};
    return names[static_cast<int>(v)];
}
std::string_view raw_value(LineSpacing v) {
    constexpr std::string_view names[] = {"compact", "normal", "relaxed"};
    return names[static_cast<int>(v)];
}
std::string_view raw_value(BodyFont v) {
    constexpr std::string_view names[] = {"system", "inter", "serif", "sourceSerif", "rounded", "hyperlegible", "installed"};
    return names[static_cast<int>(v)];
}
std::string_view raw_value(CodeFont v) {
    constexpr std::string_view names[] = {"system", "jetbrains", "menlo", "installed"};
    return names[static_cast<int>(v)];
}
std::string_view raw_value(TableOption v) {
    constexpr std::string_view names[] = {"wide", "zebra", "hover", "sticky", "tint"};
    return names[static_cast<int>(v)];
}
std::string_view raw_value(RemoteImagesSetting v) { return v == RemoteImagesSetting::always ? "always" : "ask"; }

std::string_view title(ReadingWidth v) {
    constexpr std::string_view t[] = {"Narrow", "Medium", "Wide", "Full window"};
    return t[static_cast<int>(v)];
}
std::string_view title(LineSpacing v) {
    constexpr std::string_view t[] = {"Compact", "Normal", "Relaxed"};
    return t[static_cast<int>(v)];
}
std::string_view title(BodyFont v) {
    constexpr std::string_view t[] = {"System (San Francisco)", "Inter", "Serif (New York)", "Source Serif 4", "Rounded",
                                      "Atkinson Hyperlegible", "Installed font"};
    return t[static_cast<int>(v)];
}
std::string_view title(CodeFont v) {
    constexpr std::string_view t[] = {"SF Mono", "JetBrains Mono", "Menlo", "Installed font"};
    return t[static_cast<int>(v)];
}
std::string_view title(TableOption v) {
    constexpr std::string_view t[] = {"Let wide tables use the full window", "Zebra rows and header band",
                                      "Highlight row under the pointer", "Keep header visible while scrolling",
                                      "Tint Yes / No / Unknown cells"};
    return t[static_cast<int>(v)];
}
std::string_view menu_title(TableOption v) {
    constexpr std::string_view t[] = {"Use Full Window for Wide Tables", "Zebra Rows and Header Band",
                                      "Highlight Row Under Pointer", "Keep Header Visible", "Tint Yes / No / Unknown Cells"};
    return t[static_cast<int>(v)];
}
std::string_view title(RemoteImagesSetting v) {
    return v == RemoteImagesSetting::always ? "Always load" : "Ask in each document";
}

std::string_view css_value(ReadingWidth v) {
    constexpr std::string_view t[] = {"60ch", "70ch", "90ch", "100vw"};
    return t[static_cast<int>(v)];
}
std::string_view css_value(LineSpacing v) {
    constexpr std::string_view t[] = {"1.45", "1.6", "1.85"};
    return t[static_cast<int>(v)];
}

std::string_view css(BodyFont v) {
    switch (v) {
    case BodyFont::system:
    case BodyFont::installed: return kBodySystem;
    case BodyFont::inter: return R"("Inter Variable", -apple-system, sans-serif)";
    case BodyFont::serif: return R"(ui-serif, "New York", Georgia, serif)";
    case BodyFont::source_serif: return R"("Source Serif 4 Variable", ui-serif, Georgia, serif)";
    case BodyFont::rounded: return R"(ui-rounded, "SF Pro Rounded", -apple-system, sans-serif)";
    case BodyFont::hyperlegible: return R"("Atkinson Hyperlegible Next Variable", -apple-system, sans-serif)";
    }
    return kBodySystem;
}

std::string_view css(CodeFont v) {
    switch (v) {
    case CodeFont::system:
    case CodeFont::installed: return kCodeSystem;
    case CodeFont::jetbrains: return R"("JetBrains Mono Variable", ui-monospace, Menlo, monospace)";
    case CodeFont::menlo: return "Menlo, monospace";
    }
    return kCodeSystem;
}

std::string defaults_key(TableOption v) { return "tables." + std::string(raw_value(v)); }
bool default_value(TableOption v) { return v != TableOption::tint; }

RemoteImagesSetting saved_remote_images(const DefaultsStore& d) {
    return d.string(key::remote_images) == "always" ? RemoteImagesSetting::always : RemoteImagesSetting::ask;
}

namespace installed_fonts {

std::optional<std::string> quoted(std::string_view family) {
    // The name ends up inside a style sheet: anything that could close the string, the
    // declaration or the element it sits in is refused or escaped.
    if (family.empty() || !utf8::is_valid(family) || longer_than(family, 200)) return std::nullopt;
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < family.size()) {
        const std::size_t start = pos;
        const char32_t c = utf8::next(family, pos);
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == '<' || c == '>') return std::nullopt;
        if (c == '"' || c == '\\') out += '\\';
        out.append(family.substr(start, pos - start));
    }
    out += '"';
    return out;
}

std::optional<std::string> css(std::string_view family, const std::set<std::string>& installed, FontRole role) {
    if (!installed.contains(std::string(family))) return std::nullopt;
    auto q = quoted(family);
    if (!q) return std::nullopt;
    return *q + ", " + std::string(role == FontRole::body ? kBodySystem : kCodeSystem);
}

std::string missing_note(std::string_view family, FontRole role) {
    return "\u201c" + std::string(family) +
           (role == FontRole::code ? "\u201d is not installed, so code uses SF Mono."
                                   : "\u201d is not installed, so text uses System (San Francisco).");
}

}  // namespace installed_fonts

namespace reading_style {

std::map<std::string, std::string> variables(const DefaultsStore& d, const InstalledFamilies& installed,
                                             SystemText system) {
    const auto body = saved(d, key::body_font, kBodyFonts, BodyFont::system);
    const auto code = saved(d, key::code_font, kCodeFonts, CodeFont::system);
    const auto width = saved(d, key::reading_width, kReadingWidths, ReadingWidth::medium);
    const auto spacing = saved(d, key::line_spacing, kLineSpacings, LineSpacing::normal);

    std::optional<std::set<std::string>> families;  // fetched at most once
    const auto installed_css = [&](std::string_view family_key, FontRole role, std::string_view fallback) {
        const std::string family = d.string(family_key).value_or("");
        if (!families) families = installed ? installed() : std::set<std::string>{};
        return installed_fonts::css(family, *families, role).value_or(std::string(fallback));
    };

    std::map<std::string, std::string> v;
    v["--qnv-measure"] = std::string(css_value(width));
    v["--qnv-font-body"] = body == BodyFont::installed ? installed_css(key::body_font_family, FontRole::body, kBodySystem)
                                                       : std::string(css(body));
    v["--qnv-font-mono"] = code == CodeFont::installed ? installed_css(key::code_font_family, FontRole::code, kCodeSystem)
                                                       : std::string(css(code));
    v["--qnv-line-height"] = std::string(css_value(spacing));
    for (auto& [k, value] : text_variables(d, system)) v[k] = value;
    return v;
}

std::optional<std::string> font_note(FontRole role, const DefaultsStore& d, const std::set<std::string>& installed) {
    const bool body = role == FontRole::body;
    if (d.string(body ? key::body_font : key::code_font) != "installed") return std::nullopt;
    const auto family = d.string(body ? key::body_font_family : key::code_font_family);
    if (!family || family->empty()) return std::nullopt;
    if (installed_fonts::css(*family, installed, role)) return std::nullopt;
    return installed_fonts::missing_note(*family, role);
}

}  // namespace reading_style

namespace code_options {
std::map<std::string, bool> values(const DefaultsStore& d) {
    return {{"lines", d.bool_for_key(key::code_line_numbers, false)}, {"wrap", d.bool_for_key(key::code_wrap, false)}};
}
}  // namespace code_options

namespace table_settings {
std::map<std::string, bool> effective(const DefaultsStore& d, const std::optional<TableOptions>& document) {
    std::map<std::string, bool> out;
    for (TableOption o : kTableOptions) {
        std::optional<bool> own;
        if (document) {
            switch (o) {
            case TableOption::wide: own = document->wide; break;
            case TableOption::zebra: own = document->zebra; break;
            case TableOption::hover: own = document->hover; break;
            case TableOption::sticky: own = document->sticky; break;
            case TableOption::tint: own = document->tint; break;
            }
        }
        out[std::string(raw_value(o))] = own ? *own : d.bool_for_key(defaults_key(o), default_value(o));
    }
    return out;
}
}  // namespace table_settings

}  // namespace quarnel::app
