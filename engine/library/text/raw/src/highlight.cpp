// Highlighted lines of raw text: the theme and language chosen, the engine's own markup
// walked through its highlighting tags, and each piece styled by the theme.

#include <algorithm>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/case.hpp"
#include "morvane/library/text/raw/elem.hpp"
#include "morvane/library/visualize/color.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/syntax/highlight.hpp"
#include "morvane/syntax/parser.hpp"

namespace morvane::library::raw {

namespace {

constexpr highlight::Color kBlack{0, 0, 0, 255};

Content line_of(std::int64_t number, std::int64_t count, Str text, Content body, Span span) {
  RawLine line;
  line.number = number;
  line.count = count;
  line.text = std::move(text);
  line.body = std::move(body);
  return Content::make(std::move(line)).spanned(span);
}

Content joined(std::vector<Content> pieces) {
  if (pieces.empty()) return Content::empty();
  if (pieces.size() == 1) return std::move(pieces.front());
  return sequence(std::move(pieces));
}

// The engine's own markup, code or math, parsed whole and walked leaf by leaf; each leaf
// is styled for the scopes of its tagged ancestors and itself.
std::vector<Content> markup_lines(const std::vector<RawLineText>& lines, std::string_view tag,
                                  const highlight::Theme& theme) {
  std::string code;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) code += '\n';
    code += lines[i].text.text.view();
  }
  const syntax::SyntaxNode root = tag == "mrvc"   ? syntax::parse_code(code)
                                  : tag == "mrvm" ? syntax::parse_math(code)
                                                  : syntax::parse(code);
  const auto count = static_cast<std::int64_t>(lines.size());
  const highlight::Color fg = theme.foreground.value_or(kBlack);
  const auto span_of = [&](std::size_t i) {
    return i < lines.size() ? lines[i].span : Span::detached();
  };

  std::vector<Content> out;
  std::vector<Content> pieces;
  std::size_t line = 0;
  std::size_t line_start = 0;
  const auto end_line = [&](std::size_t end) {
    out.push_back(line_of(static_cast<std::int64_t>(line) + 1, count,
                          Str{utils::SharedString(std::string_view(code).substr(
                              line_start, end - line_start))},
                          joined(std::move(pieces)), span_of(line)));
    pieces.clear();
  };

  syntax::Highlighter tags;
  // An explicit stack: the depth of the tree is the parser's, not the call stack's.
  struct Visit {
    syntax::LinkedNode node;
    std::size_t scopes;  // the scope stack's height above this node
  };
  std::vector<std::string> scopes;
  std::vector<Visit> todo;
  const syntax::LinkedNode top(root);
  for (auto children = top.children(); !children.empty(); children.pop_back())
    todo.push_back(Visit{std::move(children.back()), 0});
  while (!todo.empty()) {
    Visit v = std::move(todo.back());
    todo.pop_back();
    scopes.resize(v.scopes);
    if (auto t = tags(v.node)) scopes.emplace_back(syntax::scope_name(*t));
    auto children = v.node.children();
    if (!children.empty()) {
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        todo.push_back(Visit{std::move(*it), scopes.size()});
      continue;
    }
    const std::size_t start = v.node.offset();
    const std::size_t end = v.node.end();
    const highlight::Style style = highlight::style_for(theme, scopes);
    std::size_t pos = start;
    while (pos <= end) {
      std::size_t brk = code.find('\n', pos);
      if (brk == std::string::npos || brk >= end) brk = end;
      if (brk > pos)
        pieces.push_back(styled(std::string_view(code).substr(pos, brk - pos), fg, style,
                                span_of(line), pos - line_start));
      if (brk == end) break;
      end_line(brk);
      line_start = brk + 1;
      ++line;
      pos = brk + 1;
    }
  }
  // Every prepared line gets its raw line, the last empty one too.
  while (out.size() < lines.size()) {
    end_line(code.size());
    line_start = code.size();
    ++line;
  }
  return out;
}

}  // namespace

Content styled(std::string_view text, highlight::Color foreground, const highlight::Style& style,
               Span span, std::size_t offset) {
  Content c = Content::make(TextElem{Str{utils::SharedString(text)}}).spanned(span);
  if (offset != 0) c = TextElem::set_source_offset(std::move(c), text::SourceOffset{offset});
  if (style.foreground != foreground) {
    const auto& f = style.foreground;
    Styles fill;
    fill.set(TextElem::elem(), TextElem::k_fill,
             Paint::solid(make_color(ProcessColor::of(ColorVariant::Rgb, f.r / 255.0F,
                                                      f.g / 255.0F, f.b / 255.0F, f.a / 255.0F))));
    c = library::styled_with_map(std::move(c), std::move(fill));
  }
  if (style.font_style & highlight::kBold) {
    StrongElem e;
    e.body = std::move(c);
    c = Content::make(std::move(e)).spanned(span);
  }
  if (style.font_style & highlight::kItalic) {
    EmphElem e;
    e.body = std::move(c);
    c = Content::make(std::move(e)).spanned(span);
  }
  if (style.font_style & highlight::kUnderline) {
    UnderlineElem e;
    e.body = std::move(c);
    c = Content::make(std::move(e)).spanned(span);
  }
  return c;
}

std::string language_tag(const std::optional<Str>& lang) {
  if (!lang) return "txt";
  return text::apply(text::Case::Lower, lang->text.view());
}

std::vector<Content> highlight_lines(const Content& elem, const StyleChain& styles) {
  const auto& e = elem.elem_data<RawElem>();
  const auto lines = prepare_lines(e.text, e.get_tab_size(styles), elem.span());
  const RawThemeSetting setting = e.get_theme(styles);
  if (setting.is_custom() && !setting.custom_value()) return plain_lines(lines);
  const highlight::Theme& theme =
      setting.is_custom() ? *setting.custom_value()->derived.theme : default_theme();
  const std::string tag = language_tag(e.get_lang(styles));
  if (tag == "mrv" || tag == "morvane" || tag == "mrvc" || tag == "mrvm")
    return markup_lines(lines, tag, theme);
  // No syntax of another language is known yet: its lines stay plain.
  return plain_lines(lines);
}

}  // namespace morvane::library::raw
