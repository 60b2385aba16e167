// The processor's output as content: text with its formatting, elements by display mode,
// math evaluated in math mode, links, and the places where supplements go.

#include <string>
#include <utility>
#include <vector>

#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/scope.hpp"
#include "morvane/library/generated/bibliography.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/layout/elements.hpp"
#include "morvane/library/model/bibliography/works.hpp"
#include "morvane/library/model/link.hpp"

namespace morvane::library {

namespace {

// Output trees follow the style's structure, so they are shallow; a deeper one (rich text
// nested without end) is shown as its text rather than walked further.
constexpr std::size_t kMaxDepth = 256;

Content text_content(std::string_view s, Span span) {
  TextElem t;
  t.text = Str{SharedString(s)};
  return Content::make(std::move(t)).spanned(span);
}

// Fills in a span only where none is set, so content that already knows its own place keeps it.
Content detached_or(Content c, Span span) {
  if (c.span().is_detached()) c.set_span(span);
  return c;
}

// Declared ahead because child() and children() call each other.
StrResult<Content> child(const CslRenderer& r, const csl::Piece& piece,
                         std::optional<Content>* prefix, bool trim, std::size_t depth);

// Only the first piece may be trimmed: with trim set, the texts " a" and " b" become "a" and " b".
// The first piece that fails ends the walk with its error. The depth is passed on unchanged, since
// child() is what raises it.
StrResult<Content> children(const CslRenderer& r, const std::vector<csl::Piece>& pieces,
                            std::optional<Content>* prefix, bool trim, std::size_t depth) {
  std::vector<Content> out;
  out.reserve(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    auto c = child(r, pieces[i], prefix, i == 0 && trim, depth);
    if (!c) return c;
    out.push_back(std::move(*c));
  }
  return sequence(std::move(out));
}

// Falls back to the source as plain text when there is no engine, when no evaluation routine is
// set, or when evaluation fails, so a bad formula never fails the citation around it.
Content math(const CslRenderer& r, const std::string& source) {
  const Routines routines = library::routines();
  if (r.engine != nullptr && routines.eval_string != nullptr) {
    // What a failing formula reports is of no use beside the raw text shown instead.
    Sink sink;
    // Shares everything with the caller's engine except the sink, which is local and ends with
    // this block.
    Engine inner(r.engine->world, r.engine->library, r.engine->introspector, r.engine->traced,
                 memo::TrackedMut<Sink>(sink), r.engine->route);
    auto v = routines.eval_string(inner, source, r.span, syntax::SyntaxMode::Math, Scope());
    if (v) return display(*v);
  }
  return text_content(source, r.span);
}

// Texts, formulas, links and supplements are leaves and return straight from the switch; only
// elements go on to the code below it. A null prefix means that nobody collects margin parts, and
// they then stay in the running content.
StrResult<Content> child(const CslRenderer& r, const csl::Piece& piece,
                         std::optional<Content>* prefix, bool trim, std::size_t depth) {
  using Kind = csl::Piece::Kind;
  switch (piece.kind) {
    case Kind::Text:
      return show_formatted(r.span, piece.text, piece.formatting, trim);
    case Kind::Math:
      return math(r, piece.text);
    case Kind::Link: {
      // A URL that is refused is an error for the whole tree, unlike a formula, which has a
      // fallback.
      auto url = Url::checked(piece.url);
      if (!url) return std::unexpected(std::move(url.error()));
      LinkElem link{LinkTarget{Destination{std::move(*url)}},
                    show_formatted(r.span, piece.text, piece.formatting, false)};
      return Content::make(std::move(link)).spanned(r.span);
    }
    case Kind::Transparent: {
      // Marks the place of a citation item's supplement. Without an item number, a callback or a
      // supplement, the content is empty but still goes through the formatting.
      std::optional<Content> supplement;
      if (piece.item && r.supplement) supplement = r.supplement(*piece.item);
      return show_with_formatting(supplement.value_or(Content::empty()), piece.formatting);
    }
    case Kind::Element:
      break;
  }
  // The outermost pieces have depth 0, so elements at depths 0 to 255 are walked and one at 256 is
  // flattened. Its text keeps the element's formatting, but display mode and entry link are not
  // applied.
  if (depth >= kMaxDepth) {
    return show_formatted(r.span, csl::plain_text(piece.children), piece.formatting, trim);
  }
  // A block or an indent keeps its margin parts inside itself: its children get a null prefix, so
  // a left margin nested there is not pulled out into the entry's label.
  const bool own_slot =
      piece.display == csl::Display::Block || piece.display == csl::Display::Indent;
  auto body = children(r, piece.children, own_slot ? nullptr : prefix, false, depth + 1);
  if (!body) return body;
  Content content = std::move(*body);
  switch (piece.display) {
    case csl::Display::Block: {
      BlockElem block;
      block.body = std::optional<BlockBody>(BlockBody{std::move(content)});
      content = Content::make(std::move(block));
      break;
    }
    case csl::Display::LeftMargin:
      // The part moves to the prefix and empty content takes its place, so it is not shown twice.
      // Several margin parts are appended in the order they are met, to content created at the
      // first one. Returning here also skips the linking below.
      if (prefix != nullptr) {
        if (!*prefix) *prefix = Content::empty();
        content_add_assign(**prefix, std::move(content));
        return Content::empty();
      }
      break;
    case csl::Display::Indent:
      content = Content::make(CslIndentElem{std::move(content)});
      break;
    case csl::Display::RightInline:
    case csl::Display::None:
      break;
  }
  // Has to come before linking, since the link takes over the span of the content it wraps.
  content = detached_or(std::move(content), r.span);
  // Wraps the element in a link to its bibliography entry, with the plain text as the alternative
  // description. When the callback knows no location for the item, the content stays unlinked.
  if (piece.item && r.link) {
    if (const auto loc = r.link(*piece.item)) {
      DirectLinkElem link;
      link.alt = std::optional<Str>(Str{SharedString(plain_text(content))});
      link.loc = *loc;
      link.body = content;
      const Span span = content.span();
      content = Content::make(std::move(link)).spanned(span);
    }
  }
  return content;
}

}  // namespace

StrResult<Content> show_elem_children(const CslRenderer& r, const std::vector<csl::Piece>& pieces,
                                      std::optional<Content>* prefix, bool trim) {
  return children(r, pieces, prefix, trim, 0);
}

StrResult<Content> show_elem_child(const CslRenderer& r, const csl::Piece& piece,
                                   std::optional<Content>* prefix, bool trim) {
  return child(r, piece, prefix, trim, 0);
}

// Trimming covers spaces, tabs and line breaks at the start only, so "\n Doe " becomes "Doe " and
// an all-blank text becomes empty. It only narrows the view; the caller's string is not changed.
Content show_formatted(Span span, std::string_view text, const csl::Formatting& f, bool trim) {
  if (trim) {
    std::size_t i = 0;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
      ++i;
    text.remove_prefix(i);
  }
  return show_with_formatting(text_content(text, span), f);
}

// Wraps from the inside out in a fixed order: italic, small caps, weight, underline, then vertical
// position. Italic bold superscript text thus becomes a superscript holding strong holding
// emphasis, with a hole placed before it. Formatting that asks for none of these returns the body
// as it came.
Content show_with_formatting(Content body, const csl::Formatting& f) {
  const auto wrap = [](auto elem, Span span) {
    return Content::make(std::move(elem)).spanned(span);
  };
  if (f.font_style == csl::FontStyle::Italic) {
    // The span is read first because the body is moved into its wrapper on the next line; the
    // branches below that keep a span do the same.
    const Span s = body.span();
    body = wrap(EmphElem{std::move(body)}, s);
  }
  if (f.font_variant == csl::FontVariant::SmallCaps) {
    SmallcapsElem caps;
    caps.body = std::move(body);
    body = Content::make(std::move(caps));
  }
  if (f.font_weight == csl::FontWeight::Bold) {
    const Span s = body.span();
    StrongElem strong;
    strong.body = std::move(body);
    body = wrap(std::move(strong), s);
  } else if (f.font_weight == csl::FontWeight::Light) {
    body = Content::make(CslLightElem{std::move(body)});
  }
  if (f.text_decoration == csl::TextDecoration::Underline) {
    const Span s = body.span();
    UnderlineElem u;
    u.body = std::move(body);
    body = wrap(std::move(u), s);
  }
  if (f.vertical_align == csl::VerticalAlign::Superscript ||
      f.vertical_align == csl::VerticalAlign::Subscript) {
    const Span s = body.span();
    Content script;
    if (f.vertical_align == csl::VerticalAlign::Superscript) {
      SuperElem e;
      e.body = std::move(body);
      script = wrap(std::move(e), s);
    } else {
      SubElem e;
      e.body = std::move(body);
      script = wrap(std::move(e), s);
    }
    body = sequence({shared_hole(), std::move(script)});
  }
  return body;
}

std::string csl_locale(text::Lang lang, std::optional<text::Region> region) {
  std::string out(lang.as_str());
  // Without a region the code is the bare language, with no trailing hyphen.
  if (region) {
    out += '-';
    out += region->as_str();
  }
  return out;
}

}  // namespace morvane::library
