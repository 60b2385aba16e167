/*
 * Assembles a whole HTML page by appending its parts to one string: the attributes of the theme,
 * the head with its policy and styles, then the rendered body. The styles go from general to
 * particular: the shared CSS, the theme's CSS when there is one, and last the reading style that
 * uses the variables. The title and theme id are escaped here, but the body is not, so callers
 * must pass finished HTML.
 */
#include "standalone_page.hpp"

#include "quarnel/util/text.hpp"

namespace quarnel::cli {
namespace {

// The page's reading style in brief: every colour comes from a design token, so the theme's
// CSS, scoped under data-qnv-theme, is what decides them.
constexpr std::string_view kReadingStyle = R"(
html { background: var(--qnv-bg); color: var(--qnv-fg); color-scheme: light dark; }
body { margin: 0; font: var(--qnv-font-size)/var(--qnv-line-height) var(--qnv-font-body); }
.qnv-doc { max-width: var(--qnv-measure); margin: 0 auto; padding: 2rem 1.5rem; overflow-wrap: break-word; }
h1, h2, h3, h4, h5, h6 { color: var(--qnv-heading, inherit); line-height: 1.25; }
a { color: var(--qnv-link, var(--qnv-accent)); }
pre, code, kbd { font-family: var(--qnv-font-mono); font-size: 0.88em; }
pre { background: var(--qnv-surface); border: 1px solid var(--qnv-border); border-radius: var(--qnv-radius);
      padding: 0.8em 1em; overflow-x: auto; }
:not(pre) > code { background: var(--qnv-surface); border-radius: 4px; padding: 0 0.2em; }
blockquote { margin-left: 0; padding-left: 1em; border-left: 3px solid var(--qnv-border); color: var(--qnv-muted); }
table { border-collapse: collapse; display: block; overflow-x: auto; }
th, td { border: 1px solid var(--qnv-border); padding: 0.3em 0.6em; }
th { background: var(--qnv-table-header); }
tr:nth-child(even) td { background: var(--qnv-table-stripe); }
kbd { background: var(--qnv-key-bg, var(--qnv-surface)); border: 1px solid var(--qnv-key-border, var(--qnv-border));
      border-radius: 4px; padding: 0 0.3em; }
img { max-width: 100%; height: auto; }
.markdown-alert { border-left: 4px solid var(--qnv-note); padding: 0.2em 1em; margin: 1em 0; }
.markdown-alert-tip { border-left-color: var(--qnv-tip); }
.markdown-alert-important { border-left-color: var(--qnv-important); }
.markdown-alert-warning { border-left-color: var(--qnv-warning); }
.markdown-alert-caution { border-left-color: var(--qnv-caution); }
mark { background: var(--qnv-note-highlight); color: inherit; }
)";

// The document's own scripts never run when the page is opened in a browser; styles and
// images of the document still show.
constexpr std::string_view kPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src * data:; font-src data:; base-uri 'none'; "
    "form-action 'none'";

}  // namespace

// `theme` may be null: the page then carries neither the theme attributes nor the theme's CSS, and
// the variables keep whatever the shared CSS gives them.
std::string standalone_page(std::string_view body_html, std::string_view title,
                            const themes::Theme* theme) {
  std::string out;
  // Room for the body and 16384 bytes around it, to spare repeated copying. It is no limit, as the
  // string grows when the styles need more.
  out.reserve(body_html.size() + 16384);
  out += "<!doctype html>\n<html";
  // The attributes belong on the html element itself. The reading style colours html from the
  // variables, and values set on an inner element such as body would not reach it.
  if (theme != nullptr) {
    out += " data-qnv-theme=\"";
    out += util::text::escape_html(theme->id);
    out += "\" data-theme=\"";
    out += themes::text(theme->kind);
    out += "\"";
  }
  out +=
      ">\n<head>\n<meta charset=\"utf-8\">\n<meta http-equiv=\"Content-Security-Policy\" content=\"";
  // A policy in a meta element governs only what comes after it, so it stands ahead of the styles
  // and the body. Its text uses single quotes throughout and so fits inside the double-quoted
  // attribute unescaped.
  out += kPolicy;
  out += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  // A title such as "a < b" is written as "a &lt; b"; unescaped, a title holding "</title>" would
  // end the element early.
  out += util::text::escape_html(title);
  out += "</title>\n<style>\n";
  // CSS goes in unescaped, because browsers don't decode character references inside a style
  // element.
  out += themes::css();
  if (theme != nullptr) {
    out += "\n";
    out += themes::theme_css(*theme);
  }
  out += kReadingStyle;
  out += "</style>\n</head>\n<body>\n<main class=\"qnv-doc\">\n";
  out += body_html;
  out += "</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace quarnel::cli
