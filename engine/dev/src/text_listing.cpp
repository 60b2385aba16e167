/*
 * Builds a plain text report of realized content: text runs with their resolved style, paragraph
 * starts, smart quotes and line breaks. The pairs are walked in order, each from its own style
 * chain, which grows as styled nodes are entered. One quote state runs through all the pairs, so a
 * quote is chosen from the text met before it, until a paragraph clears that state. Content of a
 * kind the walk does not test for leaves no output.
 */
#include "morvane/library/generated/par.hpp"
#include "text_listing.hpp"

#include <cstdio>
#include <deque>
#include <utility>

#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/smartquote.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/smartquote.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::dev {
namespace {

using library::Content;
using library::StyleChain;
using library::TextElem;

// Keeps a run on one line where it holds newlines: a"b prints as "a\"b", and a newline as a
// backslash and n. Other bytes pass through unchanged, so UTF-8 stays readable.
std::string escaped(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// %g keeps six significant digits and drops trailing zeros: 11.0 prints as 11, 33.33333333 as
// 33.3333.
std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string_view style_name(library::text::FontStyle s) {
  switch (s) {
    case library::text::FontStyle::Normal:
      return "normal";
    case library::text::FontStyle::Italic:
      return "italic";
    case library::text::FontStyle::Oblique:
      return "oblique";
  }
  return "normal";
}

// Unpacks four bytes, highest first: 0x6B65726E gives "kern".
std::string tag_text(std::uint32_t t) {
  return {static_cast<char>(t >> 24), static_cast<char>(t >> 16), static_cast<char>(t >> 8),
          static_cast<char>(t)};
}

// One line of the resolved style of the text under `styles`.
std::string resolved(const StyleChain& styles) {
  namespace text = library::text;
  std::string out = "  families: ";
  const auto families = text::families(styles);
  for (std::size_t i = 0; i < families.size(); ++i) {
    if (i > 0) out += ", ";
    out += families[i].as_str();
  }
  const auto v = text::variant(styles);
  // The ratio is a fraction of the normal width, so 1 prints as 100%.
  out += "\n  variant: " + std::string(style_name(v.style)) + " " + std::to_string(v.weight.value) +
         " " + number(v.stretch.ratio() * 100) + "%";
  out += "\n  size: " + number(text::text_size(styles).to_pt()) + "pt";
  out += "\n  dir: " + text::text_dir(styles).repr();
  out += "\n  locale: " + text::locale_in(styles).rfc_3066();
  out += "\n  language: " + text::language_name(styles);
  out += "\n  features:";
  const auto features = text::features(styles);
  if (features.empty()) out += " none";
  for (std::size_t i = 0; i < features.size(); ++i) {
    // The label ends without a space, so the first entry brings its own: "features: kern=0,
    // liga=1".
    out += i > 0 ? ", " : " ";
    out += tag_text(features[i].tag) + "=" + std::to_string(features[i].value);
  }
  out += "\n  decorations: " + text::debug_string(TextElem::get_decorations(styles));
  const auto c = TextElem::get_case_conversion(styles);
  out += "\n  case: " + std::string(c ? text::case_name(*c) : "none");
  const auto sc = TextElem::get_smallcaps_mode(styles);
  out += "\n  smallcaps: " + std::string(sc ? text::smallcaps_name(*sc) : "none");
  const auto shift = TextElem::get_script_shift(styles);
  out += "\n  shift: " + (shift ? shift->debug() : std::string("none"));
  return out + "\n";
}

// The character each smart quote shows, from one quoter per paragraph as paragraph
// collection will run it; the text collected so far gives the character before a quote.
struct QuoteState {
  library::text::SmartQuoter quoter;
  std::string collected;
  void reset() {
    quoter = {};
    collected.clear();
  }
  void add(std::string_view text) {
    // Past 64 bytes only the last 32 stay, so a buffer of 70 loses its first 38. The cut may split
    // a character at the front, which is never looked at.
    collected += text;
    // Only the last character counts; a few bytes more keep it whole.
    if (collected.size() > 64) collected.erase(0, collected.size() - 32);
  }
  std::string next(const library::SmartQuoteElem& q, const StyleChain& styles) {
    std::string shown(
        library::text::quote_element(quoter, q, styles, library::text::quote_context(collected)));
    // The shown quote joins the text only after it was chosen, so it is the preceding character
    // for the next quote and not for itself.
    add(shown);
    return shown;
  }
};

// Walks one content tree with its chain, without recursion: a tree may be thousands of
// styles deep.
void walk(const Content& root, const StyleChain& base, QuoteState& quotes, std::string& out) {
  // A deque keeps its elements in place on push_back. The stack holds pointers to these chains,
  // which a growing vector would leave dangling.
  std::deque<StyleChain> chains;
  std::vector<std::pair<const Content*, const StyleChain*>> stack{{&root, &base}};
  while (!stack.empty()) {
    auto [c, chain] = stack.back();
    // The pair was copied out above, so popping it here and pushing children later leaves both
    // pointers usable.
    stack.pop_back();
    if (c->is<library::SequenceElem>()) {
      const auto& children = c->elem_data<library::SequenceElem>().children;
      // Pushed last to first, because the stack gives back the newest entry: children a, b, c go
      // in as c, b, a and are visited as a, b, c.
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        stack.emplace_back(&*it, chain);
    } else if (c->is<library::StyledElem>()) {
      const auto& st = c->elem_data<library::StyledElem>();
      chains.push_back(chain->chain(st.styles));
      stack.emplace_back(&st.child, &chains.back());
    } else if (c->is<library::ParElem>()) {
      out += "par\n";
      // Cleared before the body is pushed, so no quote in this paragraph depends on text of the
      // one before.
      quotes.reset();
      stack.emplace_back(&c->elem_data<library::ParElem>().body, chain);
    } else if (c->is<TextElem>()) {
      const auto text = c->elem_data<TextElem>().text.text.view();
      quotes.add(text);
      out += "text " + escaped(text) + "\n" + resolved(*chain);
    } else if (c->is<library::SpaceElem>()) {
      // Prints nothing, but a quote after a space must see that space as its context.
      quotes.add(" ");
    } else if (c->is<library::SmartQuoteElem>()) {
      out += "smartquote " + escaped(quotes.next(c->elem_data<library::SmartQuoteElem>(), *chain)) +
             "\n";
    } else if (c->is<library::LinebreakElem>()) {
      const bool justify = c->elem_data<library::LinebreakElem>().get_justify(*chain);
      out += justify ? "linebreak justify\n" : "linebreak\n";
    }
  }
}

}  // namespace

std::string text_listing(const std::vector<library::RealizedPair>& pairs) {
  std::string out;
  QuoteState quotes;
  for (const auto& p : pairs) walk(*p.content, p.styles, quotes, out);
  return out;
}

}  // namespace morvane::dev
